// The Unix layout against libcddb's local cache, which uses the same layout
// (a directory per category, a file per disc ID): what DBSave writes libcddb
// reads, and what libcddb writes the lookup finds. libcddb runs in its
// cache-only mode, so nothing goes near the network.
#include <cddb/cddb.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/disc_record.h"
#include "driver/lookup.h"
#include "driver/vcddb.h"
#include "platform/cdaudio.h"
#include "platform/host_cdaudio.h"
#include "tests/localdb/entry_fixtures.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

constexpr const char* kToc = "1 3 60000 150 20000 41000";

class LibcddbTest : public LocalDbTest {
 protected:
  void SetUp() override {
    LocalDbTest::SetUp();
    MakeDirs(Db());
    AttachLayout(2);
    std::string error;
    ASSERT_TRUE(platform::OpenVirtualDisc(kToc, device_, error)) << error;
    conn_ = cddb_new();
    ASSERT_NE(conn_, nullptr);
    cddb_cache_only(conn_);
    cddb_cache_set_dir(conn_, Db().c_str());
  }
  void TearDown() override {
    if (conn_) cddb_destroy(conn_);
    platform::CloseCdDevice(device_);
    LocalDbTest::TearDown();
  }

  // DBGetDiscID on the virtual disc: the table of contents read, the record prepared.
  std::string LookUp() {
    char id[16] = {};
    DBGetDiscID(device_, id);
    return id;
  }

  platform::CdDevice device_ = 0;
  cddb_conn_t* conn_ = nullptr;
};

TEST_F(LibcddbTest, LibcddbReadsWhatDBSaveWrote) {
  std::string id = LookUp();
  ASSERT_EQ(entryFound, 0);
  DiscRecord.artist = "The Test Pilots";
  DiscRecord.title = "Cache Flow";
  DiscRecord.trackTitles = {Text("Opening"), Text("A Title That Is Long Enough To Be Cut In Two By The Writer"),
                            Text("Closing")};
  DiscRecord.discExtra = "Made for the cache";
  CopyToSlot(DiscRecord.category, "misc");
  ASSERT_EQ(DBSave(), 0);
  ASSERT_TRUE(FileExists(Db() + "/misc/" + id));

  cddb_disc_t* disc = cddb_disc_new();
  cddb_disc_set_category_str(disc, const_cast<char*>("misc"));
  cddb_disc_set_discid(disc, static_cast<unsigned>(std::stoul(id, nullptr, 16)));
  ASSERT_EQ(cddb_read(conn_, disc), 1) << cddb_error_str(cddb_errno(conn_));
  EXPECT_STREQ(cddb_disc_get_artist(disc), "The Test Pilots");
  EXPECT_STREQ(cddb_disc_get_title(disc), "Cache Flow");
  EXPECT_STREQ(cddb_disc_get_ext_data(disc), "Made for the cache");
  ASSERT_EQ(cddb_disc_get_track_count(disc), 3);
  const char* expected[] = {"Opening", "A Title That Is Long Enough To Be Cut In Two By The Writer", "Closing"};
  const int offsets[] = {150, 20000, 41000};
  for (int i = 0; i < 3; ++i) {
    cddb_track_t* track = cddb_disc_get_track(disc, i);
    EXPECT_STREQ(cddb_track_get_title(track), expected[i]) << i;
    EXPECT_EQ(cddb_track_get_frame_offset(track), offsets[i]) << i;
  }
  EXPECT_EQ(cddb_disc_get_length(disc), 800u);
  // Both sides compute the same disc ID from the table of contents.
  cddb_disc_calc_discid(disc);
  EXPECT_EQ(cddb_disc_get_discid(disc), std::stoul(id, nullptr, 16));
  cddb_disc_destroy(disc);
}

TEST_F(LibcddbTest, TheLookupFindsWhatLibcddbWrote) {
  // libcddb checks for an address of its own before it stores an entry.
  cddb_set_email_address(conn_, "tester@example.invalid");
  cddb_disc_t* disc = cddb_disc_new();
  cddb_disc_set_category_str(disc, const_cast<char*>("jazz"));
  cddb_disc_set_length(disc, 800);
  cddb_disc_set_artist(disc, "Quartet Of Four");
  cddb_disc_set_title(disc, "Written By The Library");
  const char* titles[] = {"First Tune", "Second Tune", "Third Tune"};
  const int offsets[] = {150, 20000, 41000};
  for (int i = 0; i < 3; ++i) {
    cddb_track_t* track = cddb_track_new();
    cddb_track_set_frame_offset(track, offsets[i]);
    cddb_track_set_title(track, const_cast<char*>(titles[i]));
    cddb_disc_add_track(disc, track);
  }
  cddb_disc_calc_discid(disc);
  ASSERT_EQ(cddb_write(conn_, disc), 1) << cddb_error_str(cddb_errno(conn_));
  char written[16];
  std::snprintf(written, sizeof written, "%08x", cddb_disc_get_discid(disc));
  cddb_disc_destroy(disc);

  std::string id = LookUp();
  EXPECT_EQ(id, written);
  ASSERT_EQ(entryFound, 1);
  EXPECT_STREQ(DiscRecord.category, "jazz");
  EXPECT_EQ(Value(DiscRecord.artist), "Quartet Of Four");
  EXPECT_EQ(Value(DiscRecord.title), "Written By The Library");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Title(static_cast<std::size_t>(i)), titles[i]) << i;
}

