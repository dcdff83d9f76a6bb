// Tray status, temporary file names and window centring.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "settings/settings.h"
#include "tests/support/driver_fixture.h"
#include "ui/small_services.h"
#include "ui/tray.h"
#include "platform/host_ui.h"

namespace vcddb::test {
namespace {

using platform::testing::Ui;

// Calls the tray, temporary-file and centring functions and checks their effects from outside:
// tray and centring calls through what Ui() recorded in notifications and moves, temporary files
// through the file system. The driver's global state steers the tray calls, so those tests attach
// first and then set statusIcon or Options. The centring test needs only a registered window and
// the screen size held by Ui().
class ServicesTest : public DriverTest {};

TEST_F(ServicesTest, TrayRecordFields) {
  platform::WindowHandle host = platform::RegisterWindow("VANTREL_CD_CLASS", "Vantrel CD Player");
  Attach();
  statusIcon = 42;
  std::string seventy(70, 't');
  TrayAdd(seventy.c_str());
  TrayUpdate("short");
  TrayRemove();
  const auto& calls = Ui().notifications;
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].message, platform::NIM_ADD);
  EXPECT_EQ(calls[1].message, platform::NIM_MODIFY);
  EXPECT_EQ(calls[2].message, platform::NIM_DELETE);
  for (const auto& call : calls) {
    // Six 4-byte fields make 24 bytes and the 64-byte tip brings the record to 88. Flags 6 is
    // NIF_ICON (2) plus NIF_TIP (4); without NIF_MESSAGE the callback message stays 0.
    EXPECT_EQ(call.data.cbSize, 88u);
    EXPECT_EQ(call.data.hWnd, host);
    EXPECT_EQ(call.data.uID, 100u);
    EXPECT_EQ(call.data.uFlags, 6u);
    EXPECT_EQ(call.data.uCallbackMessage, 0u);
  }
  // Seventy characters are cut to 63, leaving the last byte of szTip for the terminator.
  EXPECT_EQ(std::string(calls[0].data.szTip), std::string(63, 't'));
  EXPECT_EQ(calls[0].data.hIcon, 42u);
  EXPECT_STREQ(calls[1].data.szTip, "short");
  EXPECT_EQ(calls[1].data.hIcon, 42u);
  EXPECT_STREQ(calls[2].data.szTip, "");
  EXPECT_EQ(calls[2].data.hIcon, 0u);
}

TEST_F(ServicesTest, NoTrayBitIsTestedAtEveryCall) {
  Attach({"Options=8"});
  TrayAdd("x");
  TrayUpdate("x");
  TrayRemove();
  EXPECT_TRUE(Ui().notifications.empty());
  // Clearing the bit after attaching counts from the next call on, and the removal is sent
  // although no icon was added.
  DriverSettings.Options = 0;
  TrayRemove();
  EXPECT_EQ(Ui().notifications.size(), 1u);
}

TEST_F(ServicesTest, TempFileIsNewPrivateAndUnique) {
  Attach();
  char first[kTempNameSize], second[kTempNameSize];
  MakeTempFileName(first);
  MakeTempFileName(second);
  EXPECT_STRNE(first, second);
  for (const char* name : {first, second}) {
    EXPECT_EQ(std::string(name).rfind(dir.StateDir() + "/", 0), 0u) << name;
    struct stat st {};
    ASSERT_EQ(stat(name, &st), 0) << name;
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  struct stat st {};
  ASSERT_EQ(stat(dir.StateDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);  // nobody else can list or guess into it
  std::remove(first);
  std::remove(second);
}

TEST_F(ServicesTest, TempFileFallsBackToTheFixedName) {
  Attach();
  // A file where the state directory should be: nothing can be created there.
  WriteFile(dir.path() + "/state", "blocked");
  char name[kTempNameSize];
  MakeTempFileName(name);
  EXPECT_EQ(std::string(name), dir.StateDir() + "/VANTREL.TMP");
  // The fallback only hands back a name; it creates no file.
  EXPECT_FALSE(FileExists(name));
}

TEST_F(ServicesTest, CenterWindowOnTheScreen) {
  platform::WindowHandle w = platform::RegisterWindow("dialog", "d");
  // Handles count from 1 and windowRects from 0, hence w - 1.
  Ui().windowRects[w - 1] = {10, 20, 310, 220};  // 300 x 200
  CenterWindow(w);
  ASSERT_EQ(Ui().moves.size(), 1u);
  // Half the screen less half the window: 512 - 150 across, 384 - 100 down.
  EXPECT_EQ(Ui().moves[0].left, 362);
  EXPECT_EQ(Ui().moves[0].top, 284);
  EXPECT_EQ(Ui().moves[0].right - Ui().moves[0].left, 300);
  Ui().screenWidth = 1023;  // odd sizes: each half is an integer division
  Ui().screenHeight = 767;
  Ui().windowRects[w - 1] = {0, 0, 301, 201};
  CenterWindow(w);
  EXPECT_EQ(Ui().moves[1].left, 511 - 150);
  EXPECT_EQ(Ui().moves[1].top, 383 - 100);
}

}  // namespace
}  // namespace vcddb::test
