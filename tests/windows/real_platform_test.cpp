// The Windows platform on the real API, under Wine: MCI on a device that does
// not exist, real windows, message boxes answered through their windows, the
// module's icons, and V_CDDB.dll loaded as a host loads it.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "driver/lifecycle.h"
#include "driver/vcddb.h"
#include "platform/cdaudio.h"
#include "platform/host_cdaudio.h"
#include "platform/host_ui.h"
#include "platform/ui.h"
#include "resources/module_resources.h"
#include "tests/support/temp_dir.h"
#include "toc/disc_toc.h"
#include "ui/small_services.h"

namespace vcddb::test {
namespace {

constexpr platform::CdDevice kNoSuchDevice = 0x4242;

TEST(WindowsMciTest, QueriesOfADeviceThatDoesNotExistFailAndLeaveTheAnswer) {
  platform::CdStatusParms parms{0, 1234, platform::CD_STATUS_NUMBER_OF_TRACKS, 0};
  EXPECT_NE(platform::CdStatus(kNoSuchDevice, platform::CD_STATUS_ITEM | platform::CD_WAIT, parms), 0u);
  EXPECT_EQ(parms.dwReturn, 1234u);
  EXPECT_NE(platform::CdSetTimeFormat(kNoSuchDevice, platform::CD_FORMAT_MILLISECONDS), 0u);
  EXPECT_EQ(platform::CdTimeFormat(kNoSuchDevice), platform::CD_FORMAT_TMSF);
}

TEST(WindowsMciTest, ReadTocOfADeviceThatDoesNotExistGivesTheEmptyDisc) {
  // Every query fails and the status block keeps its first value, 0: no
  // tracks, and the disc ID of no tracks.
  TempDir dir;
  AttachDriver(nullptr);
  char id[9] = "xxxxxxxx";
  ReadToc(kNoSuchDevice, id);
  EXPECT_STREQ(id, "00000000");
  EXPECT_EQ(DiscToc.trackCount, 0);
  EXPECT_STREQ(DiscToc.discId, "00000000");
  DetachDriver();
}

TEST(WindowsMciTest, OpeningADriveThatIsNotThereSaysWhy) {
  platform::CdDevice device = 0;
  std::string error;
  EXPECT_FALSE(platform::OpenCdDrive("Q:", device, error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(platform::OpenVirtualDisc("1 1 1000 150", device, error));
}

TEST(WindowsUiTest, HostWindowIsARealTopLevelWindow) {
  // FindWindowA looks at the whole desktop, where other tests' hosts have
  // their windows of the same class: this one has a title of its own.
  std::string title = "Vantrel CD Player " + std::to_string(GetCurrentProcessId());
  platform::WindowHandle window = platform::RegisterWindow("VANTREL_CD_CLASS", title.c_str());
  ASSERT_NE(window, 0u);
  EXPECT_EQ(platform::FindTopWindow("VANTREL_CD_CLASS", title.c_str()), window);
  EXPECT_EQ(platform::FindTopWindow("VANTREL_CD_CLASS", (title + " 2").c_str()), 0u);
  HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window));
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(GetParent(hwnd), nullptr);

  platform::Rect rect{};
  ASSERT_TRUE(platform::WindowRect(window, rect));
  EXPECT_EQ(rect.right - rect.left, 400);
  EXPECT_EQ(rect.bottom - rect.top, 300);
  ASSERT_TRUE(platform::MoveWindowTo(window, 10, 20));
  ASSERT_TRUE(platform::WindowRect(window, rect));
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right - rect.left, 400);

  ASSERT_GT(platform::ScreenWidth(), 400);
  ASSERT_GT(platform::ScreenHeight(), 300);
  CenterWindow(window);
  ASSERT_TRUE(platform::WindowRect(window, rect));
  EXPECT_EQ(rect.left, platform::ScreenWidth() / 2 - 200);
  EXPECT_EQ(rect.top, platform::ScreenHeight() / 2 - 150);

