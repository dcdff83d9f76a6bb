// DBSave in both layouts: what is written where, what is kept, what is
// refused, and that a failure never harms the file that was there.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "driver/vcddb.h"
#include "localdb/local_lookup.h"
#include "platform/testing/seams.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

namespace fs = std::filesystem;
using platform::testing::Ui;

using platform::testing::FailFileOp;
using platform::testing::FileOp;

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class LocalStoreTest : public LocalDbTest {
 protected:
  // The record as an edit leaves it: disc a1b2c3d4 with two tracks.
  void StageEdit(const char* category = "rock", const char* discId = "a1b2c3d4") {
    StageDisc(discId, 2);
    DiscRecord.artist = "New Artist";
    DiscRecord.title = "New Title";
    DiscRecord.trackTitles = {Text("One"), Text("Two")};
    CopyToSlot(DiscRecord.category, category);
  }

  // What the driver writes for the staged record, in a range file.
  std::string NewEntry(const char* eol = "\n") const {
    std::string entry = "#FILENAME=a1b2c3d4\n# xmcd CD database file\n"
                        "# This entry follows the xmcd CD database format; lines starting with # are comments.\n"
                        "#\n# Track frame offsets:\n#\t150\n#\t10150\n#\n# Disc length: 600 seconds\n#\n"
                        "# Revision: 0\n# Submitted via: VantrelCDPlayer(CDDB) 1.07\n#\nDISCID=a1b2c3d4\n"
                        "DTITLE=New Artist / New Title\nTTITLE0=One\nTTITLE1=Two\nEXTD=\nEXTT0=\nEXTT1=\nPLAYORDER=\n";
    std::string out;
    for (char c : entry) {
      if (c == '\n')
        out += eol;
      else
        out += c;
    }
    return out;
  }

  std::vector<std::string> SaveLog() const { return LogFrom("DBSave()"); }
};

TEST_F(LocalStoreTest, StoreLocalDisabled) {
  AttachLayout(1, 1);
  StageEdit();
  EXPECT_EQ(DBSave(), 1);
  ASSERT_EQ(Ui().boxes.size(), 1u);
  EXPECT_EQ(Ui().boxes[0].text, "Store local disabled. Changes will not be saved");
  EXPECT_EQ(Ui().boxes[0].caption, "Vantrel CD Player - CDDB driver");
  EXPECT_EQ(Ui().boxes[0].owner, 0u);
  EXPECT_FALSE(FileExists(Db()));
  EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", "Store local disabled"}));
}

TEST_F(LocalStoreTest, OtherTypesWriteNothing) {
  for (int type : {0, 3}) {
    AttachLayout(type);
    StageEdit();
    EXPECT_EQ(DBSave(), type);
    EXPECT_FALSE(FileExists(Db()));
    DetachDriver();
  }
}

TEST_F(LocalStoreTest, WindowsLayoutCreatesARangeFileForOneFirstByte) {
  AttachLayout(1);
  StageEdit("soundtrack");
  MakeDirs(Db());
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(Names(Db() + "/soundtra"), std::vector<std::string>{"a1TOa1"});
  EXPECT_EQ(ReadFile(Db() + "/soundtra/a1TOa1"), NewEntry());
  const std::string d = Db() + "/soundtra/";
  EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", "Windows format", "Searching " + d + "*.*",
                                                 "Create new file!", "Creating file " + d + "a1TOa1"}));
  // The next disc with that first byte goes into the same file.
  StageEdit("soundtrack", "a1000000");
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(Names(Db() + "/soundtra"), std::vector<std::string>{"a1TOa1"});
  ResetRecord();
  EXPECT_EQ(QueryLocalDatabase(), 1);
  EXPECT_STREQ(DiscRecord.category, "soundtrack");
}

