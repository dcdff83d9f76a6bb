// The save in its Windows forms: files written anew end their lines in CR LF,
// paths are joined with "\", a failed step leaves the old file as it was, and
// a replaced file keeps its access list; a read-only one is not replaced.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "driver/vcddb.h"
#include "platform/testing/seams.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

using platform::testing::FailFileOp;
using platform::testing::FileOp;

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether every line of text ends in CR LF, the last one included.
bool AllLinesEndInCrLf(const std::string& text) {
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
  }
  return true;
}

// A file's access list as the system reports it, in SDDL.
std::string AccessList(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS)
    return "(none)";
  char* text = nullptr;
  std::string sddl = "(none)";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    sddl = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sddl;
}

class WindowsLocalStoreTest : public LocalDbTest {
 protected:
  // Disc a1b2c3d4, two tracks, as an edit leaves it.
  void StageEdit() {
    StageDisc("a1b2c3d4", 2);
    DiscRecord.artist = "New Artist";
    DiscRecord.title = "New Title";
    DiscRecord.trackTitles = {Text("One"), Text("Two")};
    CopyToSlot(DiscRecord.category, "rock");
  }
  // The database's files as the store names them.
  std::string Rock() const { return Db() + "\\rock\\"; }
  std::vector<std::string> SaveLog() const { return LogFrom("DBSave()"); }
};

TEST_F(WindowsLocalStoreTest, FilesWrittenAnewEndTheirLinesInCrLf) {
  struct Case {
    int type;
    const char* file;
    const char* start;
  } cases[] = {
      {1, "a1TOa1", "#FILENAME=a1b2c3d4\r\n# xmcd CD database file\r\n"},
      {2, "a1b2c3d4", "# xmcd CD database file\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove_all(Db());
    MakeDirs(Db() + "\\rock");
    AttachLayout(c.type);
    StageEdit();
    EXPECT_EQ(DBSave(), 0);
    std::string written = ReadFile(Rock() + c.file);
    EXPECT_EQ(written.rfind(c.start, 0), 0u) << written;
    EXPECT_NE(written.find("\r\nDTITLE=New Artist / New Title\r\nTTITLE0=One\r\nTTITLE1=Two\r\n"), std::string::npos);
    EXPECT_TRUE(AllLinesEndInCrLf(written)) << written;
    EXPECT_EQ(Names(Db() + "\\rock"), (std::vector<std::string>{".vantrel-lock", c.file}));
    DetachDriver();
  }
}

TEST_F(WindowsLocalStoreTest, ReplacedEntryKeepsTheRestAndTheFilesLineEnds) {
  // A range file written elsewhere with LF line ends stays an LF file.
  const std::string before = RangeEntry("a1000000", "Keep / Me", {"k"});
  const std::string after = RangeEntry("a1ffffff", "Keep / Too", {"t"});
  MakeDirs(Db() + "\\rock");
  WriteFile(Rock() + "a0toaf", before + RangeEntry("a1b2c3d4", "Old / One", {"o", "p"}) + after);
  AttachLayout(1);
  StageEdit();
  EXPECT_EQ(DBSave(), 1);
  std::string written = ReadFile(Rock() + "a0toaf");
  EXPECT_EQ(written.rfind(before, 0), 0u);
  EXPECT_EQ(written.substr(written.size() - after.size()), after);
  EXPECT_NE(written.find("\nDTITLE=New Artist / New Title\nTTITLE0=One\n"), std::string::npos) << written;
  EXPECT_EQ(written.find('\r'), std::string::npos);
  EXPECT_EQ(SaveLog(), (std::vector<std::string>{"DBSave()", "Windows format", "Searching " + Rock() + "*.*",
                                                 "Found file " + Rock() + "a0toaf", "Found entry in file!"}));
}

TEST_F(WindowsLocalStoreTest, AFailedStepLeavesTheRangeFileAsItWas) {
  const std::string original = RangeEntry("a1000000", "Keep / Me", {std::string(5000, 'k')}, "\r\n") +
                               RangeEntry("a1b2c3d4", "Old / One", {std::string(3000, 'o')}, "\r\n");
  // Faults on the database's files only, so that the log still tells.
  struct Case {
    const char* name;
    FileOp op;
    const char* path;
    int error;
    const char* logged;
  } cases[] = {
      {"rename refused", FileOp::Rename, "\\rock\\", ERROR_ACCESS_DENIED, "CopyFile failed: 5"},
      {"disk full", FileOp::Write, "\\rock\\", 0, "Failed to write temporary file! ("},
      {"close fails", FileOp::Close, "\\rock\\.vantrel-", ERROR_DISK_FULL, "Failed to write temporary file! ("},
      {"no temporary file", FileOp::Open, "\\rock\\.vantrel-", ERROR_ACCESS_DENIED,
       "Failed to open temporary file! ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDirs(Db() + "\\rock");
    WriteFile(Rock() + "a0toaf", original);
    AttachLayout(1);
    StageEdit();
    FailFileOp(c.op, 1, c.error, c.path);
    int result = DBSave();
    platform::testing::ClearFileFaults();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(ReadFile(Rock() + "a0toaf"), original);
    EXPECT_EQ(Names(Db() + "\\rock"), (std::vector<std::string>{".vantrel-lock", "a0toaf"}));
    std::vector<std::string> log = SaveLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind(c.logged, 0), 0u) << log.back();
    DetachDriver();
    DeleteFileA(dir.LogPath().c_str());
  }
}

TEST_F(WindowsLocalStoreTest, AReplacedFileKeepsItsAccessList) {
  // The old file lets everyone in; a file the store makes gets what the
  // directory hands down. After the save the file has the old list.
  struct Case {
    int type;
    const char* file;
    std::string content;
  } cases[] = {
      {1, "a0toaf", RangeEntry("a1b2c3d4", "Old / One", {"o", "p"}, "\r\n")},
      {2, "a1b2c3d4", EntryText("a1b2c3d4", "Old / One", {"o", "p"}, "\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    MakeDirs(Db() + "\\rock");
    const std::string path = Rock() + c.file;
    WriteFile(path, c.content);
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;WD)", SDDL_REVISION_1, &open, nullptr));
    ASSERT_TRUE(SetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, open));
    LocalFree(open);
    const std::string rights = AccessList(path);
    WriteFile(Db() + "\\rock\\made", "");
    ASSERT_NE(AccessList(Db() + "\\rock\\made"), rights) << "a new file would have the same list anyway";
    DeleteFileA((Db() + "\\rock\\made").c_str());

    AttachLayout(c.type);
    StageEdit();
    DBSave();
    EXPECT_NE(ReadFile(path).find("DTITLE=New Artist / New Title\r\n"), std::string::npos);
    EXPECT_EQ(AccessList(path), rights);
    DetachDriver();
  }
}

TEST_F(WindowsLocalStoreTest, AReadOnlyFileIsNotReplaced) {
  // Read-only is the user's "leave this file alone": the save fails and
  // says so, the file keeps its content and its attribute, nothing is left.
  const std::string original = RangeEntry("a1b2c3d4", "Old / One", {"o", "p"}, "\r\n");
  MakeDirs(Db() + "\\rock");
  const std::string path = Rock() + "a0toaf";
  WriteFile(path, original);
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  AttachLayout(1);
  StageEdit();
  EXPECT_EQ(DBSave(), -1);
  EXPECT_EQ(ReadFile(path), original);
  EXPECT_NE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(Names(Db() + "\\rock"), (std::vector<std::string>{".vantrel-lock", "a0toaf"}));
  EXPECT_EQ(SaveLog().back(), path + " is read-only!");
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsLocalStoreTest, AMissingPathFails) {
  // A mistyped Path makes no tree, and the save says so before it tries.
  AttachLayout(2);
  StageEdit();
  EXPECT_EQ(DBSave(), -1);
  EXPECT_EQ(GetFileAttributesA(Db().c_str()), INVALID_FILE_ATTRIBUTES);
  std::vector<std::string> log = SaveLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "No database directory " + Db() + "\\! Entry not saved");
  EXPECT_EQ(LastOutcome.word, OutcomeWord::NotSaved);
  EXPECT_TRUE(LastOutcome.reason.starts_with("the database directory " + Db() + "\\ (Path) does not exist"))
      << LastOutcome.reason;
}

