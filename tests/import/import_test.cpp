// vantrel import: a small dump shaped as the public one (both encodings, CR
// LF, an entry filed under two disc IDs, a disc ID in two categories, files
// that are no entries) into both layouts, then an update; every disc looked
// up afterwards; a run killed at every few file operations and run again;
// a truncated archive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "driver/vcddb.h"
#include "import/entry_pieces.h"
#include "import/importer.h"
#include "localdb/local_lookup.h"
#include "platform/testing/seams.h"
#include "settings/settings.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

namespace fs = std::filesystem;
using platform::testing::ClearFileFaults;
using platform::testing::CountedFileOps;
using platform::testing::ExitAtFileOp;
using platform::testing::FailFileOp;
using platform::testing::FileOp;

// An entry as the public dump holds it: frame offsets, a revision, the disc
// IDs it is filed under, a title in whatever bytes its submitter used.
std::string DumpEntry(const std::string& discIds, const std::string& dtitle, int revision, const char* eol = "\n",
                      int tracks = 3) {
  std::vector<std::string> titles;
  for (int i = 0; i < tracks; ++i) titles.push_back("Track " + std::to_string(i + 1));
  return EntryText(discIds, dtitle, titles, eol, revision);
}

struct DumpFile {
  std::string path;  // below the dump's top
  std::string text;
};

// The discs of the first dump: category, disc ID, what a lookup must find
// as DTITLE's artist part.
struct Disc {
  const char* category;
  const char* id;
  const char* artist;
};

class ImportTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    MakeDirs(dir.path() + "/dumps");
  }

  std::string Dumps() const { return dir.path() + "/dumps"; }

  // The files of the first dump.
  static std::vector<DumpFile> FirstDump() {
    const std::string twoIds = DumpEntry("a1000001,a1000002", "Both Ids / Twice Filed", 2);
    const std::string apart = DumpEntry("b2000001,c3000001", "Far Apart / Two Files", 1);
    return {
        {"COPYING", "The dump's licence.\n"},
        {"README", "What the dump holds.\n"},
        {"rock/0d012c02", DumpEntry("0d012c02", "Latin \xe9t\xe9 / Summer", 3)},
        {"rock/0d012c03", DumpEntry("0d012c03", "UTF-8 \xc3\xa9t\xc3\xa9 / Summer", 1)},
        {"rock/0d012c04", DumpEntry("0d012c04", "Carriage / Returns", 1, "\r\n")},
        {"rock/0d012c05", DumpEntry("0d012c05", "GB \xb9\xfa\xd3\xef / Songs", 1)},
        {"rock/a1000001", twoIds},
        {"rock/a1000002", twoIds},
        {"misc/b2000001", apart},
        {"misc/c3000001", apart},
        // The same disc ID in two categories: two discs.
        {"jazz/5e0c7f08", DumpEntry("5e0c7f08", "Jazz Side / One", 1)},
        {"rock/5e0c7f08", DumpEntry("5e0c7f08", "Rock Side / Two", 1)},
        {"classical/7f0a1b02", DumpEntry("7f0a1b02", "Long Name / Category", 1)},
        {"soundtrack/7f0a1b03", DumpEntry("7f0a1b03", "Film / Score", 1)},
        // No final line end.
        {"blues/10000001", "# xmcd\nDISCID=10000001\nDTITLE=Cut / Short\nTTITLE0=x"},
        // What a lookup would not take.
        {"rock/0D012C06", DumpEntry("0D012C06", "Upper / Case", 1)},
        {"rock/12345678", "just some text\n"},
        {"rock/23456789", DumpEntry("0d012c99", "Other / Id", 1)},
        {"bogus/34567890", DumpEntry("34567890", "No / Category", 1)},
        {"rock/notes.txt", "a note\n"},
    };
  }

  static std::vector<Disc> FirstDiscs() {
    return {{"rock", "0d012c02", "Latin \xe9t\xe9"},       {"rock", "0d012c03", "UTF-8 \xc3\xa9t\xc3\xa9"},
            {"rock", "0d012c04", "Carriage"},               {"rock", "0d012c05", "GB \xb9\xfa\xd3\xef"},
            {"rock", "a1000001", "Both Ids"},               {"rock", "a1000002", "Both Ids"},
            {"misc", "b2000001", "Far Apart"},              {"misc", "c3000001", "Far Apart"},
            {"jazz", "5e0c7f08", "Jazz Side"},              {"classical", "7f0a1b02", "Long Name"},
            {"soundtrack", "7f0a1b03", "Film"},             {"blues", "10000001", "Cut"}};
  }

  std::string MakeTree(const std::string& name, const std::vector<DumpFile>& files) {
    const std::string top = Dumps() + "/" + name;
    fs::remove_all(top);
    for (const DumpFile& f : files) {
      fs::create_directories(fs::path(top + "/" + f.path).parent_path());
      WriteFile(top + "/" + f.path, f.text);
    }
    return top;
  }

  // The files as the public dump is made: a tar, bzip2-compressed.
  std::string MakeArchive(const std::string& name, const std::vector<DumpFile>& files) {
    const std::string top = MakeTree(name, files);
    const std::string archive = Dumps() + "/" + name + ".tar.bz2";
    const std::string command = "tar -C '" + top + "' -cjf '" + archive + "' .";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return archive;
  }

  ImportReport Import(const std::vector<std::string>& sources) { return ImportSources(sources, nullptr); }

  // The disc looked up as the player looks it up; the artist found, or "<miss>".
  std::string LookUp(const char* id) {
    StageDisc(id, 3);
    if (QueryLocalDatabase() != 1) return "<miss>";
    std::string found = DiscRecord.artist.value_or("");
    return found.substr(0, found.find(" / ")) + "|" + DiscRecord.category;
  }

  void ExpectEveryDiscFound(const std::vector<Disc>& discs, const std::string& where) {
    for (const Disc& d : discs)
      EXPECT_EQ(LookUp(d.id), std::string(d.artist) + "|" + d.category) << where << ": " << d.id;
  }

  // Every file of the database but the locks, with its bytes.
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(Db())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      if (name == ".vantrel-lock" || name == ".vantrel-import-lock") continue;
      tree[fs::relative(entry.path(), Db()).string()] = ReadFile(entry.path().string());
    }
    return tree;
  }
};

