// The round trip a user makes: the lookup finds an entry, the host edits it
// (or not), DBSave stores it, and the next lookup returns exactly what was
// stored, in both layouts, with every other byte of the database as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/disc_record.h"
#include "driver/lookup.h"
#include "driver/vcddb.h"
#include "tests/localdb/entry_fixtures.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

// The edited form of a saved entry: the title and the first track's title
// changed, each now one line.
std::vector<std::string> Edited(const EntryFixture& f) {
  std::vector<std::string> lines;
  for (const std::string& line : f.saved) {
    if (line.rfind("DTITLE=", 0) == 0) {
      if (lines.empty() || lines.back().rfind("DTITLE=", 0) != 0)
        lines.push_back(std::string("DTITLE=") + f.artist + " / Edited Title");
    } else if (line.rfind("TTITLE0=", 0) == 0) {
      if (lines.empty() || lines.back().rfind("TTITLE0=", 0) != 0) lines.push_back("TTITLE0=Edited Track");
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

class RoundTripTest : public StoreTest {
 protected:
  // A range file's neighbours of the entry: other discs, in other encodings.
  static std::string Before(const char* eol) {
    return "#FILENAME=00000001" + std::string(eol) +
           EntryText("00000001", "\311ric Lef\350vre / Chansons", {"Un"}, eol);
  }
  static std::string After(const char* eol) {
    return "#FILENAME=ffffff01" + std::string(eol) +
           EntryText("ffffff01", "\345\244\234 / \346\270\257", {"\316\251"}, eol);
  }

  // What the database file holds for the entry given its lines, in a layout.
  static std::string FileOf(int type, const EntryFixture& f, const std::vector<std::string>& lines, const char* eol) {
    if (type == 2) return JoinLines(lines, eol);
    return Before(eol) + "#FILENAME=" + f.marker + eol + JoinLines(lines, eol) + After(eol);
  }

  std::string PathOf(int type, const EntryFixture& f) const {
    if (type == 2) return Db() + "/" + f.category + "/" + f.discId;
    return Db() + "/" + std::string(f.category).substr(0, 8) + "/00toff";
  }

  void LookUp(const EntryFixture& f) {
    test::StageDisc(f.discId, f.offsets, f.seconds);
    LookupDisc(true);
    ASSERT_EQ(entryFound, 1) << f.name;
  }

  // The record as the host reads it back.
  void ExpectFields(const EntryFixture& f, const char* title, const char* track0) {
    EXPECT_EQ(Value(DiscRecord.artist), f.artist) << f.name;
    EXPECT_EQ(Value(DiscRecord.title), title) << f.name;
    EXPECT_STREQ(DiscRecord.category, f.category) << f.name;
    ASSERT_EQ(DiscRecord.trackTitles.size(), f.tracks.size()) << f.name;
    EXPECT_EQ(Title(0), track0) << f.name;
    for (std::size_t i = 1; i < f.tracks.size(); ++i) EXPECT_EQ(Title(i), f.tracks[i]) << f.name << " " << i;
  }
};

TEST_F(RoundTripTest, WhatIsSavedIsWhatTheNextLookupReturns) {
  for (int type : {1, 2}) {
    for (const EntryFixture& f : EntryFixtures()) {
      const std::string where = std::string(f.name) + (type == 1 ? ", Windows layout" : ", Unix layout");
      AttachLayout(type);
      const std::string path = PathOf(type, f);
      WriteFile(path, FileOf(type, f, f.lines, f.eol));
      // A Unix-layout file is written anew in the platform's line end; a
      // range file keeps its own.
      const char* eol = type == 2 ? platform::kLineEnd : f.eol;

      // Saved unchanged: the driver's own form of the same entry, the rest
      // of the range file byte for byte; and saved again, nothing changes.
      LookUp(f);
      EXPECT_EQ(DBSave(), type == 1 ? 1 : 0) << where;
      EXPECT_EQ(ReadFile(path), FileOf(type, f, f.saved, eol)) << where;
      LookUp(f);
      ExpectFields(f, f.title, f.tracks[0].c_str());
      EXPECT_EQ(DBSave(), type == 1 ? 1 : 0) << where;
      EXPECT_EQ(ReadFile(path), FileOf(type, f, f.saved, eol)) << where;

      // Edited as the host edits it.
      LookUp(f);
      char key[] = "TITLE";
      DBSetInfo(f.discId, key, "Edited Title");
      std::vector<std::string> titles = f.tracks;
      titles[0] = "Edited Track";
      std::vector<char*> array;
      for (std::string& t : titles) array.push_back(t.data());
      DBSetTrackTitles(0, array.data(), static_cast<std::int32_t>(array.size()));
      EXPECT_EQ(DBSave(), type == 1 ? 1 : 0) << where;
      EXPECT_EQ(ReadFile(path), FileOf(type, f, Edited(f), eol)) << where;
      LookUp(f);
      ExpectFields(f, "Edited Title", "Edited Track");
      EXPECT_TRUE(Temps(Db() + "/" + std::string(f.category).substr(0, 8)).empty()) << where;
      DetachDriver();
    }
  }
}

TEST_F(RoundTripTest, ACategoryTypedInAnotherCaseStaysWhereTheLookupFindsIt) {
  for (int type : {1, 2}) {
    const EntryFixture f = EntryFixtures()[2];
    AttachLayout(type);
    WriteFile(PathOf(type, f), FileOf(type, f, f.lines, f.eol));
    LookUp(f);
    char key[] = "CATEGORY";
    DBSetInfo(f.discId, key, "MISC");
    EXPECT_EQ(DBSave(), type == 1 ? 1 : 0);
    EXPECT_EQ(Files(Db()), std::vector<std::string>{"misc"});
    LookUp(f);
    EXPECT_STREQ(DiscRecord.category, "misc");
    DetachDriver();
  }
}

}  // namespace
}  // namespace vcddb::test