TEST_F(WindowsLocalStoreTest, ASaveWaitsForAReaderOfTheFileItReplaces) {
  // The system replaces no file that is open: lookups reading the range
  // file one after the other, as another program's would, hold it at
  // moments.
  AttachLayout(1);
  const std::string path = Db() + "\\rock\\a0toaf";
  // Large enough that a reading takes long beside the pause between two.
  std::string others;
  for (int i = 0; i < 5000; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "a1%06x", i);
    others += RangeEntry(id, "Other / Disc", {"x"}, "\r\n");
  }
  WriteFile(path, others + RangeEntry("a1b2c3d4", "Old / One", {"o", "p"}, "\r\n"));
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    std::vector<char> block(64 * 1024);
    while (!stop) {
      platform::File file = platform::OpenFile(path, platform::OpenMode::Read);
      while (file.is_open() && file.Read(block.data(), block.size()) > 0) {
      }
      file = platform::File();
      ++reads;
      Sleep(1);  // the next lookup, as a program makes them
    }
  });
  int saved = 0;
  for (int i = 0; i < 20; ++i) {
    StageEdit();
    DiscRecord.title = "Save " + std::to_string(i);
    saved += DBSave() == 1 ? 1 : 0;
  }
  stop = true;
  reader.join();
  EXPECT_EQ(saved, 20);
  EXPECT_GT(reads.load(), 20);
  EXPECT_NE(ReadFile(path).find("DTITLE=New Artist / Save 19"), std::string::npos);
}

}  // namespace
}  // namespace vcddb::test
