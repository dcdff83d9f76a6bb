// DBSave in both layouts: what is written where, what is kept, what is
// refused, and where an entry goes when its category changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "driver/vcddb.h"
#include "localdb/local_lookup.h"
#include "platform/common/file_system.h"
#include "platform/testing/seams.h"
#include "settings/settings.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

namespace fs = std::filesystem;
using platform::testing::Ui;

using platform::testing::BeforeFileOp;
using platform::testing::ClearFileFaults;
using platform::testing::FailFileOp;
using platform::testing::FailFileOpsFrom;
using platform::testing::FileOp;

class LocalStoreTest : public StoreTest {};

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
    EXPECT_EQ(SaveLog().back(), "No local database layout (Type " + std::to_string(type) + ")! Entry not saved");
    DetachDriver();
  }
}

TEST_F(LocalStoreTest, WindowsLayoutCreatesARangeFileForOneFirstByte) {
  AttachLayout(1);
  StageEdit("soundtrack");
  MakeDirs(Db());
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(Files(Db() + Native("/soundtra")), std::vector<std::string>{"a1TOa1"});
  EXPECT_EQ(ReadFile(Db() + Native("/soundtra/a1TOa1")), NewEntry());
  const std::string d = Db() + Native("/soundtra/");
  EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", "Windows format", "Searching " + d + "*.*",
                                                 "Create new file!", "Creating file " + d + "a1TOa1"}));
  // The next disc with that first byte goes into the same file.
  StageEdit("soundtrack", "a1000000");
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(Files(Db() + Native("/soundtra")), std::vector<std::string>{"a1TOa1"});
  ResetRecord();
  EXPECT_EQ(QueryLocalDatabase(), 1);
  EXPECT_STREQ(DiscRecord.category, "soundtrack");
  // The lock file is there, and no lookup or save takes it for a range file.
  EXPECT_TRUE(FileExists(d + ".vantrel-lock"));
}

TEST_F(LocalStoreTest, WindowsLayoutReplacesTheEntryAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string before;    // the range file
    std::string expected;  // after the store
    int result;
  };
  const std::string a = RangeEntry("a1000000", "First / Disc", {"x"}, "\r\n");
  const std::string old = RangeEntry("a1b2c3d4", "Old / Version", {"o1", "o2"}, "\r\n");
  const std::string c = RangeEntry("a1ffffff", "Third / Disc", {"z"}, "\r\n");
  const std::string lf = RangeEntry("a1000000", "First / Disc", {"x"});
  const std::string nw = NewEntry("\r\n");
  // An entry stored under another ID whose DISCID list holds this disc too:
  // the lookup reads it for either disc, so a save replaces it in place and
  // keeps its name (the new entry lists both IDs, as the record read them).
  const std::string shared = "#FILENAME=a1000000\r\n" + EntryText("a1000000,a1b2c3d4", "Shared / Entry", {"s"}, "\r\n");
  // The same disc again, stored under its own name, after the shared one.
  const std::string copy = RangeEntry("a1b2c3d4", "Older / Copy", {"c"}, "\r\n");
  std::string copyNew = NewEntry("\r\n");
  copyNew.replace(copyNew.find("DISCID=a1b2c3d4"), 15, "DISCID=a1000000,a1b2c3d4");
  std::string sharedNew = copyNew;
  sharedNew.replace(sharedNew.find("#FILENAME=a1b2c3d4"), 18, "#FILENAME=a1000000");
  // Another disc that lists this ID among its own, after this disc's entry.
  const std::string other = "#FILENAME=a1ffffff\r\n" + EntryText("a1ffffff,a1b2c3d4", "Other / Disc", {"y"}, "\r\n");
  // A comment among the old entry's data, and after it an entry that
  // another program added without a "#FILENAME=" line.
  std::string noted = old;
  noted.insert(noted.find("TTITLE0="), "# a note of the old one\r\n");
  const std::string bare = EntryText("a1ffffff", "Bare / Disc", {"z"}, "\r\n");
  std::vector<Case> cases = {
      {"middle entry", a + old + c, a + nw + c, 1},
      {"last entry", a + old, a + nw, 1},
      {"first entry", old + c, nw + c, 1},
      {"marker twice", old + a + old, nw + a + nw, 1},
      {"not there: appended", a + c, a + c + nw, 0},
      {"LF file keeps LF", lf, lf + NewEntry("\n"), 0},
      {"last line without line end", a.substr(0, a.size() - 2), a + nw, 0},
      {"last line ends in a carriage return", lf + "# note\r", lf + "# note\r\r\n" + NewEntry("\n"), 0},
      {"empty file", "", NewEntry("\n"), 0},
      {"starts with an empty line", "\r\n" + a + old, "\r\n" + a + nw, 1},
      {"LF file that starts with an empty line", "\n" + lf, "\n" + lf + NewEntry("\n"), 0},
      {"CR LF file that starts with a bare line feed", "\n" + a + old, "\n" + a + nw, 1},
      {"several IDs under another name", a + shared + copy + c, a + sharedNew + copyNew + c, 1},
      {"another disc that lists the ID stays", old + other, nw + other, 1},
      {"a note among the data, then an entry without a marker", a + noted + bare, a + nw + bare, 1},
  };
  for (const Case& k : cases) {
    AttachLayout(1);
    StageEdit();
    if (k.name == std::string("several IDs under another name")) DiscRecord.discIds = "a1000000,a1b2c3d4";
    WriteFile(Db() + Native("/rock/a0toaf"), k.before);
    EXPECT_EQ(DBSave(), k.result) << k.name;
    EXPECT_EQ(ReadFile(Db() + Native("/rock/a0toaf")), k.expected) << k.name;
    EXPECT_EQ(Files(Db() + Native("/rock")), std::vector<std::string>{"a0toaf"}) << k.name;  // no temporary file left
    DetachDriver();
  }
}

