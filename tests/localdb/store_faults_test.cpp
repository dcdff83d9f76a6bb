// DBSave when the system fails it: every file operation of a save failed in
// turn and the process killed at each, a second writer, and the steps that
// keep other discs' entries. Whatever happens, the database file is its old
// self or the new one byte for byte, a failure is reported as one with its
// reason, and no temporary file outlives the next save.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "driver/lookup.h"
#include "driver/vcddb.h"
#include "localdb/local_lookup.h"
#include "platform/files.h"
#include "platform/clock.h"
#include "platform/testing/doubles.h"
#include "platform/testing/seams.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

namespace fs = std::filesystem;
using platform::testing::ClearFileFaults;
using platform::testing::CountedFileOps;
using platform::testing::ExitAtFileOp;
using platform::testing::FailFileOp;
using platform::testing::FileOp;

constexpr const char* kAbsent = "<no file>";

struct Scenario {
  const char* name;
  int type;
  std::string file;    // under Db()
  std::string before;  // kAbsent: no file yet
  int success;         // the result of a save that nothing stops
  std::string after;   // the file after it
};

class StoreFaultsTest : public StoreTest {
 protected:
  std::vector<Scenario> Scenarios() const {
    // Large enough that a copy takes several blocks of the reader and writes.
    const std::string other = RangeEntry("a1000000", "Keep / Me", {std::string(300000, 'k')}, "\r\n");
    const std::string old = RangeEntry("a1b2c3d4", "Old / One", {"o", "p"}, "\r\n");
    const std::string last = RangeEntry("a1ffffff", "Keep / Too", {"t"}, "\r\n");
    return {
        {"entry replaced", 1, "/rock/a0toaf", other + old + last, 1, other + NewEntry("\r\n") + last},
        {"entry added", 1, "/rock/a0toaf", other + last, 0, other + last + NewEntry("\r\n")},
        {"new range file", 1, "/rock/a1TOa1", kAbsent, 0, NewEntry()},
        {"unix layout", 2, "/rock/a1b2c3d4", EntryText("a1b2c3d4", "Old / One", {"o", "p"}), 0,
         NewEntry("\n", "a1b2c3d4", false)},
    };
  }

  void Prepare(const Scenario& s) {
    DetachDriver();
    fs::remove_all(Db());
    MakeDirs(Db() + "/rock");
    if (s.before != kAbsent) WriteFile(Db() + s.file, s.before);
    ForgetLog();
    AttachLayout(s.type);
    StageEdit();
  }

  std::string Content(const Scenario& s) const {
    const std::string path = Db() + s.file;
    return FileExists(path) ? ReadFile(path) : kAbsent;
  }

  // How many operations of kind op a save that nothing stops makes on the
  // database's files.
  int CountOps(const Scenario& s, FileOp op) {
    Prepare(s);
    FailFileOp(op, INT_MAX, 0, "/cddb/");
    EXPECT_EQ(DBSave(), s.success) << s.name;
    int count = CountedFileOps(op);
    ClearFileFaults();
    return count;
  }

  // DBSave in a child process that ends at the nth operation of kind op on
  // the database's files, the operation not done, as in a crash; its lock
  // goes with it.
  void SaveKilledAt(FileOp op, int n, const std::string& where) {
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ExitAtFileOp(op, n, 42, "/cddb/");
      DBSave();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << where;
    EXPECT_EQ(WEXITSTATUS(status), 42) << where;
  }

  // The next save makes the file new, whatever the last one left, and leaves
  // no temporary file.
  void ExpectTheNextSaveTidies(const Scenario& s, const std::string& where) {
    ForgetLog();
    int result = DBSave();
    EXPECT_TRUE(result == s.success || result == 1) << where << ": " << result;
    EXPECT_EQ(Content(s), s.after) << where;
    EXPECT_TRUE(Temps(Db() + "/rock").empty()) << where;
  }
};