TEST_F(ImportTest, ADumpIntoEitherLayoutIsFoundByTheLookupAsItIs) {
  const std::string archive = MakeArchive("first", FirstDump());
  for (int type : {DBTYPE_WINDOWS, DBTYPE_UNIX}) {
    const std::string where = type == DBTYPE_WINDOWS ? "windows" : "unix";
    DetachDriver();
    fs::remove_all(Db());
    AttachLayout(type);
    const ImportReport report = Import({archive});
    ASSERT_TRUE(report.done) << where << ": " << report.failure;
    EXPECT_EQ(report.counts.entries, 13u) << where;
    EXPECT_EQ(report.counts.added, 13u) << where;
    EXPECT_EQ(report.counts.rejected, 5u) << where;
    ExpectEveryDiscFound(FirstDiscs(), where);

    // The rejected, each with its reason; the dump's own top files are not among them.
    const std::string list = ReadFile(Db() + "/import-rejected.txt");
    for (const char* reason : {"rock/0D012C06: the name is not a disc ID", "rock/12345678: no DISCID= line",
                               "rock/23456789: its DISCID= lines do not list 23456789",
                               "bogus/34567890: bogus is not one of the eleven categories",
                               "rock/notes.txt: the name is neither"})
      EXPECT_NE(list.find(reason), std::string::npos) << where << ": " << reason << "\n" << list;
    EXPECT_EQ(list.find("COPYING"), std::string::npos);

    const std::map<std::string, std::string> tree = Tree();
    if (type == DBTYPE_UNIX) {
      // The files as the dump has them, byte for byte.
      for (const DumpFile& f : FirstDump()) {
        if (tree.count(f.path) == 0) continue;
        EXPECT_EQ(tree.at(f.path), f.text.back() == '\n' ? f.text : f.text + "\n") << f.path;
      }
      EXPECT_EQ(tree.at("rock/5e0c7f08"), FirstDump()[11].text);
    } else {
      // One file per first byte; each entry after its "#FILENAME=" line as
      // the dump has it; the entry of two IDs of one byte stored once.
      EXPECT_EQ(tree.at("rock/0dTO0d"), "#FILENAME=0d012c02\n" + FirstDump()[2].text + "#FILENAME=0d012c03\n" +
                                            FirstDump()[3].text + "#FILENAME=0d012c04\r\n" + FirstDump()[4].text +
                                            "#FILENAME=0d012c05\n" + FirstDump()[5].text);
      EXPECT_EQ(tree.at("rock/a1TOa1"), "#FILENAME=a1000001\n" + FirstDump()[6].text);
      EXPECT_EQ(tree.at("misc/b2TOb2"), "#FILENAME=b2000001\n" + FirstDump()[8].text);
      EXPECT_EQ(tree.at("misc/c3TOc3"), "#FILENAME=c3000001\n" + FirstDump()[9].text);
      EXPECT_EQ(tree.at("rock/5eTO5e"), "#FILENAME=5e0c7f08\n" + FirstDump()[11].text);
      EXPECT_TRUE(tree.count("classica/7fTO7f") && tree.count("soundtra/7fTO7f"));
    }
    for (const auto& [path, text] : tree) EXPECT_EQ(path.find(".vantrel-"), std::string::npos) << where << ": " << path;
  }
}

