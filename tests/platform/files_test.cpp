// The files service's own calls on Linux: listing by name, directory sync,
// the read-only test, the lock file, the system's words for an error, and the
// copy from file to file in the kernel.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/testing/seams.h"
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

TEST_F(FilesTest, ALockFileIsARegularFileAndNothingElse) {
  // A link at the lock's name is not followed: its target is never made,
  // wherever it points.
  const std::string target = dir.path() + "/elsewhere";
  struct Case {
    const char* name;
    void (*make)(const std::string& path, const std::string& target);
  } cases[] = {
      {"a link to a missing file", [](const std::string& path, const std::string& to) { symlink(to.c_str(), path.c_str()); }},
      {"a link to a file",
       [](const std::string& path, const std::string& to) {
         WriteFile(to, "");
         symlink(to.c_str(), path.c_str());
       }},
      {"a FIFO", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0644); }},
      {"a directory", [](const std::string& path, const std::string&) { MakeDirs(path); }},
  };
  for (const Case& c : cases) {
    const std::string path = dir.path() + "/" + std::to_string(&c - cases) + "/.vantrel-lock";
    MakeDirs(dir.path() + "/" + std::to_string(&c - cases));
    std::remove(target.c_str());
    c.make(path, target);
    const bool targetBefore = FileExists(target);
    platform::FileLock lock;
    bool timedOut = true;
    EXPECT_FALSE(platform::LockFile(path, 1000, lock, timedOut)) << c.name;
    EXPECT_FALSE(timedOut) << c.name;
    EXPECT_TRUE(platform::IsNotRegularFile(platform::LastFileError())) << c.name;
    EXPECT_EQ(FileExists(target), targetBefore) << c.name;
  }
}

TEST_F(FilesTest, ALockThatCannotBeMadeTellsTheFirstReason) {
  // A directory this user may not write, without the lock file: the reading
  // open tried after the refusal finds no file, and that is not the reason.
  const std::string locked = dir.path() + "/locked";
  MakeDirs(locked);
  chmod(locked.c_str(), 0555);
  chmod(dir.path().c_str(), 0755);
  std::fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Root may write anywhere: the child takes another user's rights.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
    platform::FileLock lock;
    bool timedOut = false;
    if (platform::LockFile(locked + "/.vantrel-lock", 0, lock, timedOut)) _exit(3);
    _exit(platform::LastFileError() == EACCES ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(locked.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FilesTest, AReadingOpenTakesOnlyARegularFile) {
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string zeros = dir.path() + "/zeros";
  ASSERT_EQ(symlink("/dev/zero", zeros.c_str()), 0);
  const std::string file = dir.path() + "/file";
  WriteFile(file, "x");
  const std::string link = dir.path() + "/link";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  for (const std::string& path : {fifo, zeros, dir.path()}) {
    EXPECT_FALSE(platform::OpenFile(path, platform::OpenMode::Read).is_open()) << path;
    EXPECT_TRUE(platform::IsNotRegularFile(platform::LastFileError())) << path;
  }
  EXPECT_TRUE(platform::OpenFile(link, platform::OpenMode::Read).is_open());
  // A FIFO with no reader is not waited for when written either.
  EXPECT_FALSE(platform::OpenFile(fifo, platform::OpenMode::Append).is_open());
  EXPECT_EQ(platform::LastFileError(), ENXIO);
}

// Three steps of the copy and some, of bytes that tell their place.
std::string Pattern() {
  std::string text;
  for (std::size_t i = 0; text.size() < (3u << 20) + 123; ++i) text += std::to_string(i) + ' ';
  return text;
}

TEST_F(FilesTest, CopyFromTakesTheSourceFromWhereItsReadingStands) {
  const std::string text = Pattern();
  // The same file system, and from memory to the disk: copy_file_range does
  // not copy between two, and the copy goes on by other means.
  const std::string shm = "/dev/shm/vantrel-copy-" + std::to_string(getpid());
  for (const std::string& source : {dir.path() + "/source", shm}) {
    WriteFile(source, text);
    const std::string target = dir.path() + "/target";
    std::remove(target.c_str());
    platform::File in = platform::OpenFile(source, platform::OpenMode::Read);
    platform::File out = platform::OpenFile(target, platform::OpenMode::CreateNew);
    ASSERT_TRUE(in.is_open() && out.is_open()) << source;
    ASSERT_TRUE(in.Seek(1000));
    out.Write("head");  // gathered: it comes first all the same
    EXPECT_EQ(out.CopyFrom(in, 2u << 20), 2 << 20) << source;
    out.Write("mid");
    EXPECT_EQ(out.CopyFrom(in, UINT64_MAX), static_cast<long long>(text.size() - 1000 - (2u << 20))) << source;
    EXPECT_EQ(out.CopyFrom(in, 10), 0) << source;  // at its end
    ASSERT_TRUE(in.Seek(5));
    char five[3] = {};
    EXPECT_EQ(in.Read(five, 2), 2);
    EXPECT_EQ(std::string(five), text.substr(5, 2));
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(ReadFile(target), "head" + text.substr(1000, 2u << 20) + "mid" + text.substr(1000 + (2u << 20)))
        << source;
  }
  std::remove(shm.c_str());
}

TEST_F(FilesTest, AFailedCopyNamesTheFileThatFailed) {
  using platform::testing::ClearFileFaults;
  using platform::testing::FailFileOp;
  using platform::testing::FileOp;
  WriteFile(dir.path() + "/source", Pattern());
  struct Case {
    FileOp op;
    int nth;
    int error;
    const char* pathPart;
    int sourceError;
    int targetError;
  } cases[] = {
      {FileOp::Read, 2, EIO, "/source", EIO, 0},       // the second step
      {FileOp::Write, 1, ENOSPC, "/target", 0, ENOSPC},
      {FileOp::Seek, 1, EINVAL, "/source", EINVAL, 0},
  };
  for (const Case& c : cases) {
    const std::string target = dir.path() + "/target";
    std::remove(target.c_str());
    platform::File in = platform::OpenFile(dir.path() + "/source", platform::OpenMode::Read);
    platform::File out = platform::OpenFile(target, platform::OpenMode::CreateNew);
    FailFileOp(c.op, c.nth, c.error, c.pathPart);
    if (c.op == FileOp::Seek) {
      EXPECT_FALSE(in.Seek(10));
    } else {
      EXPECT_EQ(out.CopyFrom(in, UINT64_MAX), -1);
    }
    ClearFileFaults();
    EXPECT_EQ(in.error(), c.sourceError) << static_cast<int>(c.op);
    EXPECT_EQ(out.error(), c.targetError) << static_cast<int>(c.op);
    EXPECT_EQ(platform::LastFileError(), c.error);
    EXPECT_EQ(out.Close(), c.targetError == 0);
  }
}

}  // namespace
}  // namespace vcddb::test