const FileOp kOps[] = {FileOp::Open,  FileOp::Read,   FileOp::Write,         FileOp::Flush, FileOp::Sync,
                       FileOp::Close, FileOp::Rename, FileOp::Remove,        FileOp::List,  FileOp::Lock,
                       FileOp::Examine, FileOp::MakeDirectory};

TEST_F(StoreFaultsTest, EveryFailingOperationLeavesTheOldFileOrTheNew) {
  for (const Scenario& s : Scenarios()) {
    for (FileOp op : kOps) {
      const int count = CountOps(s, op);
      for (int n = 1; n <= count; ++n) {
        const std::string where = std::string(s.name) + ", operation " + std::to_string(static_cast<int>(op)) +
                                  " #" + std::to_string(n);
        Prepare(s);
        FailFileOp(op, n, 0, "/cddb/");  // each fails as a full disk does
        const int result = DBSave();
        ClearFileFaults();
        const std::string content = Content(s);
        // The outcome says what the file holds now: not saved with the old
        // file, failed with the new one not yet safe, saved with the new one.
        const std::string reason = LastOutcome.reason;
        if (result == -1) {
          EXPECT_TRUE(content == s.before || content == s.after) << where << ":\n" << content.substr(0, 400);
          EXPECT_TRUE(Logged("No space left on device")) << where << ": " << SaveLog().back();
          EXPECT_EQ(LastOutcome.word, content == s.before ? OutcomeWord::NotSaved : OutcomeWord::Failed)
              << where << ": " << reason;
          EXPECT_NE(reason.find("No space left on device"), std::string::npos) << where << ": " << reason;
        } else {
          // Only a step whose failure costs nothing may fail unreported.
          EXPECT_EQ(result, s.success) << where;
          EXPECT_EQ(content, s.after) << where;
          EXPECT_EQ(LastOutcome.word, OutcomeWord::Saved) << where << ": " << reason;
          ASSERT_EQ(LastOutcome.files.size(), 1u) << where;
          EXPECT_EQ(LastOutcome.files[0].path, Db() + s.file) << where;
        }
        ExpectTheNextSaveTidies(s, where);
      }
    }
  }
}

TEST_F(StoreFaultsTest, AKilledSaveLeavesTheOldFileOrTheNew) {
  for (const Scenario& s : Scenarios()) {
    for (FileOp op : {FileOp::Write, FileOp::Sync, FileOp::Rename, FileOp::Close, FileOp::Open, FileOp::Remove}) {
      const int count = CountOps(s, op);
      for (int n = 1; n <= count; ++n) {
        const std::string where = std::string(s.name) + ", killed at operation " +
                                  std::to_string(static_cast<int>(op)) + " #" + std::to_string(n);
        Prepare(s);
        SaveKilledAt(op, n, where);
        const std::string content = Content(s);
        EXPECT_TRUE(content == s.before || content == s.after) << where << ":\n" << content.substr(0, 400);
        ExpectTheNextSaveTidies(s, where);
      }
    }
  }
}

TEST_F(StoreFaultsTest, TheContentIsOnTheDiskBeforeTheNameAndTheNameAfter) {
  const Scenario s = Scenarios()[0];
  // The sync of the temporary file comes before the rename: when it fails,
  // the range file has not been touched.
  Prepare(s);
  FailFileOp(FileOp::Sync, 1, 0, "/rock/.vantrel-new");
  EXPECT_EQ(DBSave(), -1);
  EXPECT_EQ(Content(s), s.before);
  EXPECT_EQ(SaveLog().back().rfind("Failed to write temporary file! (" + Db() + "/rock/.vantrel-", 0), 0u);
  EXPECT_TRUE(Temps(Db() + "/rock").empty());
  // The sync of the directory comes after it: the new file is in place, but
  // until the directory is on the disk too, the save has not succeeded.
  Prepare(s);
  FailFileOp(FileOp::Sync, 2, 0, "/cddb/rock/");  // the first is the temporary file's
  EXPECT_EQ(DBSave(), -1);
  EXPECT_EQ(Content(s), s.after);
  EXPECT_EQ(SaveLog().back(), "Failed to sync " + Db() + "/rock/: No space left on device; " + Db() +
                                  "/rock/a0toaf may not survive a power cut");
}