TEST_F(ImportTest, AnUpdateReplacesOnlyWithAHigherRevisionAndASaveWorksAfterwards) {
  const std::string first = MakeArchive("first", FirstDump());
  const std::string update = MakeArchive("update", {
      {"rock/0d012c02", DumpEntry("0d012c02", "Higher / Revision", 4)},
      {"rock/0d012c03", DumpEntry("0d012c03", "Lower / Revision", 0)},
      {"rock/0d012c04", DumpEntry("0d012c04", "Equal / Revision", 1, "\r\n")},
      {"rock/a1000002", DumpEntry("a1000001,a1000002", "Both Newer / Twice", 3)},
      {"rock/0d0aaaaa", DumpEntry("0d0aaaaa", "Brand / New", 1)},
  });
  for (int type : {DBTYPE_WINDOWS, DBTYPE_UNIX}) {
    const std::string where = type == DBTYPE_WINDOWS ? "windows" : "unix";
    DetachDriver();
    fs::remove_all(Db());
    AttachLayout(type);
    ASSERT_TRUE(Import({first}).done);
    const ImportReport report = Import({update});
    ASSERT_TRUE(report.done) << report.failure;
    EXPECT_EQ(report.counts.replaced, 2u) << where;
    EXPECT_EQ(report.counts.kept, 2u) << where;
    EXPECT_EQ(report.counts.added, 1u) << where;
    EXPECT_EQ(report.counts.rejected, 0u) << where;
    EXPECT_FALSE(FileExists(Db() + "/import-rejected.txt")) << where << ": the first run's list is gone";
    EXPECT_EQ(LookUp("0d012c02"), "Higher|rock") << where;
    EXPECT_EQ(LookUp("0d012c03"), "UTF-8 \xc3\xa9t\xc3\xa9|rock") << where;
    EXPECT_EQ(LookUp("0d012c04"), "Carriage|rock") << where;
    EXPECT_EQ(LookUp("0d0aaaaa"), "Brand|rock") << where;
    EXPECT_EQ(LookUp("a1000002"), "Both Newer|rock") << where;
    EXPECT_EQ(LookUp("a1000001"), type == DBTYPE_WINDOWS ? "Both Newer|rock" : "Both Ids|rock") << where;
    if (type == DBTYPE_WINDOWS) {
      // The older copy filed under both IDs went: the newer one answers for both.
      const std::string range = ReadFile(Db() + "/rock/a1TOa1");
      EXPECT_EQ(range.find("Both Ids"), std::string::npos) << range;
    }
    // The same update again changes nothing.
    const std::map<std::string, std::string> before = Tree();
    const ImportReport again = Import({update});
    EXPECT_EQ(again.counts.kept, 5u) << where;
    EXPECT_EQ(again.counts.files, 0u) << where;
    EXPECT_EQ(Tree(), before) << where;

    // The player saves an edit of an imported disc as on any database.
    StageEdit("rock", "0d012c05");
    EXPECT_GE(DBSave(), 0) << where;
    EXPECT_EQ(LookUp("0d012c05"), "New Artist|rock") << where;
    EXPECT_EQ(LookUp("0d012c02"), "Higher|rock") << where;
  }
}

TEST_F(ImportTest, ADatabaseConvertsToTheOtherLayoutAndBack) {
  const std::string archive = MakeArchive("first", FirstDump());
  DetachDriver();
  AttachLayout(DBTYPE_WINDOWS);
  ASSERT_TRUE(Import({archive}).done);
  const std::string windows = dir.path() + "/windows-db";
  fs::rename(Db(), windows);

  DetachDriver();
  AttachLayout(DBTYPE_UNIX);
  const ImportReport toUnix = Import({windows});
  ASSERT_TRUE(toUnix.done) << toUnix.failure;
  EXPECT_EQ(toUnix.counts.rejected, 0u);
  // Each range file's entries once per disc ID the lookup reads them for:
  // both IDs of the entry filed once in a1TOa1 have their file again.
  EXPECT_EQ(toUnix.counts.entries, 13u);
  ExpectEveryDiscFound(FirstDiscs(), "unix from windows");
  EXPECT_EQ(ReadFile(Db() + "/rock/0d012c04"), FirstDump()[4].text);
  const std::string unix = dir.path() + "/unix-db";
  fs::rename(Db(), unix);

  DetachDriver();
  AttachLayout(DBTYPE_WINDOWS);
  const ImportReport back = Import({unix});
  ASSERT_TRUE(back.done) << back.failure;
  EXPECT_EQ(Tree()["rock/0dTO0d"], ReadFile(windows + "/rock/0dTO0d"));
  ExpectEveryDiscFound(FirstDiscs(), "windows from unix");

  // Importing a database into itself is refused, before anything is written.
  const ImportReport self = Import({Db()});
  EXPECT_FALSE(self.done);
  EXPECT_NE(self.failure.find("is the database itself"), std::string::npos) << self.failure;
}

