// The profile written as one file for many keys, whatever fails or ends the
// process on the way, and read once for all the keys a load takes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/testing/seams.h"
#include "settings/settings.h"
#include "tests/support/driver_fixture.h"

namespace vcddb::test {
namespace {

using platform::testing::ClearFileFaults;
using platform::testing::CountedFileOps;
using platform::testing::ExitAtFileOp;
using platform::testing::FailFileOp;
using platform::testing::FileOp;

constexpr const char* kOld = "[Host]\nX=1\n[CDDB]\nRemoteServer=old.example\nRemotePort=888\n";
constexpr const char* kNew = "[Host]\nX=1\n[CDDB]\nRemoteServer=new.example\nRemotePort=8880\nTYPE=2\n";

class ProfileFaultsTest : public DriverTest {
 protected:
  bool WriteNew() {
    const platform::ProfileValue values[] = {{"RemoteServer", "new.example"}, {"RemotePort", "8880"}, {"TYPE", "2"}};
    return platform::ProfileWriteTexts("CDDB", values, "CDPLAYER.INI");
  }
  std::string Content() const { return FileExists(dir.ProfilePath()) ? ReadFile(dir.ProfilePath()) : "<none>"; }
  // What a write leaves beside the profile, its lock file apart.
  std::vector<std::string> Temporaries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.ConfigDir())) {
      const std::string name = entry.path().filename().string();
      if (name != "CDPLAYER.INI" && name != ".CDPLAYER.INI.lock") names.push_back(name);
    }
    return names;
  }
  // How many operations of kind op a write makes in the profile's directory.
  int Count(FileOp op) {
    WriteFile(dir.ProfilePath(), kOld);
    FailFileOp(op, INT_MAX, 0, dir.ConfigDir().c_str());
    EXPECT_TRUE(WriteNew());
    const int count = CountedFileOps(op);
    ClearFileFaults();
    return count;
  }
};

const FileOp kOps[] = {FileOp::Open,  FileOp::Read,   FileOp::Write, FileOp::Flush, FileOp::Sync,
                       FileOp::Close, FileOp::Rename, FileOp::Remove, FileOp::List, FileOp::Lock};

TEST_F(ProfileFaultsTest, AWriteKilledAnywhereLeavesAllTheOldKeysOrAllTheNew) {
  for (FileOp op : kOps) {
    const int count = Count(op);
    for (int n = 1; n <= count; ++n) {
      const std::string where = "killed at operation " + std::to_string(static_cast<int>(op)) + " #" + std::to_string(n);
      WriteFile(dir.ProfilePath(), kOld);
      std::fflush(nullptr);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ExitAtFileOp(op, n, 42, dir.ConfigDir().c_str());
        WriteNew();
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << where;
      EXPECT_EQ(WEXITSTATUS(status), 42) << where;
      const std::string content = Content();
      EXPECT_TRUE(content == kOld || content == kNew) << where << ":\n" << content;
      // The next write sweeps what the killed one left.
      EXPECT_TRUE(WriteNew()) << where;
      EXPECT_EQ(Content(), kNew) << where;
      EXPECT_TRUE(Temporaries().empty()) << where << ": " << Temporaries().front();
    }
  }
}

TEST_F(ProfileFaultsTest, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  for (FileOp op : kOps) {
    const int count = Count(op);
    for (int n = 1; n <= count; ++n) {
      const std::string where = "operation " + std::to_string(static_cast<int>(op)) + " #" + std::to_string(n);
      WriteFile(dir.ProfilePath(), kOld);
      FailFileOp(op, n, 0, dir.ConfigDir().c_str());
      const bool written = WriteNew();
      ClearFileFaults();
      const std::string content = Content();
      if (written) {
        EXPECT_EQ(content, kNew) << where;
      } else if (content != kOld) {
        // Only the directory's sync comes after the rename.
        EXPECT_EQ(content, kNew) << where;
        EXPECT_EQ(op, FileOp::Sync) << where;
      }
      EXPECT_TRUE(Temporaries().empty()) << where;
    }
  }
  // A file there that cannot be read is not replaced by one of these keys alone.
  WriteFile(dir.ProfilePath(), kOld);
  FailFileOp(FileOp::Read, 1, EIO, "CDPLAYER.INI");
  EXPECT_FALSE(WriteNew());
  ClearFileFaults();
  EXPECT_EQ(Content(), kOld);
}

TEST_F(ProfileFaultsTest, TheOptionsAreSavedInOneReplacementAndLoadedInOneReading) {
  WriteFile(dir.ProfilePath(), "[CDDB]\nPath=/srv/cddb\nType=2\nOptions=5\nLOGFILE=0\n");
  FailFileOp(FileOp::Open, INT_MAX, 0, "/CDPLAYER.INI");
  Attach();
  EXPECT_EQ(CountedFileOps(FileOp::Open), 1);
  EXPECT_EQ(DriverSettings.Type, 2);
  FailFileOp(FileOp::Rename, INT_MAX, 0, "CDPLAYER.INI");
  SaveSettings();
  EXPECT_EQ(CountedFileOps(FileOp::Rename), 1);
  ClearFileFaults();
  DetachDriver();
  Attach();
  EXPECT_STREQ(DriverSettings.Path, "/srv/cddb/");
  EXPECT_EQ(DriverSettings.Options, 5);
}

}  // namespace
}  // namespace vcddb::test