// What a power cut leaves: each step a later one counts on is synced to the
// disk before that step is taken. A directory made for the save is synced in
// its parent before a file is renamed into it; a move's record is on the disk
// before the new copy is stored, and the old copy's removal before the
// record goes.
TEST_F(StoreFaultsTest, EachStepIsOnTheDiskBeforeTheNextCountsOnIt) {
  using platform::testing::FileOpSeen;
  using platform::testing::FileOpsSeen;
  using platform::testing::RecordFileOps;
  struct Step {
    FileOp op;
    std::string path;  // under Db()
  };
  struct Case {
    const char* name;
    int type;
    const char* read;  // the file the disc's entry is read from, under Db(); nullptr: none
    std::vector<Step> order;
  } cases[] = {
      {"a new category, Windows layout", 1, nullptr,
       {{FileOp::MakeDirectory, "/rock/"}, {FileOp::Sync, "/"}, {FileOp::Rename, "/rock/a1TOa1"}, {FileOp::Sync, "/rock/"}}},
      {"a new category, Unix layout", 2, nullptr,
       {{FileOp::MakeDirectory, "/rock/"}, {FileOp::Sync, "/"}, {FileOp::Rename, "/rock/a1b2c3d4"},
        {FileOp::Sync, "/rock/"}}},
      {"a move, Unix layout", 2, "/jazz/a1b2c3d4",
       {{FileOp::Rename, "/.vantrel-moves"}, {FileOp::Sync, "/"}, {FileOp::Rename, "/rock/a1b2c3d4"},
        {FileOp::Sync, "/rock/"}, {FileOp::Remove, "/jazz/a1b2c3d4"}, {FileOp::Sync, "/jazz/"},
        {FileOp::Remove, "/.vantrel-moves"}}},
      {"a move, Windows layout", 1, "/jazz/a0toaf",
       {{FileOp::Rename, "/.vantrel-moves"}, {FileOp::Sync, "/"}, {FileOp::Rename, "/rock/a1TOa1"},
        {FileOp::Sync, "/rock/"}, {FileOp::Rename, "/jazz/a0toaf"}, {FileOp::Sync, "/jazz/"},
        {FileOp::Remove, "/.vantrel-moves"}}},
  };
  for (const Case& c : cases) {
    DetachDriver();
    fs::remove_all(Db());
    MakeDirs(Db());
    if (c.read != nullptr)
      WriteFile(Db() + c.read, c.type == 1 ? RangeEntry("a1000000", "Other / Disc", {"x"}) +
                                                 RangeEntry("a1b2c3d4", "Old / One", {"o", "p"})
                                           : EntryText("a1b2c3d4", "Old / One", {"o", "p"}));
    AttachLayout(c.type);
    StageEdit();
    if (c.read != nullptr) {
      ASSERT_EQ(QueryLocalDatabase(), 1) << c.name;
      SplitDiscTitle();
      CopyToSlot(DiscRecord.category, "rock");
    }
    RecordFileOps();
    EXPECT_EQ(DBSave(), 0) << c.name;
    const std::vector<FileOpSeen> seen = FileOpsSeen();
    ClearFileFaults();
    std::size_t at = 0;
    std::string where;
    for (const Step& step : c.order) {
      const std::string path = Db() + step.path;
      where += " " + std::to_string(static_cast<int>(step.op)) + " " + step.path;
      while (at < seen.size() && !(seen[at].op == step.op && seen[at].path == path)) ++at;
      ASSERT_LT(at, seen.size()) << c.name << ": not in this order:" << where;
      ++at;
    }
  }
}

