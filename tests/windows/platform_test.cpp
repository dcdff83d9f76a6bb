// The Windows forms of what the shared tests check on Linux: CR LF line ends
// on disk, "\" as the separator, the system's profile functions in the
// Windows directory, and where the log and temporary files go.
#include <gtest/gtest.h>

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/win32/paths.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "tests/support/driver_fixture.h"
#include "ui/small_services.h"

namespace vcddb::test {
namespace {

using platform::testing::Clock;

class WindowsPlatformTest : public DriverTest {};

TEST_F(WindowsPlatformTest, LogLinesEndInCrLf) {
  Attach({"LOGFILE=1"});
  std::string banner = ReadFile(dir.LogPath());
  // The banner's ctime text brings its own newline: an empty line, CR LF too.
  ASSERT_GE(banner.size(), 4u);
  EXPECT_EQ(banner.substr(banner.size() - 4), "\r\n\r\n");
  EXPECT_EQ(banner.find("--------\r\n"), banner.find("\r\n") - 8);
  Clock().now = {13, 4, 5};
  WriteLog("Frame %d = %d", 2, 13650);
  WriteLog("%s", std::string(5000, 'x').c_str());
  EXPECT_EQ(ReadFile(dir.LogPath()),
            banner + "130405: Frame 2 = 13650\r\n130405: " + std::string(1023, 'x') + "\r\n");
}

TEST_F(WindowsPlatformTest, LogIsOnTheStateDirectoryWithABackslash) {
  Attach();
  EXPECT_EQ(std::string(LogFilePath()), dir.StateDir() + "\\V_CDDB.LOG");
}

TEST_F(WindowsPlatformTest, DatabasePathGetsABackslash) {
  struct Case {
    const char* value;
    const char* path;
  } cases[] = {
      {"C:\\cddb", "C:\\cddb\\"},
      {"C:\\cddb\\", "C:\\cddb\\"},
      {"\\\\server\\share\\cddb", "\\\\server\\share\\cddb\\"},
      // A forward slash is no separator here: one is added, as the player's
      // own programs do; Windows takes "C:/cddb/\rock" as it is.
      {"C:/cddb/", "C:/cddb/\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Attach({std::string("Path=") + c.value});
    EXPECT_STREQ(DriverSettings.Path, c.path);
    DetachDriver();
  }
  Attach({"Path=" + std::string(300, 'p')});
  EXPECT_EQ(std::string(DriverSettings.Path), std::string(254, 'p') + "\\");
}

TEST_F(WindowsPlatformTest, ProfileIsTheSystemsInTheWindowsDirectory) {
  // A bare name is looked for in the Windows directory (here the test's).
  EXPECT_TRUE(platform::ProfileWriteText("CDDB", "Path", "C:\\cddb\\", "CDPLAYER.INI"));
  EXPECT_TRUE(platform::ProfileWriteText("CDDB", "Type", "1", "CDPLAYER.INI"));
  EXPECT_EQ(ReadFile(dir.ProfilePath()), "[CDDB]\r\nPath=C:\\cddb\\\r\nType=1\r\n");
  char text[256];
  EXPECT_EQ(platform::ProfileReadText("cddb", "PATH", "", text, sizeof text, "CDPLAYER.INI"), 8u);
  EXPECT_STREQ(text, "C:\\cddb\\");
  EXPECT_EQ(platform::ProfileReadInt("CDDB", "Type", 7, "CDPLAYER.INI"), 1);
  EXPECT_EQ(platform::ProfileReadInt("CDDB", "Missing", 7, "CDPLAYER.INI"), 7);
}

TEST_F(WindowsPlatformTest, ProfileKeepsTheHostsSectionsThroughASave) {
  WriteFile(dir.ProfilePath(), "[Vantrel CD Player]\nWindowX=10\n[CDDB]\nOptions=3\nLOGFILE=0\n");
  Attach();
  SaveSettings();
  std::string after = ReadFile(dir.ProfilePath());
  EXPECT_EQ(after.rfind("[Vantrel CD Player]\r\nWindowX=10\r\n[CDDB]\r\nOptions=3\r\n", 0), 0u) << after;
  DetachDriver();
  Attach();
  EXPECT_EQ(DriverSettings.Options, 3);
}

// What one open in each mode leaves in a file; the bytes go in and come out
// as they are (a writer puts kLineEnd at its line ends itself).
std::string ReadAll(const std::string& path) {
  platform::File file = platform::OpenFile(path, platform::OpenMode::Read);
  std::string content;
  char buffer[7];  // smaller than the file: reads in pieces
  for (long n; (n = file.Read(buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<std::size_t>(n));
  return content;
}

TEST_F(WindowsPlatformTest, FilesAreBytesInEveryMode) {
  EXPECT_STREQ(platform::kLineEnd, "\r\n");
  EXPECT_EQ(platform::kPathSeparator, '\\');
  const std::string path = dir.path() + "\\text.txt";
  struct Step {
    platform::OpenMode mode;
    const char* bytes;
    const char* after;
  } steps[] = {
      {platform::OpenMode::Append, "one\n", "one\n"},  // made when missing
      {platform::OpenMode::Append, "two\r\n", "one\ntwo\r\n"},
      {platform::OpenMode::Replace, "DTITLE=A / B\r\n", "DTITLE=A / B\r\n"},
      {platform::OpenMode::Replace, "x", "x"},  // emptied first
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.bytes);
    platform::File file = platform::OpenFile(path, step.mode);
    ASSERT_TRUE(file.is_open()) << platform::LastFileError();
    EXPECT_TRUE(file.Write(step.bytes));
    EXPECT_TRUE(file.Sync());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(path), step.after);
    EXPECT_EQ(ReadAll(path), step.after);
  }
  WriteFile(path, "one\ntwo\r\nthree");
  EXPECT_EQ(ReadAll(path), "one\ntwo\r\nthree");
  EXPECT_FALSE(platform::OpenFile(dir.path() + "\\missing", platform::OpenMode::Read).is_open());
  EXPECT_EQ(platform::LastFileError(), static_cast<int>(ERROR_FILE_NOT_FOUND));
}

TEST_F(WindowsPlatformTest, AppendGoesToTheEndWhoeverWroteLast) {
  // Two appenders of one file, as two hosts writing one log: neither writes
  // over what the other added after it opened the file.
  const std::string path = dir.path() + "\\V_CDDB.LOG";
  platform::File first = platform::OpenFile(path, platform::OpenMode::Append);
  platform::File second = platform::OpenFile(path, platform::OpenMode::Append);
  ASSERT_TRUE(first.is_open() && second.is_open());
  EXPECT_TRUE(first.Write("a\r\n") && first.Flush());
  EXPECT_TRUE(second.Write("b\r\n") && second.Flush());
  EXPECT_TRUE(first.Write("c\r\n") && first.Close());
  EXPECT_TRUE(second.Close());
  EXPECT_EQ(ReadFile(path), "a\r\nb\r\nc\r\n");
}

TEST_F(WindowsPlatformTest, CreateNewNeverReusesAName) {
  // The store's temporary files: a name already taken, by a file or a
  // directory, fails as taken and keeps what is there.
  const std::string taken = dir.path() + "\\taken";
  WriteFile(taken, "keep me");
  EXPECT_FALSE(platform::OpenFile(taken, platform::OpenMode::CreateNew).is_open());
  EXPECT_TRUE(platform::IsNameTaken(platform::LastFileError())) << platform::LastFileError();
  EXPECT_EQ(ReadFile(taken), "keep me");
  ASSERT_TRUE(platform::MakeDirectory(dir.path() + "\\folder"));
  EXPECT_FALSE(platform::OpenFile(dir.path() + "\\folder", platform::OpenMode::CreateNew).is_open());
  EXPECT_TRUE(platform::IsNameTaken(platform::LastFileError())) << platform::LastFileError();
  EXPECT_FALSE(platform::IsNameTaken(static_cast<int>(ERROR_ACCESS_DENIED)));

  platform::File fresh = platform::OpenFile(dir.path() + "\\fresh", platform::OpenMode::CreateNew);
  ASSERT_TRUE(fresh.is_open());
  EXPECT_TRUE(fresh.Write("a\nb\r\n"));
  EXPECT_TRUE(fresh.Close());
  EXPECT_EQ(ReadFile(dir.path() + "\\fresh"), "a\nb\r\n");
}

TEST_F(WindowsPlatformTest, CopyFromTakesTheSourceFromWhereItsReadingStands) {
  // Past the buffer of the copy, and past a step of the files service.
  std::string text;
  for (std::size_t i = 0; text.size() < (1u << 20) + 70000; ++i) text += std::to_string(i) + "\r\n";
  const std::string source = dir.path() + "\\source";
  const std::string target = dir.path() + "\\target";
  WriteFile(source, text);
  platform::File in = platform::OpenFile(source, platform::OpenMode::Read);
  platform::File out = platform::OpenFile(target, platform::OpenMode::CreateNew);
  ASSERT_TRUE(in.is_open() && out.is_open());
  ASSERT_TRUE(in.Seek(1000));
  out.Write("head");
  EXPECT_EQ(out.CopyFrom(in, 70000), 70000);
  out.Write("mid");
  EXPECT_EQ(out.CopyFrom(in, UINT64_MAX), static_cast<long long>(text.size() - 71000));
  EXPECT_EQ(out.CopyFrom(in, 10), 0);
  ASSERT_TRUE(in.Seek(3));
  char two[3] = {};
  EXPECT_EQ(in.Read(two, 2), 2);
  EXPECT_EQ(std::string(two), text.substr(3, 2));
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(ReadFile(target), "head" + text.substr(1000, 70000) + "mid" + text.substr(71000));
}

TEST_F(WindowsPlatformTest, FilesListMakeAndReplace) {
  std::string base = dir.path() + "\\db";
  EXPECT_TRUE(platform::MakeDirectory(base));
  EXPECT_FALSE(platform::MakeDirectory(base));
  EXPECT_EQ(platform::LastFileError(), static_cast<int>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(platform::MakeDirectory(base + "\\rock"));
  WriteFile(base + "\\old", "old");
  WriteFile(base + "\\new", "new");
  EXPECT_TRUE(platform::RenameOver(base + "\\new", base + "\\old"));
  EXPECT_EQ(ReadFile(base + "\\old"), "new");
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(base, entries));
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) EXPECT_EQ(e.isDirectory, e.name == "rock") << e.name;
  EXPECT_FALSE(platform::ListDirectory(base + "\\missing", entries));
  EXPECT_TRUE(platform::RemoveFile(base + "\\old"));
  EXPECT_FALSE(platform::RemoveFile(base + "\\old"));
}

TEST_F(WindowsPlatformTest, TempFileInTheStateDirectory) {
  Attach();
  char first[kTempNameSize], second[kTempNameSize];
  MakeTempFileName(first);
  MakeTempFileName(second);
  std::string prefix = dir.StateDir() + "\\vantrel-";
  EXPECT_EQ(std::string(first).rfind(prefix, 0), 0u) << first;
  EXPECT_NE(std::string(first), std::string(second));
  EXPECT_TRUE(FileExists(first));
  EXPECT_EQ(ReadFile(first), "");
  // Owner only: no entry lets everyone, the users or any signed-in user in.
  // (Wine keeps no security descriptors where the file system has no
  // extended attributes; it reports the file's mode bits as user and SYSTEM
  // entries, and others' read as an entry for everyone.)
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoA(first, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                  nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_NE(dacl, nullptr);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
    char* sid = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidA(&ace->SidStart, &sid));
    std::string who = sid;
    LocalFree(sid);
    if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    EXPECT_NE(who, "S-1-1-0") << "everyone";
    EXPECT_NE(who, "S-1-5-32-545") << "users";
    EXPECT_NE(who, "S-1-5-11") << "authenticated users";
  }
  LocalFree(descriptor);
  std::remove(first);
  std::remove(second);
}

TEST_F(WindowsPlatformTest, TempFileInABlockedDirectoryFallsBackToTheFixedName) {
  Attach();
  WriteFile(dir.path() + "/state", "blocked");
  char name[kTempNameSize];
  MakeTempFileName(name);
  EXPECT_EQ(std::string(name), dir.StateDir() + "\\VANTREL.TMP");
}

TEST(WindowsStateDirectoryTest, DriveCWhenWritableElseLocalAppData) {
  TempDir dir;
  EXPECT_TRUE(platform::win32::DirectoryWritable(dir.path()));
  EXPECT_FALSE(platform::win32::DirectoryWritable(dir.path() + "\\missing"));
  EXPECT_EQ(platform::win32::ChooseStateDirectory(dir.path(), "L:\\fallback"), dir.path());
  EXPECT_EQ(platform::win32::ChooseStateDirectory(dir.path() + "\\missing", "L:\\fallback"), "L:\\fallback");
  // The fallback comes from the environment the system gives every session,
  // not from shell32, which must not be called under the loader lock.
  _putenv_s("LOCALAPPDATA", "C:\\users\\someone\\AppData\\Local");
  EXPECT_EQ(platform::win32::LocalAppDataDirectory(), "C:\\users\\someone\\AppData\\Local\\Vantrel");
  _putenv_s("LOCALAPPDATA", "");
  EXPECT_EQ(platform::win32::LocalAppDataDirectory(), "");
  // Without the override the log and VANTREL.TMP go to drive C, which is
  // writable for the user in a Wine prefix.
  _putenv_s("VANTREL_STATE_DIR", "");
  SetEnvironmentVariableA("VANTREL_STATE_DIR", nullptr);
  EXPECT_EQ(platform::StateDirectory(), "C:");
  EXPECT_EQ(std::string(LogFilePath()), "C:\\V_CDDB.LOG");
}

}  // namespace
}  // namespace vcddb::test