// What a save wrote, read back by libcddb field by field: entries of other
// programs in both encodings and line ends, the fields the driver does not
// know (DYEAR, DGENRE) kept, long values wrapped where libcddb joins them.
class LibcddbReadBackTest : public StoreTest {
 protected:
  // The saved entry of f, as libcddb's cache holds one entry per file.
  void PutInCache(const std::string& cache, const EntryFixture& f, std::string text) {
    std::size_t start = text.find(std::string("#FILENAME=") + f.marker);
    if (start != std::string::npos) {
      start = text.find('\n', start) + 1;
      text = text.substr(start, text.find("#FILENAME=", start) - start);
    }
    WriteFile(cache + "/" + f.category + "/" + f.discId, text);
  }

  void ExpectLibcddbReads(const std::string& cache, const EntryFixture& f, const std::string& title,
                          const std::string& track0, const std::string& where) {
    cddb_conn_t* conn = cddb_new();
    ASSERT_NE(conn, nullptr);
    cddb_cache_only(conn);
    cddb_cache_set_dir(conn, cache.c_str());
    cddb_disc_t* disc = cddb_disc_new();
    cddb_disc_set_category_str(disc, const_cast<char*>(f.category));
    cddb_disc_set_discid(disc, static_cast<unsigned>(std::stoul(f.discId, nullptr, 16)));
    ASSERT_EQ(cddb_read(conn, disc), 1) << where << ": " << cddb_error_str(cddb_errno(conn));
    EXPECT_STREQ(cddb_disc_get_artist(disc), f.artist) << where;
    EXPECT_STREQ(cddb_disc_get_title(disc), title.c_str()) << where;
    EXPECT_EQ(cddb_disc_get_year(disc), static_cast<unsigned>(std::atoi(f.year))) << where;
    // Without a DGENRE line, libcddb gives the category as the genre.
    EXPECT_STREQ(cddb_disc_get_genre(disc), *f.genre != '\0' ? f.genre : f.category) << where;
    EXPECT_STREQ(cddb_disc_get_ext_data(disc) ? cddb_disc_get_ext_data(disc) : "", f.extd) << where;
    EXPECT_EQ(cddb_disc_get_length(disc), static_cast<unsigned>(f.seconds)) << where;
    ASSERT_EQ(cddb_disc_get_track_count(disc), static_cast<int>(f.tracks.size())) << where;
    for (std::size_t i = 0; i < f.tracks.size(); ++i) {
      cddb_track_t* track = cddb_disc_get_track(disc, static_cast<int>(i));
      EXPECT_STREQ(cddb_track_get_title(track), i == 0 ? track0.c_str() : f.tracks[i].c_str()) << where << " " << i;
      EXPECT_EQ(cddb_track_get_frame_offset(track), f.offsets[i]) << where << " " << i;
    }
    cddb_disc_destroy(disc);
    cddb_destroy(conn);
  }
};

TEST_F(LibcddbReadBackTest, EverySavedFixtureReadsBackFieldByField) {
  for (int type : {1, 2}) {
    for (const EntryFixture& f : EntryFixtures()) {
      const std::string where = std::string(f.name) + (type == 1 ? ", Windows layout" : ", Unix layout");
      AttachLayout(type);
      const std::string path = type == 2 ? Db() + "/" + f.category + "/" + f.discId
                                         : Db() + "/" + std::string(f.category).substr(0, 8) + "/00toff";
      WriteFile(path, (type == 1 ? "#FILENAME=" + std::string(f.marker) + f.eol : std::string()) +
                          JoinLines(f.lines, f.eol));
      for (bool edit : {false, true}) {
        test::StageDisc(f.discId, f.offsets, f.seconds);
        LookupDisc(true);
        ASSERT_EQ(entryFound, 1) << where;
        if (edit) {
          DiscRecord.title = "Edited Title";
          DiscRecord.trackTitles[0] = "Edited Track";
        }
        ASSERT_GE(DBSave(), 0) << where;
        const std::string cache = dir.path() + "/cache" + std::to_string(type) + (edit ? "e" : "u");
        PutInCache(cache, f, ReadFile(path));
        ExpectLibcddbReads(cache, f, edit ? "Edited Title" : f.title, edit ? "Edited Track" : f.tracks[0],
                           where + (edit ? ", edited" : ", unchanged"));
      }
      DetachDriver();
    }
  }
}

}  // namespace
}  // namespace vcddb::test