TEST_F(StoreFaultsTest, TheStepsThatKeepOtherDiscsEntries) {
  const Scenario s = Scenarios()[0];
  const std::string range = Db() + s.file;
  struct Case {
    const char* name;
    FileOp op;
    int nth;
    int error;
    const char* pathPart;
    int result;
    const char* logged;  // the start of the last log line
  } cases[] = {
      // Each of the two reads of the range file: an error must never leave the
      // new entry alone in place of the file.
      {"first reading fails", FileOp::Read, 1, EIO, "/rock/a0toaf", -1, "Failed to read "},
      {"second reading fails midway", FileOp::Read, 4, EIO, "/rock/a0toaf", -1, "Failed to read "},
      // The save's one name, which it cleared: another program that took it
      // meanwhile does not hold the lock.
      {"a temporary name that is taken", FileOp::Open, 1, EEXIST, "/rock/.vantrel-new", -1,
       "Failed to open temporary file! ("},
      {"closing the temporary file fails", FileOp::Close, 1, EIO, "/rock/.vantrel-new", -1,
       "Failed to write temporary file! ("},
      {"the rename is refused", FileOp::Rename, 1, EPERM, "/rock/", -1, "CopyFile failed: 1 (Operation not permitted)"},
      {"no temporary file (a read-only directory)", FileOp::Open, 1, EACCES, "/rock/.vantrel-new", -1,
       "Failed to open temporary file! ("},
      {"no lock file (a read-only directory)", FileOp::Lock, 1, EACCES, "/rock/", -1, "Failed to make or lock "},
  };
  for (const Case& c : cases) {
    Prepare(s);
    FailFileOp(c.op, c.nth, c.error, c.pathPart);
    EXPECT_EQ(DBSave(), c.result) << c.name;
    ClearFileFaults();
    EXPECT_EQ(ReadFile(range), c.result == -1 ? s.before : s.after) << c.name;
    EXPECT_EQ(SaveLog().back().rfind(c.logged, 0), 0u) << c.name << ": " << SaveLog().back();
    EXPECT_TRUE(Temps(Db() + "/rock").empty()) << c.name;
  }
  // Reasons carry the system's own words.
  Prepare(s);
  FailFileOp(FileOp::Lock, 1, EACCES, "/rock/");
  DBSave();
  EXPECT_EQ(SaveLog().back(), "Failed to make or lock " + Db() +
                                  "/rock/.vantrel-lock: Permission denied (a save needs a directory it can write)");
}

TEST_F(StoreFaultsTest, ATemporaryFileThatCannotBeDeletedGoesAtTheNextSave) {
  const Scenario s = Scenarios()[0];
  Prepare(s);
  FailFileOp(FileOp::Rename, 1, EPERM, "/rock/");
  // The second removal of the name: the first clears it before the save.
  FailFileOp(FileOp::Remove, 2, EIO, "/rock/.vantrel-new");
  EXPECT_EQ(DBSave(), -1);
  ClearFileFaults();
  EXPECT_EQ(SaveLog().back(), "DeleteFile failed: 5 (Input/output error)");
  const std::vector<std::string> left = Temps(Db() + "/rock");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(Content(s), s.before);
  EXPECT_EQ(DBSave(), 1);
  EXPECT_TRUE(Logged("Removed " + Db() + "/rock/" + left[0] + ", left by a save that did not finish"));
  EXPECT_TRUE(Temps(Db() + "/rock").empty());
  EXPECT_EQ(Content(s), s.after);
}