TEST_F(LocalStoreTest, WindowsLayoutReplacesTheEntryAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string before;    // the range file
    std::string expected;  // after the store; the placeholder entry stands for the new entry
    int result;
  };
  const std::string a = RangeEntry("a1000000", "First / Disc", {"x"}, "\r\n");
  const std::string old = RangeEntry("a1b2c3d4", "Old / Version", {"o1", "o2"}, "\r\n");
  const std::string c = RangeEntry("a1ffffff", "Third / Disc", {"z"}, "\r\n");
  const std::string lf = RangeEntry("a1000000", "First / Disc", {"x"});
  const std::string nw = NewEntry("\r\n");
  std::vector<Case> cases = {
      {"middle entry", a + old + c, a + nw + c, 1},
      {"last entry", a + old, a + nw, 1},
      {"first entry", old + c, nw + c, 1},
      {"marker twice", old + a + old, nw + a + nw, 1},
      {"not there: appended", a + c, a + c + nw, 0},
      {"LF file keeps LF", lf, lf + NewEntry("\n"), 0},
      {"last line without line end", a.substr(0, a.size() - 2), a + nw, 0},
      {"empty file", "", NewEntry("\n"), 0},
  };
  for (const Case& k : cases) {
    AttachLayout(1);
    StageEdit();
    WriteFile(Db() + "/rock/a0toaf", k.before);
    EXPECT_EQ(DBSave(), k.result) << k.name;
    EXPECT_EQ(ReadFile(Db() + "/rock/a0toaf"), k.expected) << k.name;
    EXPECT_EQ(Names(Db() + "/rock"), std::vector<std::string>{"a0toaf"}) << k.name;  // no temporary file left
    DetachDriver();
  }
  std::vector<std::string> log = SaveLog();
  EXPECT_EQ(log[3], "Found file " + Db() + "/rock/a0toaf");
}

TEST_F(LocalStoreTest, WindowsLayoutLogLines) {
  AttachLayout(1);
  StageEdit();
  WriteFile(Db() + "/rock/a0toaf", RangeEntry("a1b2c3d4", "Old / One", {"o"}));
  EXPECT_EQ(DBSave(), 1);
  const std::string d = Db() + "/rock/";
  EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", "Windows format", "Searching " + d + "*.*",
                                                 "Found file " + d + "a0toaf", "Found entry in file!"}));
  std::remove(dir.LogPath().c_str());
  StageEdit("rock", "a1000000");
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", "Windows format", "Searching " + d + "*.*",
                                                 "Found file " + d + "a0toaf", "Appending entry"}));
}

TEST_F(LocalStoreTest, MarkersCountOnlyAtTheStartOfALine) {
  // Titles of other programs' entries that hold the marker text: the old
  // reading of 1,023-character pieces would take each of them for a marker.
  const std::string trickTitle = "see #FILENAME=a1b2c3d4 here";
  const std::string longTitle = std::string(1015, 'p') + "#FILENAME=a1b2c3d4";  // marker at character 1,024
  const std::string first = RangeEntry("a1000000", "Trick / Titles", {trickTitle, longTitle});
  const std::string old = RangeEntry("a1b2c3d4", "Old / Entry", {"o #FILENAME=a1ffffff", "#FILENAME=x"});
  const std::string last = RangeEntry("a1ffffff", "Last / Entry", {"l"});
  AttachLayout(1);
  StageEdit();
  WriteFile(Db() + "/rock/a0toaf", first + old + last);
  EXPECT_EQ(DBSave(), 1);
  EXPECT_EQ(ReadFile(Db() + "/rock/a0toaf"), first + NewEntry() + last);
}

TEST_F(LocalStoreTest, HostTextWithLineBreaksStaysInItsField) {
  AttachLayout(1);
  StageEdit();
  DiscRecord.trackTitles[0] = "One\n#FILENAME=a1000000\nDISCID=a1000000";
  DiscRecord.title = "Two\r\nLines";
  MakeDirs(Db());
  EXPECT_EQ(DBSave(), 0);
  StageEdit("rock", "a1000000");
  ResetRecord();
  EXPECT_EQ(QueryLocalDatabase(), 0);  // no entry for a1000000 was forged
  StageDisc("a1b2c3d4", 2);
  EXPECT_EQ(QueryLocalDatabase(), 1);
  EXPECT_EQ(Title(0), "One\\n#FILENAME=a1000000\\nDISCID=a1000000");
  EXPECT_EQ(Value(DiscRecord.artist), "New Artist / Two\\nLines");
}