TEST_F(LocalStoreTest, WindowsLayoutLogLines) {
  AttachLayout(1);
  StageEdit();
  WriteFile(Db() + Native("/rock/a0toaf"), RangeEntry("a1b2c3d4", "Old / One", {"o"}));
  EXPECT_EQ(DBSave(), 1);
  const std::string d = Db() + Native("/rock/");
  EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", "Windows format", "Searching " + d + "*.*",
                                                 "Found file " + d + "a0toaf", "Found entry in file!"}));
  StageEdit("rock", "a1000000");
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", "Windows format", "Searching " + d + "*.*",
                                                 "Found file " + d + "a0toaf", "Appending entry"}));
  // Once for each entry of the disc that the new one replaces.
  const std::string copy = RangeEntry("a1b2c3d4", "Old / One", {"o"});
  WriteFile(Db() + Native("/rock/a0toaf"), copy + RangeEntry("a1000000", "Other / Disc", {"x"}) + copy);
  StageEdit();
  EXPECT_EQ(DBSave(), 1);
  EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", "Windows format", "Searching " + d + "*.*",
                                                 "Found file " + d + "a0toaf", "Found entry in file!",
                                                 "Found entry in file!"}));
}

TEST_F(LocalStoreTest, ARangeFileIsWrittenOnceWhereTheSearchReadsAPartAgain) {
  // Another program's entry with data longer than the search's blocks, then
  // one whose disc ID list goes on over two lines, which could hide the
  // disc's ID: the search meets it far past the last place the reading
  // could start afresh (the first entry's "DISCID=" line) and reads the file
  // again from there. The new file holds each byte once.
  AttachLayout(1);
  std::string before;
  for (int i = 0; before.size() < 300000; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "a1%06x", i);
    before += RangeEntry(id, "Other / Disc", {"x"});
  }
  before += "#FILENAME=a1ffff00\n# xmcd CD database file\nDISCID=a1ffff00\nDTITLE=Long / Notes\n";
  while (before.size() < 1000000) before += "EXTD=notes another program keeps, line after line, far too many\n";
  before += "# xmcd CD database file\nDISCID=a1eeee00,\nDISCID=a1eeee01\nDTITLE=Two / Lines\nPLAYORDER=\n";
  // The disc's entry well past what the search read ahead.
  for (int i = 0; before.size() < 1600000; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "a1f%05x", i);
    before += RangeEntry(id, "Third / Disc", {"y"});
  }
  const std::string mine = RangeEntry("a1b2c3d4", "Old / One", {"o", "p"});
  const std::string after = RangeEntry("a1ffffff", "After / Disc", {"a"});
  const std::string path = Db() + Native("/rock/a0toaf");
  WriteFile(path, before + mine + after);
  StageEdit();
  EXPECT_EQ(DBSave(), 1);
  const std::string written = ReadFile(path);
  ASSERT_GE(written.size(), before.size() + after.size());
  EXPECT_EQ(written.compare(0, before.size(), before), 0);
  EXPECT_EQ(written.compare(before.size(), 19, "#FILENAME=a1b2c3d4\n"), 0);
  EXPECT_EQ(written.substr(written.size() - after.size()), after);
  EXPECT_NE(written.find("DTITLE=New Artist / New Title", before.size()), std::string::npos);
  EXPECT_LT(written.size(), before.size() + mine.size() + after.size() + 2000);
}

TEST_F(LocalStoreTest, AUnixLayoutSaveListsNoDirectory) {
  // Among many discs' files, the save finds what an earlier one left by its
  // name alone.
  AttachLayout(2);
  for (int i = 0; i < 2000; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "%08x", 0x10000000 + i);
    WriteFile(Db() + Native("/rock/") + id, EntryText(id, "Other / Disc", {"x"}));
  }
  WriteFile(Db() + Native("/rock/.vantrel-new"), "a save that died");
  StageEdit();
  FailFileOp(FileOp::List, INT_MAX);
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(platform::testing::CountedFileOps(FileOp::List), 0);
  ClearFileFaults();
  EXPECT_TRUE(Logged("Removed " + Db() + Native("/rock/.vantrel-new") + ", left by a save that did not finish"));
  EXPECT_TRUE(Temps(Db() + Native("/rock")).empty());
  EXPECT_EQ(ReadFile(Db() + Native("/rock/a1b2c3d4")), NewEntry(platform::kLineEnd, "a1b2c3d4", false));
}