TEST_F(StoreFaultsTest, ASaveWaitsForAnotherOnlySoLong) {
  const Scenario s = Scenarios()[0];
  Prepare(s);
  // The lock of another save, on a descriptor of its own.
  platform::FileLock held;
  bool timedOut = true;
  ASSERT_TRUE(platform::LockFile(Db() + "/rock/.vantrel-lock", 0, held, timedOut));
  // On the testing clock, which moves only as the wait sleeps: the five
  // seconds promised, tried every millisecond.
  platform::testing::FreezeMonotonic();
  const std::uint32_t start = platform::MonotonicMs();
  const unsigned sleptBefore = platform::testing::Clock().sleptMs;
  EXPECT_EQ(DBSave(), -1);
  EXPECT_EQ(platform::MonotonicMs() - start, 5000u);
  EXPECT_EQ(platform::testing::Clock().sleptMs - sleptBefore, 5000u);
  platform::testing::ResetClock();
  EXPECT_EQ(SaveLog().back(), "Another save holds " + Db() + "/rock/.vantrel-lock; gave up after 5 seconds");
  EXPECT_EQ(Content(s), s.before);
  held.Release();
  EXPECT_EQ(DBSave(), 1);
  EXPECT_EQ(Content(s), s.after);
}

TEST_F(StoreFaultsTest, EightWritersOfOneRangeFileLoseNoEdit) {
  constexpr int kWriters = 8;
  constexpr int kSaves = 50;
  AttachLayout(1);
  const std::string first = RangeEntry("a1000000", "First / Disc", {"f"});
  WriteFile(Db() + "/rock/a0toaf", first);
  auto idOf = [](int writer, int save) {
    char id[16];
    std::snprintf(id, sizeof id, "a1%02x%04x", writer + 1, save);
    return std::string(id);
  };
  std::fflush(nullptr);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failed = 0;
      for (int i = 0; i < kSaves; ++i) {
        StageEdit("rock", idOf(w, i).c_str());
        DiscRecord.title = "Edit " + std::to_string(w) + "." + std::to_string(i);
        if (DBSave() != 0) ++failed;
      }
      _exit(failed > 100 ? 100 : failed);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed";
  }
  int missing = 0;
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kSaves; ++i) {
      StageDisc(idOf(w, i).c_str(), 2);
      if (QueryLocalDatabase() != 1 ||
          Value(DiscRecord.artist) != "New Artist / Edit " + std::to_string(w) + "." + std::to_string(i))
        ++missing;
    }
  }
  EXPECT_EQ(missing, 0);
  StageDisc("a1000000", 1);
  EXPECT_EQ(QueryLocalDatabase(), 1);
  EXPECT_EQ(Files(Db() + "/rock"), std::vector<std::string>{"a0toaf"});
  EXPECT_EQ(ReadFile(Db() + "/rock/a0toaf").rfind(first, 0), 0u);
}