TEST_F(LocalStoreTest, BadCategoriesAreRefused) {
  const char* categories[] = {"a/b", "..", ".", "x\ny", "tab\there", "back\\slash", "del\x7f", "/abs", "rock/"};
  for (int type : {1, 2}) {
    for (const char* category : categories) {
      AttachLayout(type);
      StageEdit(category);
      EXPECT_EQ(DBSave(), 0) << category;
      EXPECT_FALSE(FileExists(Db())) << category;
      std::vector<std::string> log = SaveLog();
      ASSERT_EQ(log.size(), 2u) << category;
      EXPECT_EQ(log[1].rfind("Category ", 0), 0u) << log[1];
      EXPECT_EQ(log[1].find('\n'), std::string::npos);
      DetachDriver();
      std::remove(dir.LogPath().c_str());
    }
  }
  // The names of the table, and others without separators, are fine.
  AttachLayout(2);
  StageEdit("my.own-category");
  MakeDirs(Db());
  EXPECT_EQ(DBSave(), 0);
  EXPECT_TRUE(FileExists(Db() + "/my.own-category/a1b2c3d4"));
}

TEST_F(LocalStoreTest, EmptyCategoryStoresDirectlyInPath) {
  for (int type : {1, 2}) {
    AttachLayout(type);
    StageEdit("");
    MakeDirs(Db());
    EXPECT_EQ(DBSave(), 0);
    EXPECT_TRUE(FileExists(Db() + (type == 1 ? "/a1TOa1" : "/a1b2c3d4"))) << type;
    fs::remove_all(Db());
    DetachDriver();
  }
}

TEST_F(LocalStoreTest, AMissingPathIsNotCreated) {
  // Only the category directory is made: a mistyped Path makes no tree.
  AttachLayout(2);
  StageEdit();
  EXPECT_EQ(DBSave(), 0);
  EXPECT_FALSE(FileExists(Db()));
}

TEST_F(LocalStoreTest, NoDiscIdNoStore) {
  AttachLayout(2);
  StageEdit("rock", "");
  EXPECT_EQ(DBSave(), 0);
  EXPECT_FALSE(FileExists(Db()));
  EXPECT_EQ(SaveLog().back(), "No disc ID to store the entry under!");
}