#if !defined(_WIN32)  // a FIFO (Windows has none at a file's name)
TEST_F(LocalStoreTest, WhatIsNotARegularFileAtTheRangeFilesNameIsNotWaitedFor) {
  AttachLayout(1);
  MakeDirs(Db() + Native("/rock"));
  ASSERT_EQ(mkfifo((Db() + Native("/rock/a0toaf")).c_str(), 0644), 0);
  StageEdit();
  EXPECT_EQ(DBSave(), -1);
  EXPECT_EQ(SaveLog().back(), "Failed to open " + Db() + Native("/rock/a0toaf") +
                                  " for reading: Not a regular file (a link, a FIFO, a device or a directory)");
  EXPECT_TRUE(Temps(Db() + Native("/rock")).empty());
}
#endif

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
  WriteFile(Db() + Native("/rock/a0toaf"), first + old + last);
  EXPECT_EQ(DBSave(), 1);
  EXPECT_EQ(ReadFile(Db() + Native("/rock/a0toaf")), first + NewEntry() + last);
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

TEST_F(LocalStoreTest, OnlyTheTablesCategoriesAreStoredUnderTheirOwnSpelling) {
  // A name of the table in another case is stored where the lookup reads it.
  struct Stored {
    int type;
    const char* given;
    const char* file;
  } stored[] = {{2, "Rock", "/rock/a1b2c3d4"},       {2, "SOUNDTRACK", "/soundtrack/a1b2c3d4"},
                {1, "Rock", "/rock/a1TOa1"},         {1, "Classical", "/classica/a1TOa1"}};
  for (const Stored& s : stored) {
    AttachLayout(s.type);
    MakeDirs(Db());
    StageEdit(s.given);
    EXPECT_EQ(DBSave(), 0) << s.given;
    EXPECT_EQ(Files(Db()), std::vector<std::string>{fs::path(s.file).parent_path().filename().string()}) << s.given;
    EXPECT_TRUE(FileExists(Db() + s.file)) << s.given;
    ResetRecord();
    EXPECT_EQ(QueryLocalDatabase(), 1) << s.given;
    EXPECT_EQ(Value(DiscRecord.artist), "New Artist / New Title") << s.given;
    fs::remove_all(Db());
    DetachDriver();
  }

  // Any other category would be stored where no lookup reads it: refused.
  struct Refused {
    const char* category;
    const char* logged;
  } refused[] = {{"", "No category! Entry not saved"},
                 {"my.own-category", "Category my.own-category is not a CDDB category! Entry not saved"},
                 {"rock ", "Category rock  is not a CDDB category! Entry not saved"},
                 {"a/b", "Category a/b is not a directory name! Entry not saved"},
                 {"..", "Category .. is not a directory name! Entry not saved"},
                 {"x\ny", "Category x?y is not a directory name! Entry not saved"},
                 {"back\\slash", "Category back\\slash is not a directory name! Entry not saved"},
                 {"del\x7f", "Category del? is not a directory name! Entry not saved"},
                 {"rock/", "Category rock/ is not a directory name! Entry not saved"}};
  for (int type : {1, 2}) {
    for (const Refused& r : refused) {
      AttachLayout(type);
      MakeDirs(Db());
      StageEdit(r.category);
      EXPECT_EQ(DBSave(), -1) << r.category;
      EXPECT_TRUE(Files(Db()).empty()) << r.category;
      EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", r.logged})) << r.category;
      EXPECT_EQ(LastOutcome.word, OutcomeWord::NotSaved);
      EXPECT_TRUE(LastOutcome.reason.starts_with(r.category[0] == '\0' ? "the entry has no category: set CATEGORY to "
                                                                        : "the category \"")) << LastOutcome.reason;
      EXPECT_TRUE(LastOutcome.reason.ends_with("rock, soundtrack")) << LastOutcome.reason;
      fs::remove_all(Db());
      DetachDriver();
    }
  }
}

TEST_F(LocalStoreTest, AMissingPathIsNotCreated) {
  // Only the category directory is made: a mistyped Path makes no tree, and
  // the save says why it failed.
  AttachLayout(2);
  StageEdit();
  EXPECT_EQ(DBSave(), -1);
  EXPECT_FALSE(FileExists(Db()));
  EXPECT_EQ(SaveLog().back(), "No database directory " + Db() + Native("/") + "! Entry not saved");
  EXPECT_EQ(LastOutcome.word, OutcomeWord::NotSaved);
  EXPECT_TRUE(LastOutcome.reason.starts_with("the database directory " + Db() + Native("/") + " (Path) does not exist"))
      << LastOutcome.reason;
}

TEST_F(LocalStoreTest, OnlyAnEntryOfADiscIdIsStored) {
  // The disc ID names the file: anything but eight hexadecimal digits would
  // store the entry where no lookup reads it, or outside the category.
  for (int type : {1, 2}) {
    for (const char* discId : {"", "a1b2c3d", "a1b2c3dg", "../a1b2c", "a1b2 3d4", "a1b2\n3d4"}) {
      AttachLayout(type);
      MakeDirs(Db() + Native("/rock"));
      StageEdit("rock", discId);
      EXPECT_EQ(DBSave(), -1) << discId;
      EXPECT_EQ(Files(Db()), std::vector<std::string>{"rock"}) << discId;
      EXPECT_TRUE(Files(Db() + Native("/rock")).empty()) << discId;
      EXPECT_EQ(SaveLog().back(), "No disc ID to store the entry under!") << discId;
      EXPECT_EQ(LastOutcome.word, OutcomeWord::NotSaved) << discId;
      fs::remove_all(Db());
      DetachDriver();
    }
  }
}