TEST_F(ImportTest, RangeFilesOfAnotherProgramKeepTheirRangesAndWhatTheLookupWouldNotReadIsRejected) {
  // A database of another program: a wide range file, and entries that its
  // lookup never reads.
  const std::string other = dir.path() + "/other-db";
  MakeDirs(other + "/rock");
  WriteFile(other + "/rock/00to3f", "#FILENAME=0d012c02\n" + DumpEntry("0d012c02", "Wide / Range", 2) +
                                        "#FILENAME=0d012c02\n" + DumpEntry("0d012c02", "Older / Copy", 1) +
                                        "#FILENAME=5a000000\n" + DumpEntry("5a000000", "Out / Of Range", 1) +
                                        DumpEntry("0d012c07", "No / Marker", 1));
  WriteFile(other + "/rock/0dTO0d", "#FILENAME=0d012c03\n" + DumpEntry("0d012c03", "Never / Read", 1));
  // The target holds a wide file too: new entries of its bytes go into it.
  DetachDriver();
  AttachLayout(DBTYPE_WINDOWS);
  MakeDirs(Db() + "/rock");
  WriteFile(Db() + "/rock/00to1f", "#FILENAME=01000000\r\n" + DumpEntry("01000000", "Already / There", 1, "\r\n"));
  const ImportReport report = Import({other});
  ASSERT_TRUE(report.done) << report.failure;
  // An entry without a "#FILENAME=" line is read for the disc IDs it lists.
  EXPECT_EQ(report.counts.entries, 2u);
  EXPECT_EQ(report.counts.rejected, 3u);
  const std::string list = ReadFile(Db() + "/import-rejected.txt");
  for (const char* reason : {"an earlier entry of the file lists 0d012c02", "outside the file's range",
                             "another range file of the directory comes first"})
    EXPECT_NE(list.find(reason), std::string::npos) << reason << "\n" << list;
  EXPECT_EQ(Files(Db() + "/rock"), std::vector<std::string>{"00to1f"});
  EXPECT_EQ(LookUp("0d012c02"), "Wide|rock");
  EXPECT_EQ(LookUp("01000000"), "Already|rock");
  EXPECT_EQ(LookUp("0d012c07"), "No|rock");
}

TEST_F(ImportTest, AKilledImportRunAgainGivesTheDatabaseOfARunThatWasNotKilled) {
  const std::string first = MakeArchive("first", FirstDump());
  const std::string update = MakeArchive("update", {
      {"rock/0d012c02", DumpEntry("0d012c02", "Higher / Revision", 4)},
      {"rock/0d0aaaaa", DumpEntry("0d0aaaaa", "Brand / New", 1)},
  });
  for (int type : {DBTYPE_WINDOWS, DBTYPE_UNIX}) {
    // The database of an update that nothing stops, over the first dump.
    auto prepare = [&] {
      DetachDriver();
      fs::remove_all(Db());
      AttachLayout(type);
      ASSERT_TRUE(Import({first}).done);
    };
    prepare();
    const std::map<std::string, std::string> old = Tree();
    FailFileOp(FileOp::Write, INT_MAX, 0, "/cddb/");
    ASSERT_TRUE(Import({update}).done);
    ClearFileFaults();
    const std::map<std::string, std::string> reference = Tree();

    for (FileOp op : {FileOp::Open, FileOp::Write, FileOp::Sync, FileOp::Close, FileOp::Rename, FileOp::Remove}) {
      prepare();
      FailFileOp(op, INT_MAX, 0, "/cddb/");
      Import({update});
      const int count = CountedFileOps(op);
      ClearFileFaults();
      ASSERT_GT(count, 0);
      const int step = count > 12 ? count / 12 : 1;
      for (int n = 1; n <= count; n += step) {
        const std::string where = std::string(type == DBTYPE_WINDOWS ? "windows" : "unix") + ", killed at op " +
                                  std::to_string(static_cast<int>(op)) + " #" + std::to_string(n);
        prepare();
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          ExitAtFileOp(op, n, 42, "/cddb/");
          Import({update});
          _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << where;
        // Meanwhile each disc is found in its old or its new state.
        const std::string changed = LookUp("0d012c02"), added = LookUp("0d0aaaaa");
        EXPECT_TRUE(changed == "Latin \xe9t\xe9|rock" || changed == "Higher|rock") << where << ": " << changed;
        EXPECT_TRUE(added == "<miss>" || added == "Brand|rock") << where << ": " << added;
        ExpectEveryDiscFound({{"rock", "0d012c03", "UTF-8 \xc3\xa9t\xc3\xa9"}, {"misc", "b2000001", "Far Apart"}}, where);
        // Run again, the database is whole and nothing is left behind.
        const ImportReport again = Import({update});
        EXPECT_TRUE(again.done) << where << ": " << again.failure;
        EXPECT_EQ(Tree(), reference) << where;
      }
    }
    EXPECT_NE(old, reference);
  }
}