TEST_F(LocalStoreTest, UnixLayoutWritesTheFileAnew) {
  AttachLayout(2);
  StageEdit();
  WriteFile(Db() + "/rock/a1b2c3d4", "old content that is longer than nothing\r\n");
  chmod((Db() + "/rock/a1b2c3d4").c_str(), 0640);
  EXPECT_EQ(DBSave(), 0);
  std::string expected = NewEntry();
  EXPECT_EQ(ReadFile(Db() + "/rock/a1b2c3d4"), expected.substr(expected.find('\n') + 1));
  EXPECT_EQ(Names(Db() + "/rock"), std::vector<std::string>{"a1b2c3d4"});
  struct stat st {};
  stat((Db() + "/rock/a1b2c3d4").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replacement keeps the old file's access rights
  EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", "Unix format", "Writing file " + Db() + "/rock/a1b2c3d4"}));
}

// A failure at any step leaves the old file as it was, deletes the temporary
// file and reports the failure.
TEST_F(LocalStoreTest, WindowsLayoutFailedReplaceLeavesTheOriginal) {
  const std::string original = RangeEntry("a1000000", "Keep / Me", {std::string(5000, 'k')}, "\r\n") +
                               RangeEntry("a1b2c3d4", "Old / One", {std::string(3000, 'o')}, "\r\n") +
                               RangeEntry("a1ffffff", "Keep / Too", {"t"}, "\r\n");
  const std::string range = Db() + "/rock/a0toaf";
  // Faults on the database's files only, so that the log still tells.
  struct Case {
    const char* name;
    FileOp op;
    const char* path;
    int error;
    const char* logged;
  } cases[] = {
      {"rename refused", FileOp::Rename, "/rock/", 1, "CopyFile failed: 1"},
      {"disk full", FileOp::Write, "/rock/", 0, "Failed to write temporary file! ("},
      {"no temporary file", FileOp::Open, "/rock/.vantrel-", 13, "Failed to open temporary file! ("},
  };
  for (const Case& c : cases) {
    AttachLayout(1);
    StageEdit();
    WriteFile(range, original);
    FailFileOp(c.op, 1, c.error, c.path);
    int result = DBSave();
    platform::testing::ClearFileFaults();
    EXPECT_EQ(result, 0) << c.name;
    EXPECT_EQ(ReadFile(range), original) << c.name;
    EXPECT_EQ(Names(Db() + "/rock"), std::vector<std::string>{"a0toaf"}) << c.name;
    std::vector<std::string> log = SaveLog();
    ASSERT_FALSE(log.empty()) << c.name;
    EXPECT_EQ(log.back().rfind(c.logged, 0), 0u) << c.name << ": " << log.back();
    DetachDriver();
    std::remove(dir.LogPath().c_str());
  }
}

TEST_F(LocalStoreTest, FailedAppendOrNewFileLeavesNothingBehind) {
  // Appending to a range file that holds other discs.
  AttachLayout(1);
  StageEdit();
  const std::string original = RangeEntry("a1000000", "Keep / Me", {std::string(3000, 'k')});
  WriteFile(Db() + "/rock/a0toaf", original);
  FailFileOp(FileOp::Write, 1, 0, "/rock/");
  EXPECT_EQ(DBSave(), -1);  // as a failed close
  EXPECT_EQ(ReadFile(Db() + "/rock/a0toaf"), original);
  EXPECT_EQ(Names(Db() + "/rock"), std::vector<std::string>{"a0toaf"});

  // The Unix layout: the old file stays; no file that can be made gives 0.
  DetachDriver();
  fs::remove_all(Db());
  AttachLayout(2);
  StageEdit();
  WriteFile(Db() + "/rock/a1b2c3d4", original);
  FailFileOp(FileOp::Write, 1, 0, "/rock/");
  EXPECT_EQ(DBSave(), -1);
  EXPECT_EQ(ReadFile(Db() + "/rock/a1b2c3d4"), original);
  EXPECT_EQ(Names(Db() + "/rock"), std::vector<std::string>{"a1b2c3d4"});
  FailFileOp(FileOp::Open, 1, 13, "/rock/");
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(ReadFile(Db() + "/rock/a1b2c3d4"), original);
  EXPECT_EQ(Names(Db() + "/rock"), std::vector<std::string>{"a1b2c3d4"});
}

// Lines that fill a range file up to offset bytes, as comment lines of the
// entry before.
std::string PadTo(const std::string& text, std::size_t offset) {
  std::string padded = text;
  while (padded.size() < offset) {
    std::size_t room = offset - padded.size();
    std::size_t line = room > 70 ? 60 : room;  // never leave less than one character for a line
    padded += line == 1 ? std::string("\n") : "#" + std::string(line - 2, 'p') + "\n";
  }
  return padded;
}

TEST_F(LocalStoreTest, MarkersAcrossTheReadersBlockBoundary) {
  // The file is read in blocks of 256 KiB: a marker cut by the end of a block
  // must be found all the same, the one that starts the replaced entry and the
  // one that ends it.
  const std::size_t boundary = 256 * 1024;
  const std::string first = RangeEntry("a1000000", "First / Disc", {"x"});
  const std::string old = RangeEntry("a1b2c3d4", "Old / One", {"o"});
  const std::string last = RangeEntry("a1ffffff", "Last / Disc", {"z"});
  for (std::size_t back = 0; back <= 24; back += 3) {
    for (int which = 0; which < 2; ++which) {
      AttachLayout(1);
      StageEdit();
      std::string before;
      std::string expected;
      if (which == 0) {  // the old entry's marker near the boundary
        std::string head = PadTo(first, boundary - back);
        before = head + old + last;
        expected = head + NewEntry() + last;
      } else {  // the marker after the old entry near the boundary
        std::string head = PadTo(first + old, boundary - back);
        before = head + last;
        expected = first + NewEntry() + last;
      }
      WriteFile(Db() + "/rock/a0toaf", before);
      EXPECT_EQ(DBSave(), 1) << back << " " << which;
      EXPECT_EQ(ReadFile(Db() + "/rock/a0toaf"), expected) << back << " " << which;
      // And the lookup reads the new entry from the large file.
      StageDisc("a1ffffff", 1);
      EXPECT_EQ(QueryLocalDatabase(), 1);
      EXPECT_EQ(Title(0), "z");
      DetachDriver();
    }
  }
}

TEST_F(LocalStoreTest, ReplacedRangeFileKeepsItsAccessRights) {
  AttachLayout(1);
  StageEdit();
  WriteFile(Db() + "/rock/a0toaf", RangeEntry("a1b2c3d4", "Old / One", {"o"}));
  chmod((Db() + "/rock/a0toaf").c_str(), 0664);
  EXPECT_EQ(DBSave(), 1);
  struct stat st {};
  stat((Db() + "/rock/a0toaf").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

}  // namespace
}  // namespace vcddb::test