// Another program's save between this one's lookup and its save.
TEST_F(StoreFaultsTest, AnEntryChangedSinceItWasReadIsNotOverwritten) {
  const std::string mine = RangeEntry("a1b2c3d4", "Old / One", {"o", "p"});
  const std::string theirs = RangeEntry("a1b2c3d4", "Their / Edit", {"o", "p"});
  const std::string other = RangeEntry("a1000000", "Other / Disc", {"x"});
  const std::string otherEdited = RangeEntry("a1000000", "Other / Edited", {"x"});
  struct Case {
    const char* name;
    int type;
    std::string before;
    std::string meanwhile;  // what the other program leaves
    bool refused;
  } cases[] = {
      {"the entry edited", 1, other + mine, other + theirs, true},
      {"the entry removed", 1, other + mine, other, true},
      {"another disc of the file edited", 1, other + mine, otherEdited + mine, false},
      {"another disc added", 1, mine, mine + other, false},
      {"the disc's file edited", 2, EntryText("a1b2c3d4", "Old / One", {"o", "p"}),
       EntryText("a1b2c3d4", "Their / Edit", {"o", "p"}), true},
      {"the disc's file removed", 2, EntryText("a1b2c3d4", "Old / One", {"o", "p"}), kAbsent, true},
  };
  for (const Case& c : cases) {
    DetachDriver();
    fs::remove_all(Db());
    const std::string path = Db() + (c.type == 1 ? "/rock/a0toaf" : "/rock/a1b2c3d4");
    WriteFile(path, c.before);
    AttachLayout(c.type);
    StageDisc("a1b2c3d4", 2);
    ASSERT_EQ(QueryLocalDatabase(), 1) << c.name;
    SplitDiscTitle();
    DiscRecord.title = "Mine";
    if (c.meanwhile == kAbsent)
      fs::remove(path);
    else
      WriteFile(path, c.meanwhile);
    ForgetLog();
    if (c.refused) {
      EXPECT_EQ(DBSave(), -1) << c.name;
      EXPECT_EQ(FileExists(path) ? ReadFile(path) : kAbsent, c.meanwhile) << c.name;
      EXPECT_EQ(SaveLog().back(),
                "Entry not saved: the entry was changed by another program since it was read: look the disc up "
                "again to edit it as it is now")
          << c.name;
      EXPECT_EQ(LastOutcome.word, OutcomeWord::NotSaved) << c.name;
      EXPECT_EQ(LastOutcome.reason.rfind("the entry was changed by another program since it was read", 0), 0u)
          << c.name;
    } else {
      EXPECT_EQ(DBSave(), 1) << c.name;
      const std::string now = ReadFile(path);
      EXPECT_NE(now.find("DTITLE=Old / Mine"), std::string::npos) << c.name;
      EXPECT_EQ(now.find("DTITLE=Old / One"), std::string::npos) << c.name;
      EXPECT_NE(now.find(c.meanwhile == mine + other ? "Other / Disc" : "Other / Edited"), std::string::npos) << c.name;
      // Saved again from the same record: what it saved is what it read.
      DiscRecord.title = "Mine Again";
      EXPECT_EQ(DBSave(), 1) << c.name;
      EXPECT_NE(ReadFile(path).find("DTITLE=Old / Mine Again"), std::string::npos) << c.name;
    }
    EXPECT_TRUE(Temps(Db() + "/rock").empty()) << c.name;
  }
}

