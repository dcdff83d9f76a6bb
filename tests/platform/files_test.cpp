// The files service's own calls on Linux: listing by name, directory sync,
// the read-only test, the lock file and the system's words for an error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace vcddb::test {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(FilesTest, ListingIsSortedByNameByteByByte) {
  // Made in an order of their own; the system lists in another still.
  for (const char* name : {"b0toff", "A0TOAF", "a0toaf", "80toff", ".vantrel-lock", "\xE9t\xE9", "Z"})
    WriteFile(dir.path() + "/db/" + name, "x");
  MakeDirs(dir.path() + "/db/0sub");
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(dir.path() + "/db", entries));
  std::vector<std::string> names;
  for (const platform::DirEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{".vantrel-lock", "0sub", "80toff", "A0TOAF", "Z", "a0toaf", "b0toff",
                                             "\xE9t\xE9"}));
  EXPECT_TRUE(entries[1].isDirectory);
  EXPECT_FALSE(platform::ListDirectory(dir.path() + "/missing", entries));
  EXPECT_TRUE(platform::IsNotFound(platform::LastFileError()));
}

TEST_F(FilesTest, ReadOnlyFilesAndDirectorySync) {
  const std::string file = dir.path() + "/file";
  WriteFile(file, "x");
  struct Case {
    mode_t mode;
    bool readOnly;
  } cases[] = {{0644, false}, {0600, false}, {0444, true}, {0400, true}, {0000, true}};
  for (const Case& c : cases) {
    chmod(file.c_str(), c.mode);
    bool readOnly = !c.readOnly;
    EXPECT_TRUE(platform::IsReadOnly(file, readOnly)) << std::oct << c.mode;
    EXPECT_EQ(readOnly, c.readOnly) << std::oct << c.mode;
  }
  bool readOnly = true;
  EXPECT_FALSE(platform::IsReadOnly(dir.path() + "/missing", readOnly));
  EXPECT_TRUE(platform::IsNotFound(platform::LastFileError()));

  EXPECT_TRUE(platform::SyncDirectory(dir.path()));
  EXPECT_TRUE(platform::SyncDirectory(dir.path() + "/"));
  EXPECT_FALSE(platform::SyncDirectory(dir.path() + "/missing"));
  EXPECT_EQ(platform::FileErrorText(platform::LastFileError()), "No such file or directory");
  EXPECT_EQ(platform::FileErrorText(ENOSPC), "No space left on device");
}

TEST_F(FilesTest, ALockFileIsHeldByOneAtATime) {
  const std::string path = dir.path() + "/.vantrel-lock";
  platform::FileLock first;
  bool timedOut = true;
  ASSERT_TRUE(platform::LockFile(path, 0, first, timedOut));
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(first.held());
  // Another open of the same file, in the same process as in another.
  platform::FileLock second;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::LockFile(path, 200, second, timedOut));
  EXPECT_TRUE(timedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_FALSE(second.held());
  first.Release();
  EXPECT_TRUE(platform::LockFile(path, 0, second, timedOut));
  // A lock file that may not be written is locked through a reading open.
  second.Release();
  chmod(path.c_str(), 0444);
  EXPECT_TRUE(platform::LockFile(path, 0, second, timedOut));
  // Where no file can be made there is no lock, and no wait for one.
  EXPECT_FALSE(platform::LockFile(dir.path() + "/missing/.vantrel-lock", 1000, first, timedOut));
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(platform::IsNotFound(platform::LastFileError()));
}

}  // namespace
}  // namespace vcddb::test
