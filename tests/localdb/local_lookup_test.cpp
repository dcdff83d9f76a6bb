// The local lookup in both layouts: which file is read, in which order, and
// what is logged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "driver/lookup.h"
#include "localdb/block_reader.h"
#include "localdb/local_lookup.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

// Runs the local lookup on small databases built in a temporary directory. A case attaches the
// driver with a layout type, stages the disc to look for, writes entry files and queries; the
// result is then read from the return value, the shared DiscRecord and the log. Type 2 keeps one
// file per disc ID in a category directory, while type 1 keeps files named for a range of IDs,
// each holding several entries. Found picks out of the log which range files were tried, in order.
class LocalLookupTest : public LocalDbTest {
 protected:
  std::vector<std::string> Found() const {
    std::vector<std::string> found;
    for (const std::string& m : LogMessages())
      if (m.rfind("Found file ", 0) == 0 || m == "Failed to open file!") found.push_back(m);
    return found;
  }
};

// The rock file is written first, yet jazz wins, so the category order decides and not the age of
// the files. The query leaves DTITLE unsplit in artist.
TEST_F(LocalLookupTest, UnixLayoutTakesTheFirstCategoryInTableOrder) {
  AttachLayout(2);
  StageDisc("0d012c02", 2);
  WriteFile(Db() + "/rock/0d012c02", EntryText("0d012c02", "Rock / Version", {"r1", "r2"}));
  WriteFile(Db() + "/jazz/0d012c02", EntryText("0d012c02", "Jazz / Version", {"j1", "j2"}));
  EXPECT_EQ(QueryLocalDatabase(), 1);
  EXPECT_STREQ(DiscRecord.category, "jazz");
  EXPECT_EQ(Value(DiscRecord.artist), "Jazz / Version");
  EXPECT_EQ(Title(1), "j2");

  // A file that does not hold the disc is passed over; the next category is asked.
  ResetRecord();
  WriteFile(Db() + "/jazz/0d012c02", EntryText("12345678", "Wrong / Disc", {"w"}));
  EXPECT_EQ(QueryLocalDatabase(), 1);
  EXPECT_STREQ(DiscRecord.category, "rock");
}

// An ID of all zeros is searched for like any other, and an entry without tracks still counts as
// found.
TEST_F(LocalLookupTest, UnixLayoutMissAndZeroDiscId) {
  AttachLayout(2);
  StageDisc("00000000", 0);
  EXPECT_EQ(QueryLocalDatabase(), 0);
  EXPECT_EQ(LogFrom("Query local"), std::vector<std::string>{"Query local"});
  WriteFile(Db() + "/data/00000000", EntryText("00000000", "No / Tracks", {}));
  EXPECT_EQ(QueryLocalDatabase(), 1);
  EXPECT_STREQ(DiscRecord.category, "data");
}