TEST_F(StoreFaultsTest, EightProgramsEditingOneEntryOverwriteNoneOfEachOthersEdits) {
  constexpr int kWriters = 8;
  AttachLayout(1);
  WriteFile(Db() + "/rock/a0toaf",
            RangeEntry("a1000000", "Other / Disc", {"x"}) + RangeEntry("a1b2c3d4", "Old / One", {"o", "p"}));
  // Each looks the entry up, then all save at once.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  std::fflush(nullptr);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StageDisc("a1b2c3d4", 2);
      if (QueryLocalDatabase() != 1) _exit(99);
      SplitDiscTitle();
      DiscRecord.title = "Edit " + std::to_string(w);
      char byte = 0;
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1) _exit(98);
      _exit(DBSave() + 1);  // 2 replaced, 0 refused
    }
    children.push_back(child);
  }
  for (int w = 0; w < kWriters; ++w) {
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
  }
  const std::string bytes(kWriters, 'g');
  ASSERT_EQ(write(go[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  int saved = -1, savedCount = 0;
  for (int w = 0; w < kWriters; ++w) {
    int status = 0;
    ASSERT_EQ(waitpid(children[static_cast<std::size_t>(w)], &status, 0), children[static_cast<std::size_t>(w)]);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 2 || code == 0) << code;
    if (code == 2) {
      saved = w;
      ++savedCount;
    }
  }
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  // The first to save replaced the entry; every later one found it changed.
  EXPECT_EQ(savedCount, 1);
  StageDisc("a1b2c3d4", 2);
  ASSERT_EQ(QueryLocalDatabase(), 1);
  EXPECT_EQ(Value(DiscRecord.artist), "Old / Edit " + std::to_string(saved));  // as read, before it is split
  StageDisc("a1000000", 1);
  EXPECT_EQ(QueryLocalDatabase(), 1);
}

// A move to another category, the process ended at each of its file
// operations in turn: whatever the point, the next lookup shows either the
// old entry, and then no new copy is stored, or the new one; and the edit
// made again from what that lookup read leaves the one new copy.
TEST_F(StoreFaultsTest, AMoveKilledAtAnyStepShowsTheOldEntryOrTheNew) {
  struct Order {
    int type;
    const char* from;
    const char* to;
  } orders[] = {{1, "jazz", "rock"}, {1, "rock", "jazz"}, {2, "jazz", "rock"}, {2, "rock", "jazz"}};
  const FileOp ops[] = {FileOp::Open, FileOp::Write, FileOp::Sync, FileOp::Close, FileOp::Rename, FileOp::Remove,
                        FileOp::Lock, FileOp::Read};
  for (const Order& o : orders) {
    const std::string fromFile = o.type == 1 ? std::string("/") + o.from + "/a0toaf" : std::string("/") + o.from + "/a1b2c3d4";
    auto prepare = [&] {
      DetachDriver();
      fs::remove_all(Db());
      WriteFile(Db() + fromFile, o.type == 1 ? RangeEntry("a1000000", "Other / Disc", {"x"}) +
                                                   RangeEntry("a1b2c3d4", "Old / One", {"o", "p"})
                                             : EntryText("a1b2c3d4", "Old / One", {"o", "p"}));
      AttachLayout(o.type);
      StageDisc("a1b2c3d4", 2);
      ASSERT_EQ(QueryLocalDatabase(), 1);
      SplitDiscTitle();
      DiscRecord.title = "Moved";
      CopyToSlot(DiscRecord.category, o.to);
    };
    // The copies of the disc's entry in the database, by category.
    auto copies = [&] {
      std::vector<std::string> found;
      for (const char* category : {o.from, o.to}) {
        const std::string path = EntryFileOf(o.type, category, "a1b2c3d4");
        if (path.empty() || !FileExists(path)) continue;
        const std::string text = ReadFile(path);
        if (text.find("DISCID=a1b2c3d4") != std::string::npos) found.push_back(category);
      }
      return found;
    };
    for (FileOp op : ops) {
      prepare();
      FailFileOp(op, INT_MAX, 0, "/cddb/");
      ASSERT_EQ(DBSave(), 0);
      const int count = CountedFileOps(op);
      ClearFileFaults();
      for (int n = 1; n <= count; ++n) {
        const std::string where = std::string(o.from) + " to " + o.to + ", layout " + std::to_string(o.type) +
                                  ", killed at operation " + std::to_string(static_cast<int>(op)) + " #" +
                                  std::to_string(n);
        prepare();
        SaveKilledAt(op, n, where);

        StageDisc("a1b2c3d4", 2);
        ASSERT_EQ(QueryLocalDatabase(), 1) << where;
        const std::string shown = Value(DiscRecord.artist);
        if (shown == "Old / One") {
          EXPECT_STREQ(DiscRecord.category, o.from) << where;
          EXPECT_EQ(copies(), std::vector<std::string>{o.from}) << where;
        } else {
          EXPECT_EQ(shown, "Old / Moved") << where;
          EXPECT_STREQ(DiscRecord.category, o.to) << where;
        }
        // The user makes the edit again.
        SplitDiscTitle();
        DiscRecord.title = "Moved";
        CopyToSlot(DiscRecord.category, o.to);
        ForgetLog();
        EXPECT_GE(DBSave(), 0) << where << ": " << SaveLog().back();
        EXPECT_EQ(copies(), std::vector<std::string>{o.to}) << where;
        // Nothing of the move is left on record, and no temporary file anywhere.
        EXPECT_FALSE(FileExists(Db() + "/.vantrel-moves")) << where;
        EXPECT_TRUE(Temps(Db()).empty()) << where;
        for (const char* category : {o.from, o.to}) {
          const std::string directory =
              Db() + "/" + (o.type == 1 ? RangeDirectoryName(category) : std::string(category));
          if (FileExists(directory)) {
            EXPECT_TRUE(Temps(directory).empty()) << where << ": " << category;
          }
        }
        if (o.type == 1) {
          StageDisc("a1000000", 1);
          EXPECT_EQ(QueryLocalDatabase(), 1) << where;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vcddb::test