TEST_F(LocalStoreTest, UnixLayoutWritesTheFileAnew) {
  AttachLayout(2);
  StageEdit();
  WriteFile(Db() + Native("/rock/a1b2c3d4"), "old content that is longer than nothing\r\n");
  chmod((Db() + Native("/rock/a1b2c3d4")).c_str(), 0640);
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(ReadFile(Db() + Native("/rock/a1b2c3d4")), NewEntry(platform::kLineEnd, "a1b2c3d4", false));
  EXPECT_EQ(Files(Db() + Native("/rock")), std::vector<std::string>{"a1b2c3d4"});
  struct stat st {};
  stat((Db() + Native("/rock/a1b2c3d4")).c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replacement keeps the old file's access rights
  EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", "Unix format", "Writing file " + Db() + Native("/rock/a1b2c3d4")}));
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
      WriteFile(Db() + Native("/rock/a0toaf"), before);
      EXPECT_EQ(DBSave(), 1) << back << " " << which;
      EXPECT_EQ(ReadFile(Db() + Native("/rock/a0toaf")), expected) << back << " " << which;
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
  WriteFile(Db() + Native("/rock/a0toaf"), RangeEntry("a1b2c3d4", "Old / One", {"o"}));
  chmod((Db() + Native("/rock/a0toaf")).c_str(), 0664);
  EXPECT_EQ(DBSave(), 1);
  struct stat st {};
  stat((Db() + Native("/rock/a0toaf")).c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
}

TEST_F(LocalStoreTest, OverlappingRangeFilesAreTakenByName) {
  // Two range files of one category cover the disc: lookup and save both take
  // the first by name, whatever order the file system lists them in.
  for (const char* second : {"a0toaf", "A0TOAF", "b0TOa0"}) {
    AttachLayout(1);
    StageEdit();
    const std::string later = RangeEntry("a1b2c3d4", "Later / File", {"l"});
    WriteFile(Db() + Native("/rock/") + second, later);
    WriteFile(Db() + Native("/rock/80toff"), RangeEntry("a1b2c3d4", "First / File", {"f"}));
    StageDisc("a1b2c3d4", 2);
    ASSERT_EQ(QueryLocalDatabase(), 1) << second;
    EXPECT_EQ(Value(DiscRecord.artist), "First / File") << second;
    StageEdit();
    EXPECT_EQ(DBSave(), 1) << second;
    EXPECT_EQ(ReadFile(Db() + Native("/rock/80toff")), NewEntry()) << second;
    EXPECT_EQ(ReadFile(Db() + Native("/rock/") + second), later) << second;
    fs::remove_all(Db());
    DetachDriver();
  }
}

TEST_F(LocalStoreTest, ReadOnlyFilesAreNotReplaced) {
  // A rename needs only the directory's rights: the file's own are checked,
  // as the system does on Windows.
  struct Case {
    int type;
    const char* file;
    std::string before;
  } cases[] = {{1, "/rock/a0toaf", RangeEntry("a1b2c3d4", "Old / One", {"o"}) + RangeEntry("a1000000", "Other / Disc", {"x"})},
               {2, "/rock/a1b2c3d4", EntryText("a1b2c3d4", "Old / One", {"o", "p"})}};
  for (const Case& c : cases) {
    AttachLayout(c.type);
    StageEdit();
    const std::string path = Db() + Native(c.file);
    WriteFile(path, c.before);
    chmod(path.c_str(), 0444);
    EXPECT_EQ(DBSave(), -1) << c.file;
    EXPECT_EQ(ReadFile(path), c.before) << c.file;
    EXPECT_EQ(SaveLog().back(), path + " is read-only!");
    EXPECT_TRUE(Temps(Db() + Native("/rock")).empty());
    chmod(path.c_str(), 0644);
    EXPECT_GE(DBSave(), 0) << c.file;
    DetachDriver();
  }
}

// A file or directory that cannot be examined may be read-only, or hold the
// entry: it is never taken for one that may be replaced, or for one that is
// not there.
TEST_F(LocalStoreTest, WhatCannotBeExaminedIsLeftAsItIs) {
  struct Case {
    const char* name;
    int type;
    const char* file;      // the disc's, as the lookup finds it; the save's category is rock
    const char* examined;  // the one that cannot be examined
  } cases[] = {
      {"the range file to rewrite", 1, "/rock/a0toaf", "/rock/a0toaf"},
      {"the disc's file", 2, "/rock/a1b2c3d4", "/rock/a1b2c3d4"},
      {"the range file of the old copy", 1, "/jazz/a0toaf", "/jazz/a0toaf"},
      {"the file of the old copy", 2, "/jazz/a1b2c3d4", "/jazz/a1b2c3d4"},
      {"the old copy's directory", 1, "/jazz/a0toaf", "/jazz/"},
      {"the old copy's directory, Unix layout", 2, "/jazz/a1b2c3d4", "/jazz/"},
  };
  for (const Case& c : cases) {
    AttachLayout(c.type);
    const std::string path = Db() + Native(c.file);
    const std::string before = c.type == 1 ? RangeEntry("a1b2c3d4", "Old / One", {"o", "p"})
                                           : EntryText("a1b2c3d4", "Old / One", {"o", "p"});
    WriteFile(path, before);
    StageDisc("a1b2c3d4", 2);
    ASSERT_EQ(QueryLocalDatabase(), 1) << c.name;
    DiscRecord.title = "Edited";
    CopyToSlot(DiscRecord.category, "rock");
    ForgetLog();
    FailFileOp(FileOp::Examine, 1, EIO, Native(c.examined).c_str());
    EXPECT_EQ(DBSave(), -1) << c.name;
    ClearFileFaults();
    EXPECT_EQ(ReadFile(path), before) << c.name;
    const std::string examined = Db() + Native(c.examined);
    const std::string why = platform::FileErrorText(EIO);
    EXPECT_TRUE(Logged("Failed to examine " + examined + ": " + why)) << c.name;
    EXPECT_EQ(LastOutcome.word, OutcomeWord::NotSaved) << c.name;
    EXPECT_NE(LastOutcome.reason.find(examined + " cannot be examined: " + why), std::string::npos)
        << c.name << ": " << LastOutcome.reason;
    if (std::string_view(c.file).starts_with("/jazz/")) {  // a move: nothing of it begun
      EXPECT_FALSE(FileExists(Db() + Native("/rock/a1TOa1"))) << c.name;
      EXPECT_FALSE(FileExists(Db() + Native("/rock/a1b2c3d4"))) << c.name;
      EXPECT_FALSE(FileExists(Db() + Native("/.vantrel-moves"))) << c.name;
    }
    fs::remove_all(Db());
    DetachDriver();
  }
}

TEST_F(LocalStoreTest, AnUnreadableRangeFileIsLeftAsItIs) {
  // Appending blindly to a range file that cannot be read would store an
  // entry the lookup cannot read either, and cut it short on a full disk.
  AttachLayout(1);
  StageEdit();
  const std::string original = RangeEntry("a1000000", "Keep / Me", {"k"});
  WriteFile(Db() + Native("/rock/a0toaf"), original);
  FailFileOp(FileOp::Open, 1, EACCES, Native("/rock/a0toaf").c_str());
  EXPECT_EQ(DBSave(), -1);
  EXPECT_EQ(ReadFile(Db() + Native("/rock/a0toaf")), original);
  EXPECT_EQ(Files(Db() + Native("/rock")), std::vector<std::string>{"a0toaf"});
  EXPECT_EQ(SaveLog().back(),
            "Failed to open " + Db() + Native("/rock/a0toaf") + " for reading: " + platform::FileErrorText(EACCES));
}

// Where the entry went and what was left, after a save that moved it.
class MoveTest : public StoreTest {
 protected:
  // Looks the disc up as DBGetDiscID does, so that the record knows its source.
  void LookUp(const char* discId = "a1b2c3d4") {
    StageDisc(discId, 2);
    ASSERT_EQ(QueryLocalDatabase(), 1);
  }

  // The disc's entry in jazz, before another disc's in the same range file,
  // read and given the category rock.
  const std::string mine = RangeEntry("a1b2c3d4", "Mine / Disc", {"m", "n"});
  const std::string other = RangeEntry("a1000000", "Other / Disc", {"o"});
  void StageMoveToRock() {
    AttachLayout(1);
    WriteFile(Db() + Native("/jazz/a0toaf"), mine + other);
    LookUp();
    CopyToSlot(DiscRecord.category, "rock");
  }
};

TEST_F(MoveTest, UnixLayoutMovesTheEntryAndLeavesOtherCategoriesAlone) {
  AttachLayout(2);
  WriteFile(Db() + Native("/jazz/a1b2c3d4"), EntryText("a1b2c3d4", "Read / Here", {"r", "s"}));
  const std::string otherDisc = EntryText("a1b2c3d4", "Other / Disc", {"o", "p"});
  WriteFile(Db() + Native("/soundtrack/a1b2c3d4"), otherDisc);
  LookUp();
  EXPECT_STREQ(DiscRecord.category, "jazz");
  CopyToSlot(DiscRecord.category, "Rock");
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(SaveLog().back(), "Removing " + Db() + Native("/jazz/a1b2c3d4"));
  EXPECT_FALSE(FileExists(Db() + Native("/jazz/a1b2c3d4")));
  EXPECT_EQ(ReadFile(Db() + Native("/soundtrack/a1b2c3d4")), otherDisc);
  LookUp();
  EXPECT_STREQ(DiscRecord.category, "rock");
  EXPECT_EQ(Value(DiscRecord.artist), "Read / Here / ");  // as read, before the lookup splits it
}

TEST_F(MoveTest, WindowsLayoutTakesTheEntryOutOfItsOldRangeFile) {
  AttachLayout(1);
  const std::string before = RangeEntry("a1000000", "Before / Disc", {"b"}, "\r\n");
  const std::string crlf = RangeEntry("a1b2c3d4", "Mine / Disc", {"m", "n"}, "\r\n");
  const std::string after = RangeEntry("a1ffffff", "After / Disc", {"a"}, "\r\n");
  WriteFile(Db() + Native("/jazz/a0toaf"), before + crlf + after);
  LookUp();
  DiscRecord.title = "Moved";
  CopyToSlot(DiscRecord.category, "rock");
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(ReadFile(Db() + Native("/jazz/a0toaf")), before + after);
  EXPECT_TRUE(Temps(Db() + Native("/jazz")).empty());
  LookUp();
  EXPECT_STREQ(DiscRecord.category, "rock");
  EXPECT_EQ(Value(DiscRecord.artist), "Mine / Disc / Moved");
  // Saved again in its new place, the entry is replaced there: nothing moves.
  EXPECT_EQ(DBSave(), 1);
  EXPECT_EQ(ReadFile(Db() + Native("/jazz/a0toaf")), before + after);
}

TEST_F(MoveTest, AFailedSecondStepIsReportedAndFinishedByTheNextSave) {
  StageMoveToRock();
  // The rename that would take the old copy out.
  FailFileOp(FileOp::Rename, 1, 0, Native("/jazz/").c_str());
  EXPECT_EQ(DBSave(), -1);
  ClearFileFaults();
  EXPECT_EQ(SaveLog().back(), "Entry stored in rock, but its old copy in jazz is still there");
  EXPECT_TRUE(FileExists(Db() + Native("/rock/a1TOa1")));
  EXPECT_EQ(ReadFile(Db() + Native("/jazz/a0toaf")), mine + other);
  EXPECT_TRUE(Temps(Db() + Native("/jazz")).empty());
  // The move is still on record: the lookup reads the new copy, and the
  // next save takes the old one out.
  EXPECT_TRUE(FileExists(Db() + Native("/.vantrel-moves")));
  LookUp();
  EXPECT_STREQ(DiscRecord.category, "rock");
  // An old category that cannot be examined is not taken for one that has
  // gone: the move stays on record, and the lookup goes on reading the new copy.
  FailFileOp(FileOp::Examine, 1, EIO, Native("/jazz/").c_str());
  EXPECT_EQ(DBSave(), 1);
  ClearFileFaults();
  EXPECT_EQ(ReadFile(Db() + Native("/jazz/a0toaf")), mine + other);
  EXPECT_TRUE(FileExists(Db() + Native("/.vantrel-moves")));
  LookUp();
  EXPECT_STREQ(DiscRecord.category, "rock");
  EXPECT_EQ(DBSave(), 1);
  EXPECT_EQ(ReadFile(Db() + Native("/jazz/a0toaf")), other);
  EXPECT_FALSE(FileExists(Db() + Native("/.vantrel-moves")));
}

TEST_F(MoveTest, AnOldCopyThatCannotBeTakenOutAloneStays) {
  // After the old copy, an entry that another program added without a
  // "#FILENAME=" line: taken out, the old copy would leave that entry's
  // lines joined to the entry before it. It stays, and the move stays on
  // record, its new copy the one the lookup reads.
  AttachLayout(1);
  const std::string bare = EntryText("a1ffffff", "Bare / Disc", {"z"});
  WriteFile(Db() + Native("/jazz/a0toaf"), other + mine + bare);
  LookUp();
  DiscRecord.title = "Moved";
  CopyToSlot(DiscRecord.category, "rock");
  EXPECT_EQ(DBSave(), -1);
  EXPECT_TRUE(Logged("An entry after the old one in " + Db() + Native("/jazz/a0toaf") +
                     " has no \"#FILENAME=\" line: the old one stays"));
  EXPECT_EQ(SaveLog().back(), "Entry stored in rock, but its old copy in jazz is still there");
  EXPECT_EQ(LastOutcome.word, OutcomeWord::Failed);
  EXPECT_EQ(ReadFile(Db() + Native("/jazz/a0toaf")), other + mine + bare);
  LookUp();
  EXPECT_STREQ(DiscRecord.category, "rock");
  EXPECT_EQ(Value(DiscRecord.artist), "Mine / Disc / Moved");
  StageDisc("a1ffffff", 1);
  ASSERT_EQ(QueryLocalDatabase(), 1);
  EXPECT_EQ(Value(DiscRecord.artist), "Bare / Disc");
}

TEST_F(MoveTest, OnlyAnEntryReadFromThisDatabaseMoves) {
  // The entry was read from another database (Path or Type changed in the
  // options since): its copies here are other entries, which stay.
  const std::string inJazz = RangeEntry("a1b2c3d4", "Mine / Disc", {"m", "n"}) + other;
  // Another Path, whose jazz holds the same bytes.
  AttachLayout(1);
  const std::string second = dir.path() + Native("/second");
  WriteFile(Db() + Native("/jazz/a0toaf"), inJazz);
  WriteFile(second + Native("/jazz/a0toaf"), inJazz);
  LookUp();
  CopyToSlot(DriverSettings.Path, second + Native("/"));
  CopyToSlot(DiscRecord.category, "rock");
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(ReadFile(second + Native("/jazz/a0toaf")), inJazz);
  EXPECT_EQ(ReadFile(Db() + Native("/jazz/a0toaf")), inJazz);
  EXPECT_TRUE(FileExists(second + Native("/rock/a1TOa1")));
  EXPECT_FALSE(FileExists(second + Native("/.vantrel-moves")));
  EXPECT_EQ(LastOutcome.word, OutcomeWord::Saved);
  EXPECT_EQ(LastOutcome.reason.find("moved"), std::string::npos) << LastOutcome.reason;
  DetachDriver();
  // The same Path, another layout.
  fs::remove_all(Db());
  AttachLayout(2);
  const std::string unix = EntryText("a1b2c3d4", "Mine / Disc", {"m", "n"});
  WriteFile(Db() + Native("/jazz/a1b2c3d4"), unix);
  LookUp();
  DriverSettings.Type = 1;
  CopyToSlot(DiscRecord.category, "rock");
  EXPECT_EQ(DBSave(), 0);
  EXPECT_EQ(ReadFile(Db() + Native("/jazz/a1b2c3d4")), unix);
  EXPECT_TRUE(FileExists(Db() + Native("/rock/a1TOa1")));
  EXPECT_FALSE(FileExists(Db() + Native("/.vantrel-moves")));
}

TEST_F(MoveTest, AMoveWhoseOldCopyHasGoneSinceTheLookupIsRefused) {
  // Another program took the entry out (or changed it) after the lookup:
  // the move stores nothing, as a save in place would not.
  struct Case {
    const char* name;
    int type;
    std::function<void(const std::string& jazz)> meanwhile;
  } cases[] = {
      {"the old category removed", 1, [](const std::string& jazz) { fs::remove_all(jazz); }},
      {"the old category removed, Unix layout", 2, [](const std::string& jazz) { fs::remove_all(jazz); }},
      {"the entry taken out of its range file", 1,
       [this](const std::string& jazz) { WriteFile(jazz + Native("/a0toaf"), other); }},
      {"the disc's file removed", 2, [](const std::string& jazz) { fs::remove(jazz + Native("/a1b2c3d4")); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(Db());
    AttachLayout(c.type);
    const std::string jazz = Db() + Native("/jazz");
    if (c.type == 1)
      WriteFile(jazz + Native("/a0toaf"), mine + other);
    else
      WriteFile(jazz + Native("/a1b2c3d4"), EntryText("a1b2c3d4", "Mine / Disc", {"m", "n"}));
    LookUp();
    CopyToSlot(DiscRecord.category, "rock");
    c.meanwhile(jazz);
    ForgetLog();
    EXPECT_EQ(DBSave(), -1) << c.name;
    EXPECT_EQ(SaveLog().back(),
              "Entry not saved: the entry was changed by another program since it was read: look the disc up again to "
              "edit it as it is now")
        << c.name;
    EXPECT_EQ(LastOutcome.word, OutcomeWord::NotSaved) << c.name;
    EXPECT_FALSE(FileExists(Db() + Native("/rock"))) << c.name;
    EXPECT_FALSE(FileExists(Db() + Native("/.vantrel-moves"))) << c.name;
    DetachDriver();
  }
}

TEST_F(MoveTest, AnOldCopyAnotherProgramChangesWhileTheEntryMovesIsKeptAndTold) {
  // The old copy was what the lookup read when the move began; another
  // program changes it just as the new copy is renamed into place. Its entry
  // stays, and the save says saved only where the next lookup reads the new
  // copy: where the old category comes first in the table, it says failed.
  struct Case {
    const char* name;
    int type;
    const char* from;
    const char* to;
    bool saved;  // to comes before from in the table
  } cases[] = {
      {"jazz to rock", 1, "jazz", "rock", false},
      {"jazz to rock, Unix layout", 2, "jazz", "rock", false},
      {"rock to jazz", 1, "rock", "jazz", true},
      {"rock to jazz, Unix layout", 2, "rock", "jazz", true},
  };
  for (const Case& c : cases) {
    fs::remove_all(Db());
    AttachLayout(c.type);
    const std::string old = Db() + Native("/" + std::string(c.from) + (c.type == 1 ? "/a0toaf" : "/a1b2c3d4"));
    const std::string theirs = c.type == 1 ? RangeEntry("a1b2c3d4", "Theirs / Disc", {"t", "u"}) + other
                                           : EntryText("a1b2c3d4", "Theirs / Disc", {"t", "u"});
    WriteFile(old, c.type == 1 ? mine + other : EntryText("a1b2c3d4", "Mine / Disc", {"m", "n"}));
    LookUp();
    DiscRecord.title = "Edited";
    CopyToSlot(DiscRecord.category, c.to);
    BeforeFileOp(FileOp::Rename, 1, [&] { WriteFile(old, theirs); }, Native("/" + std::string(c.to) + "/").c_str());
    const int result = DBSave();
    ClearFileFaults();
    EXPECT_EQ(ReadFile(old), theirs) << c.name;
    EXPECT_FALSE(FileExists(Db() + Native("/.vantrel-moves"))) << c.name;
    const std::string stored = Db() + Native("/" + std::string(c.to) + (c.type == 1 ? "/a1TOa1" : "/a1b2c3d4"));
    ASSERT_TRUE(FileExists(stored)) << c.name;
    ASSERT_EQ(LastOutcome.files.size(), 1u) << c.name;
    EXPECT_EQ(LastOutcome.files[0].path, stored) << c.name;
    if (c.saved) {
      EXPECT_EQ(result, 0) << c.name;
      EXPECT_EQ(LastOutcome.word, OutcomeWord::Saved) << c.name;
      EXPECT_EQ(LastOutcome.reason, "in " + stored + ", not taken out of " + c.from +
                                        ": another program changed the copy there meanwhile (a lookup reads " + c.to +
                                        " first)")
          << c.name;
    } else {
      EXPECT_EQ(result, -1) << c.name;
      EXPECT_EQ(LastOutcome.word, OutcomeWord::Failed) << c.name;
      EXPECT_EQ(LastOutcome.reason, std::string("the entry was stored in ") + c.to +
                                        ", but another program changed its old copy in " + c.from +
                                        " while it moved, and that copy stays: a lookup reads " + c.from +
                                        " first and shows that program's entry; look the disc up again to edit it as "
                                        "it is now")
          << c.name;
      // Saved again without a new lookup, it is refused as the change it is.
      EXPECT_EQ(DBSave(), -1) << c.name;
      EXPECT_EQ(LastOutcome.word, OutcomeWord::NotSaved) << c.name;
      EXPECT_EQ(ReadFile(old), theirs) << c.name;
    }
    // What the next lookup shows is what the save said.
    LookUp();
    EXPECT_STREQ(DiscRecord.category, c.saved ? c.to : c.from) << c.name;
    EXPECT_EQ(Value(DiscRecord.artist), c.saved ? "Mine / Disc / Edited" : "Theirs / Disc") << c.name;
    DetachDriver();
  }
}

TEST_F(MoveTest, AMoveOnRecordIsFinishedWhereverItsOldCopyWent) {
  // A move a crash cut short, its new copy stored; its old copy has gone
  // since, one way or another. The next save finishes the move and says it
  // took nothing out.
  struct Case {
    const char* name;
    int type;
    const char* record;  // the line of the record of moves
    std::function<void(const std::string& jazz)> old;
  } cases[] = {
      {"the old category gone", 1, "a1b2c3d4 jazz rock", [](const std::string&) {}},
      {"the old category gone, Unix layout", 2, "a1b2c3d4 jazz rock", [](const std::string&) {}},
      {"no range file for the disc", 1, "a1b2c3d4 jazz rock",
       [](const std::string& jazz) { WriteFile(jazz + Native("/00to0f"), RangeEntry("0a000000", "Other / Disc", {"o"})); }},
      {"a range file without the entry, the record without a digest", 1, "a1b2c3d4 jazz rock",
       [this](const std::string& jazz) { WriteFile(jazz + Native("/a0toaf"), other); }},
      {"a range file that goes after the listing", 1, "a1b2c3d4 jazz rock 90 0123456789abcdef",
       [this](const std::string& jazz) {
         WriteFile(jazz + Native("/a0toaf"), other);
         FailFileOp(FileOp::Open, 1, ENOENT, Native("/jazz/a0toaf").c_str());
       }},
      {"the disc's file gone, the record without a digest", 2, "a1b2c3d4 jazz rock",
       [](const std::string& jazz) { MakeDirs(jazz); }},
      {"the disc's file gone", 2, "a1b2c3d4 jazz rock 90 0123456789abcdef",
       [](const std::string& jazz) { MakeDirs(jazz); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(Db());
    AttachLayout(c.type);
    const std::string moved = Db() + Native(c.type == 1 ? "/rock/a1TOa1" : "/rock/a1b2c3d4");
    WriteFile(moved, c.type == 1 ? RangeEntry("a1b2c3d4", "Moved / Disc", {"m", "n"})
                                 : EntryText("a1b2c3d4", "Moved / Disc", {"m", "n"}));
    WriteFile(Db() + Native("/.vantrel-moves"), std::string(c.record) + "\n");
    LookUp();
    EXPECT_EQ(Value(DiscRecord.artist), "Moved / Disc") << c.name;
    c.old(Db() + Native("/jazz"));
    EXPECT_EQ(DBSave(), c.type == 1 ? 1 : 0) << c.name;  // replaced in its range file, or its own file written
    ClearFileFaults();
    EXPECT_FALSE(FileExists(Db() + Native("/.vantrel-moves"))) << c.name;
    EXPECT_EQ(LastOutcome.word, OutcomeWord::Saved) << c.name;
    EXPECT_EQ(LastOutcome.reason, "in " + moved) << c.name;
    ASSERT_EQ(LastOutcome.files.size(), 1u) << c.name;
    EXPECT_EQ(LastOutcome.files[0].path, moved) << c.name;
    if (c.type == 1 && FileExists(Db() + Native("/jazz/a0toaf"))) {
      EXPECT_EQ(ReadFile(Db() + Native("/jazz/a0toaf")), other) << c.name;
    }
    LookUp();
    EXPECT_STREQ(DiscRecord.category, "rock") << c.name;
    DetachDriver();
  }
}

TEST_F(MoveTest, AnOldCategoryThatCannotBeListedOrChangedStopsTheSave) {
  StageMoveToRock();
  // It could hide the old copy: nothing is stored.
  FailFileOpsFrom(FileOp::List, 1, 0, Native("/jazz").c_str());
  EXPECT_EQ(DBSave(), -1);
  ClearFileFaults();
  EXPECT_EQ(SaveLog().back(), "Failed to list " + Db() + Native("/jazz/") + ": " +
                                  platform::FileErrorText(platform::sys::kDiskFullError));
  EXPECT_FALSE(FileExists(Db() + Native("/rock")));
  // A source that may not be changed: nothing is written at all.
  chmod((Db() + Native("/jazz/a0toaf")).c_str(), 0444);
  EXPECT_EQ(DBSave(), -1);
  EXPECT_EQ(SaveLog().back(), "Entry not moved from jazz");
  EXPECT_FALSE(FileExists(Db() + Native("/rock")));
  EXPECT_EQ(ReadFile(Db() + Native("/jazz/a0toaf")), mine + other);
  EXPECT_FALSE(FileExists(Db() + Native("/.vantrel-moves")));
}

}  // namespace
}  // namespace vcddb::test