TEST_F(LocalLookupTest, WindowsLayoutRangeFileNames) {
  struct Case {
    const char* name;
    bool read;
    const char* disc = "a1b2c3d4";
  } cases[] = {
      {"a0toaf", true},  {"A0TOAF", true},  {"a1xxb0", true},  {"a1toa1", true},   {"00toff", true},
      {"a2toaf", false}, {"a0to9f", false}, {"a0toa", false},  {"a0toaf0", false}, {"zztoff", false},
      {"a0tozz", false}, {"a0to-f", false}, {"ato  b", false}, {"a-toaf", true},  // "a-" reads as a
      // A bound whose second character is no digit is its first digit alone:
      // "a-" is 0a, for the discs whose ID begins 0a.
      {"a-toa-", true, "0ab2c3d4"}, {"a-toa-", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string db = dir.path() + "/db" + std::to_string(++n);
    Attach({"Path=" + db, "Type=1", "LOGFILE=0"});
    StageDisc(c.disc, 1);
    WriteFile(db + "/rock/" + c.name, RangeEntry(c.disc, "A / B", {"t"}, "\r\n"));
    EXPECT_EQ(QueryLocalDatabase(), c.read ? 1 : 0) << c.name << " " << c.disc;
    EXPECT_EQ(Title(0), c.read ? "t" : "<absent>") << c.name << " " << c.disc;
    DetachDriver();
  }
}

TEST_F(LocalLookupTest, WindowsLayoutReadsOneRangeFilePerCategory) {
  AttachLayout(1);
  StageDisc("a1b2c3d4", 1);
  // Both rock files cover a1 and neither holds the disc: only the first listed is read.
  WriteFile(Db() + "/rock/a0toa5", RangeEntry("a0000000", "Other / One", {"x"}));
  WriteFile(Db() + "/rock/a1toa1", RangeEntry("a1000000", "Other / Two", {"y"}));
  MakeDirs(Db() + "/rock/a0tobf");  // a directory with a range name is no range file
  // The wanted entry comes second, so the reader has to pass over one that is in range but has
  // another ID.
  WriteFile(Db() + "/soundtra/a0tobf", RangeEntry("a1000000", "Other / Three", {"z"}) +
                                           RangeEntry("a1b2c3d4", "Film / Score", {"Main Theme"}));
  EXPECT_EQ(QueryLocalDatabase(), 1);
  EXPECT_STREQ(DiscRecord.category, "soundtrack");
  EXPECT_EQ(Title(0), "Main Theme");
  std::vector<std::string> found = Found();
  ASSERT_EQ(found.size(), 2u);
  // The order of a directory listing is not fixed, so either rock file may come first. The count
  // of two above shows that the other was not tried.
  EXPECT_TRUE(found[0] == "Found file " + Db() + "/rock/a0toa5" || found[0] == "Found file " + Db() + "/rock/a1toa1")
      << found[0];
  EXPECT_EQ(found[1], "Found file " + Db() + "/soundtra/a0tobf");
}

// Directory names are cut to eight characters, but the record gets the full category name. The
// search ends at the first hit: no directory after classica is scanned.
TEST_F(LocalLookupTest, WindowsLayoutLogAndShortDirectoryNames) {
  AttachLayout(1);
  StageDisc("5c0b3b08", 1);
  WriteFile(Db() + "/classica/50to5f", RangeEntry("5c0b3b08", "Composer / Work", {"I"}));
  EXPECT_EQ(QueryLocalDatabase(), 1);
  EXPECT_STREQ(DiscRecord.category, "classical");
  EXPECT_EQ(LogFrom("Query local"),
            (std::vector<std::string>{"Query local", "Scanning " + Db() + "/blues/*.*",
                                      "Scanning " + Db() + "/classica/*.*", "Found file " + Db() + "/classica/50to5f",
                                      "Found new entry in file", "Found new discid: 5c0b3b08"}));
}

TEST_F(LocalLookupTest, WindowsLayoutFileThatDoesNotOpen) {
  AttachLayout(1);
  StageDisc("a1b2c3d4", 1);
  MakeDirs(Db() + "/blues");
  // A link to a missing target is listed in the directory but cannot be opened. The lookup logs
  // the failure and goes on to the next category.
  ASSERT_EQ(symlink("nowhere", (Db() + "/blues/a0toaf").c_str()), 0);
  WriteFile(Db() + "/folk/00toff", RangeEntry("a1b2c3d4", "Folk / Songs", {"f"}));
  EXPECT_EQ(QueryLocalDatabase(), 1);
  EXPECT_STREQ(DiscRecord.category, "folk");
  EXPECT_EQ(Found(), (std::vector<std::string>{"Found file " + Db() + "/blues/a0toaf", "Failed to open file!",
                                               "Found file " + Db() + "/folk/00toff"}));
}

TEST_F(LocalLookupTest, WhatIsNotARegularFileIsSkippedWithALogLine) {
  // Each would hold the player's thread for ever, or give endless zeros.
  struct Case {
    const char* name;
    void (*make)(const std::string& path);
  } cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
      {"a link to /dev/zero", [](const std::string& path) { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
      {"a link to a FIFO",
       [](const std::string& path) {
         ASSERT_EQ(mkfifo((path + ".fifo").c_str(), 0644), 0);
         ASSERT_EQ(symlink((path + ".fifo").c_str(), path.c_str()), 0);
       }},
      // (The Windows layout takes no directory for a range file at all.)
      {"a directory", [](const std::string& path) { MakeDirs(path); }},
  };
  for (int type : {1, 2}) {
    for (const Case& c : cases) {
      if (type == 1 && std::string(c.name) == "a directory") continue;
      const std::string where = std::string(c.name) + ", layout " + std::to_string(type);
      std::filesystem::remove_all(Db());
      AttachLayout(type);
      StageDisc("a1b2c3d4", 1);
      const std::string blocked = Db() + (type == 1 ? "/blues/a0toaf" : "/blues/a1b2c3d4");
      MakeDirs(Db() + "/blues");
      c.make(blocked);
      WriteFile(Db() + (type == 1 ? "/folk/00toff" : "/folk/a1b2c3d4"),
                type == 1 ? RangeEntry("a1b2c3d4", "Folk / Songs", {"f"}) : EntryText("a1b2c3d4", "Folk / Songs", {"f"}));
      EXPECT_EQ(QueryLocalDatabase(), 1) << where;
      EXPECT_STREQ(DiscRecord.category, "folk") << where;
      const std::vector<std::string> log = LogMessages();
      EXPECT_NE(std::find(log.begin(), log.end(),
                          "Skipped " + blocked + ": Not a regular file (a link, a FIFO, a device or a directory)"),
                log.end())
          << where;
      DetachDriver();
      std::remove(dir.LogPath().c_str());
    }
  }
}

TEST_F(LocalLookupTest, OtherTypesSearchNothing) {
  for (int type : {0, 3, -1}) {
    AttachLayout(type);
    StageDisc("0d012c02", 1);
    WriteFile(Db() + "/rock/0d012c02", EntryText("0d012c02", "A / B", {"t"}));
    EXPECT_EQ(QueryLocalDatabase(), 0) << type;
    EXPECT_EQ(LogFrom("Query local"), std::vector<std::string>{"Query local"}) << type;
    DetachDriver();
    // The next round checks the log too, so it must start without this round's messages.
    std::remove(dir.LogPath().c_str());
  }
}

TEST_F(LocalLookupTest, PathsJoinWithoutDoubledSeparators) {
  Attach({"Path=/db"});
  EXPECT_EQ(DatabasePath("rock", "0d012c02"), "/db/rock/0d012c02");
  // An empty category adds no separator of its own.
  EXPECT_EQ(DatabasePath("", "0d012c02"), "/db/0d012c02");
  EXPECT_EQ(RangeDirectoryName("soundtrack"), "soundtra");
  EXPECT_EQ(RangeDirectoryName("rock"), "rock");
}

TEST_F(LocalLookupTest, WithTheLogOnEveryEntryPassedIsLoggedThroughTheLogOpenedOnce) {
  using platform::testing::CountedFileOps;
  using platform::testing::FailFileOp;
  using platform::testing::FileOp;
  AttachLayout(1, 1);
  StageDisc("0d012c02", 2);
  std::string range;
  std::vector<std::string> expected;
  // These 400 IDs all share the first byte 0d with the wanted disc, which is added last, so the
  // lookup must read through every entry and log two messages for each.
  for (int i = 0; i < 400; ++i) {
    const std::string id = "0d" + std::to_string(100000 + i);
    range += RangeEntry(id, "Other / Disc", {"a", "b"}, "\r\n");
    expected.insert(expected.end(), {"Found new entry in file", "Found new discid: " + id});
  }
  range += RangeEntry("0d012c02", "Wanted / Disc", {"a", "b"}, "\r\n");
  expected.insert(expected.end(), {"Found new entry in file", "Found new discid: 0d012c02"});
  WriteFile(Db() + "/blues/00toff", range);
  std::remove(dir.LogPath().c_str());
  FailFileOp(FileOp::Open, INT_MAX, 0, "V_CDDB.LOG");  // counts the log's opens
  EXPECT_EQ(LookupDisc(true), 1);
  // One open for more than 800 messages means the log stays open for the whole lookup.
  EXPECT_EQ(CountedFileOps(FileOp::Open), 1);
  std::vector<std::string> read;
  for (const std::string& m : LogMessages())
    if (m.rfind("Found new", 0) == 0) read.push_back(m);
  EXPECT_EQ(read, expected);
}

TEST_F(LocalLookupTest, AKilledLookupLeavesEveryLineItWroteInItsOrder) {
  // A lookup with the log on over 16,000 entries, killed at several points
  // while it writes: the log it leaves holds every line up to the last one
  // written, in order, as the lookup run to its end writes them. Only the
  // line being written when the process died may be cut (the system copies
  // a write into the file a page at a time, and a kill can fall between two
  // pages): the lines before it are never touched.
  AttachLayout(1, 1);
  StageDisc("0d012c02", 2);
  std::string range;
  std::vector<std::size_t> ends;  // where each entry ends in the file
  for (int i = 0; i < 16000; ++i) {
    range += RangeEntry("0d" + std::to_string(100000 + i), "Other / Disc", {"a", "b"}, "\r\n");
    ends.push_back(range.size());
  }
  range += RangeEntry("0d012c02", "Wanted / Disc", {"a", "b"}, "\r\n");
  WriteFile(Db() + "/blues/00toff", range);
  std::remove(dir.LogPath().c_str());
  ASSERT_EQ(LookupDisc(true), 1);
  const std::string whole = ReadFile(dir.LogPath());
  std::vector<std::string> lines;  // without their stamps
  for (std::size_t at = 0; at < whole.size();) {
    const std::size_t end = whole.find('\n', at) + 1;
    lines.push_back(whole.substr(at + 6, end - at - 6));
    at = end;
  }
  ASSERT_GT(lines.size(), 32000u);

  for (std::size_t killAt : {whole.size() / 1000, whole.size() / 5, whole.size() / 2, whole.size() - 100}) {
    std::remove(dir.LogPath().c_str());
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) LookupDisc(true);
    }
    // Killed once the log holds that many bytes: wherever the lookup then stands.
    std::error_code error;
    while (std::filesystem::file_size(dir.LogPath(), error) < killAt || error) usleep(20);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string log = ReadFile(dir.LogPath());
    std::size_t n = 0;
    for (std::size_t at = 0; at < log.size(); ++n) {
      std::size_t end = log.find('\n', at);
      const bool cut = end == std::string::npos;
      end = cut ? log.size() : end + 1;
      const std::string line = log.substr(at, end - at);
      const std::string& expected = lines[n % lines.size()];  // the child's lookups go on after the first
      if (cut) {
        // The last line, cut: what it holds is the start of its own text.
        EXPECT_EQ(line.substr(0, std::min<std::size_t>(6, line.size())).find_first_not_of("0123456789"),
                  std::string::npos) << line;
        if (line.size() > 6) {
          EXPECT_EQ(expected.compare(0, line.size() - 6, line, 6), 0) << line;
        }
        break;
      }
      ASSERT_EQ(line.find_first_not_of("0123456789"), 6u) << line;
      ASSERT_EQ(line.substr(6), expected) << "line " << n << ", killed at " << killAt << " bytes";
      at = end;
    }
    EXPECT_GE(log.size(), killAt);
  }

  // Ended at the nth read of the database, as a crash there ends it: the
  // lines of every entry read before are in the log, not waiting to be
  // written. Each read after the first brings half a block at least, and the
  // reading stands at most a block behind.
  for (int nth : {3, 8, 14}) {
    std::remove(dir.LogPath().c_str());
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::testing::ExitAtFileOp(platform::testing::FileOp::Read, nth, 42, "00toff");
      LookupDisc(true);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << nth;
    const std::string log = ReadFile(dir.LogPath());
    const std::size_t read = (static_cast<std::size_t>(nth) - 1) * BlockReader::kBlockSize / 2;
    const std::size_t before = static_cast<std::size_t>(
        std::upper_bound(ends.begin(), ends.end(), read - std::min(read, BlockReader::kBlockSize)) - ends.begin());
    std::size_t entries = 0;
    std::size_t n = 0;
    for (std::size_t at = 0; at < log.size(); ++n) {
      const std::size_t end = log.find('\n', at) + 1;
      ASSERT_NE(end, 0u) << "a line cut at the " << nth << "th read";
      ASSERT_EQ(log.substr(at + 6, end - at - 6), lines[n]) << "line " << n << ", the " << nth << "th read";
      if (lines[n] == ": Found new entry in file\n") ++entries;
      at = end;
    }
    EXPECT_GE(entries, before) << nth;
  }
}

}  // namespace
}  // namespace vcddb::test