TEST_F(ImportTest, ATruncatedArchiveFailsAndKeepsWhatCameBefore) {
  std::vector<DumpFile> files;
  for (int i = 0; i < 400; ++i) {
    char id[9];
    std::snprintf(id, sizeof id, "%02x%06x", i % 200, i);
    files.push_back({std::string("rock/") + id, DumpEntry(id, "Disc " + std::to_string(i) + " / Title", 1, "\n", 12)});
  }
  // gzip, whose stream gives every byte before the cut (a bzip2 block is
  // read whole or not at all).
  const std::string top = MakeTree("big", files);
  const std::string archive = Dumps() + "/big.tar.gz";
  ASSERT_EQ(std::system(("tar -C '" + top + "' -czf '" + archive + "' .").c_str()), 0);
  const std::string text = ReadFile(archive);
  WriteFile(archive, text.substr(0, text.size() / 2));
  DetachDriver();
  AttachLayout(DBTYPE_WINDOWS);
  const ImportReport report = Import({archive});
  EXPECT_FALSE(report.done);
  EXPECT_NE(report.failure.find(archive), std::string::npos) << report.failure;
  EXPECT_GT(report.counts.entries, 0u);
  EXPECT_LT(report.counts.entries, 400u);
  EXPECT_GT(report.counts.files, 0u);
  // What was read before the cut is stored, and found.
  int found = 0;
  for (const DumpFile& f : files) found += LookUp(f.path.substr(5).c_str()) != "<miss>" ? 1 : 0;
  EXPECT_EQ(static_cast<std::uint64_t>(found), report.counts.entries);

  const ImportReport missing = Import({dir.path() + "/no-such.tar.bz2"});
  EXPECT_FALSE(missing.done);
  WriteFile(dir.path() + "/not-an-archive.tar", "plain text, not a tar\n");
  const ImportReport plain = Import({dir.path() + "/not-an-archive.tar"});
  EXPECT_FALSE(plain.done);
  EXPECT_FALSE(plain.failure.empty());
}

TEST(EntryPiecesTest, EntriesSplitWhereTheLookupEndsThem) {
  const std::string a = "#FILENAME=0d012c02\n# xmcd\n# Revision: 5\nDISCID=0d012c02,0d012c03\nDTITLE=A\n";
  const std::string b = "# xmcd\n# Revision: 2\nDISCID=11111111\nDTITLE=B\n";
  const std::string c = "#FILENAME=22222222\r\nDISCID=22222222\r\n# Revision: 9\r\nDTITLE=C";
  const std::vector<EntryPiece> pieces = SplitEntries("\n" + a + b + c);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_FALSE(pieces[0].hasDiscIds);
  EXPECT_EQ(pieces[1].marker, "0d012c02");
  EXPECT_EQ(pieces[1].revision, 5);
  EXPECT_EQ(ListedIds(pieces[1].discIds), (std::vector<std::uint32_t>{0x0d012c02, 0x0d012c03}));
  EXPECT_EQ(pieces[2].end - pieces[2].start, b.size());
  EXPECT_FALSE(pieces[2].hasMarker);
  EXPECT_EQ(pieces[2].revision, 2);
  EXPECT_EQ(pieces[3].revision, 0) << "a revision after the disc IDs is not the header's";
  EXPECT_EQ(pieces[3].body - pieces[3].start, 20u);
  // A list without separators lists every 8 digits in a row, as the lookup's search finds them.
  EXPECT_EQ(ListedIds("0d012c020d").size(), 3u);
}

}  // namespace
}  // namespace vcddb::test