  platform::UnregisterWindow(window);
  EXPECT_EQ(platform::FindTopWindow("VANTREL_CD_CLASS", title.c_str()), 0u);
  EXPECT_FALSE(platform::WindowRect(window, rect));
}

TEST(WindowsUiTest, TrayIconNeedsItsOwnerWindow) {
  platform::NotifyIconData data{};
  data.cbSize = sizeof data;
  data.uID = 100;
  data.uFlags = NIF_TIP;
  EXPECT_FALSE(platform::NotifyIcon(NIM_ADD, data));
}

TEST(WindowsUiTest, MessageBoxesAreAnsweredThroughTheirWindows) {
  struct Case {
    const char* action;
    unsigned type;
    int answer;
  } cases[] = {
      {"yes", MB_YESNO, IDYES},
      {"no", MB_YESNO, IDNO},
      {"ok", MB_OK, IDOK},
      {"press 6", MB_YESNO, IDYES},
      {"close", MB_YESNO, IDNO},
      {"yes", MB_OK, IDOK},  // an action that does not fit: the box's default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    platform::AddUiScriptLine(c.action);
    EXPECT_EQ(platform::ShowMessageBox(0, "Submit the entry?", "Vantrel CD Player - CDDB driver", c.type), c.answer);
  }
  // With the script played out: the standing answer, and OK for an OK box.
  platform::SetStandingAnswer(IDYES);
  EXPECT_EQ(platform::ShowMessageBox(0, "Again?", "caption", MB_YESNO), IDYES);
  EXPECT_EQ(platform::ShowMessageBox(0, "Done.", "caption", MB_OK), IDOK);
}

TEST(WindowsUiTest, IconsComeFromTheModulesResources) {
  for (int id : {102, 103, 105}) {
    platform::IconHandle icon = platform::LoadModuleIcon(&kModuleResources, id);
    EXPECT_NE(icon, 0u) << id;
    platform::FreeIcon(icon);
  }
  EXPECT_EQ(platform::LoadModuleIcon(&kModuleResources, 104), 0u);
  EXPECT_EQ(platform::LoadModuleIcon(nullptr, 103), 0u);
}

TEST(WindowsUiTest, ModuleIconsAreTheDriversOwnSmallIconsToDestroy) {
  // Unload destroys the two icons: they must be the driver's own, not the
  // shared copies that LoadIcon hands out (and that nobody may destroy), and
  // the tray's size, not stretched to the large one.
  for (int id : {103, 105}) {
    SCOPED_TRACE(id);
    platform::IconHandle icon = platform::LoadModuleIcon(&kModuleResources, id);
    ASSERT_NE(icon, 0u);
    HICON handle = reinterpret_cast<HICON>(static_cast<std::uintptr_t>(icon));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(handle, &info));
    BITMAP mask{};
    GetObjectA(info.hbmMask, sizeof mask, &mask);
    EXPECT_EQ(mask.bmWidth, GetSystemMetrics(SM_CXSMICON));
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyIcon(handle));
  }
}

// The module as a host loads it: by its Windows path, with DllMain attaching.
class WindowsModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string path = VCDDB_MODULE_PATH;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // Wine's drive for the Unix root
    for (char& c : path)
      if (c == '/') c = '\\';
    modulePath = path;
  }
  void TearDown() override {
    if (module != nullptr) FreeLibrary(module);
  }
  std::string modulePath;
  HMODULE module = nullptr;
};

TEST_F(WindowsModuleTest, ExportsByNameAndOrdinal) {
  TempDir dir;
  module = LoadLibraryA(modulePath.c_str());
  ASSERT_NE(module, nullptr) << modulePath << ": error " << GetLastError();
  struct Export {
    int ordinal;
    const char* name;
  } exports[] = {{1, "DBAckVersion"}, {2, "DBClose"}, {3, "DBDelete"}, {9, "DBGetVersion"},
                 {13, "DBOpen"},      {15, "DBSave"}, {17, "DBSetTrackTitles"}};
  for (const Export& e : exports) {
    FARPROC byName = GetProcAddress(module, e.name);
    EXPECT_NE(byName, nullptr) << e.name;
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal)), byName) << e.name;
  }
  // Undecorated cdecl names only: no stdcall forms, nothing of the inside.
  EXPECT_EQ(GetProcAddress(module, "_DBOpen@0"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
  EXPECT_EQ(GetProcAddress(module, "_ZN5vcddb12AttachDriverEPKN8platform15ModuleResourcesE"), nullptr);

  auto getVersion = reinterpret_cast<decltype(&DBGetVersion)>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DBGetVersion")));
  char text[512] = {};
  int n = getVersion(text);
  EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
  EXPECT_EQ(std::string(text).rfind("Vantrel CD Player - CDDB driver 1.07\n", 0), 0u) << text;
  auto isEnd = reinterpret_cast<decltype(&DBIsEnd)>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DBIsEnd")));
  EXPECT_EQ(isEnd(), 1);
}

TEST_F(WindowsModuleTest, TheShippedModuleAsksMciForADeviceThatDoesNotExist) {
  TempDir dir;
  WriteFile(dir.ProfilePath(), "[CDDB]\r\nLOGFILE=1\r\nOptions=0\r\n");
  module = LoadLibraryA(modulePath.c_str());
  ASSERT_NE(module, nullptr) << modulePath << ": error " << GetLastError();
  auto getDiscId = reinterpret_cast<decltype(&DBGetDiscID)>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DBGetDiscID")));
  char id[16] = "xxxxxxxx";
  getDiscId(kNoSuchDevice, id);
  // No query is answered: no tracks, the disc ID of no tracks.
  EXPECT_STREQ(id, "00000000");
  std::string log = ReadFile(dir.StateDir() + "\\V_CDDB.LOG");
  EXPECT_NE(log.find(": Disc ID = 00000000\r\n"), std::string::npos) << log;
}

TEST_F(WindowsModuleTest, DllMainAttachesOnLoad) {
  TempDir dir;
  WriteFile(dir.ProfilePath(), "[CDDB]\r\nLOGFILE=1\r\n");
  module = LoadLibraryA(modulePath.c_str());
  ASSERT_NE(module, nullptr) << modulePath << ": error " << GetLastError();
  std::string log = ReadFile(dir.StateDir() + "\\V_CDDB.LOG");
  EXPECT_NE(log.find(": " + std::string(104, '-') + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(": Starting version 1.07(built "), std::string::npos) << log;
  EXPECT_TRUE(FreeLibrary(module));
  module = nullptr;
}

}  // namespace
}  // namespace vcddb::test
