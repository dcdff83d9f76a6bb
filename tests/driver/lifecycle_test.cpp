// Load and unload, the version handshake and the constant exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/module_state.h"
#include "driver/lifecycle.h"
#include "driver/vcddb.h"
#include "resources/module_resources.h"
#include "settings/settings.h"
#include "tests/support/driver_fixture.h"
#include "platform/host_cdaudio.h"
#include "platform/host_ui.h"

namespace vcddb::test {
namespace {

using platform::testing::Ui;

class LifecycleTest : public DriverTest {};

// Whether text has the shape: 'A' an upper-case letter, 'a' a lower-case one,
// '9' a digit, '_' a digit or a blank, anything else itself.
bool Shaped(const std::string& text, const std::string& shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool ok = shape[i] == 'A' ? (c >= 'A' && c <= 'Z')
            : shape[i] == 'a' ? (c >= 'a' && c <= 'z')
            : shape[i] == '9' ? (c >= '0' && c <= '9')
            : shape[i] == '_' ? (c == ' ' || (c >= '0' && c <= '9'))
                              : c == shape[i];
    if (!ok) return false;
  }
  return true;
}

TEST_F(LifecycleTest, AckVersionAcceptsHostsFrom120) {
  Attach();
  struct Case {
    int major, minor, third, result;
  } cases[] = {{1, 20, 0, 1}, {1, 99, -5, 1}, {2, 0, 7, 1}, {1, 19, 0, 0}, {0, 99, 1, 0}, {-1, 50, 0, 0}};
  for (const Case& c : cases) {
    Ui().boxes.clear();
    EXPECT_EQ(DBAckVersion(c.major, c.minor, c.third), c.result) << c.major << "." << c.minor;
    if (c.result == 1) {
      EXPECT_TRUE(Ui().boxes.empty());
    } else {
      ASSERT_EQ(Ui().boxes.size(), 1u);
      EXPECT_EQ(Ui().boxes[0].text,
                "This version of the CDDB driver requires at least version 1.20 of Vantrel CD Player");
      EXPECT_EQ(Ui().boxes[0].caption, "Vantrel CD Player - CDDB driver");
      EXPECT_EQ(Ui().boxes[0].owner, 0u);
      EXPECT_EQ(Ui().boxes[0].type, platform::MB_OK);
    }
  }
}

TEST_F(LifecycleTest, VersionTextIsThreeLinesAndCountsItsCharacters) {
  Attach();
  EXPECT_EQ(DBAckVersion(1, 0, 0), 0);  // a refused host still gets the text
  char buffer[1024];
  std::memset(buffer, 'x', sizeof buffer);
  int n = DBGetVersion(buffer);
  std::string text = buffer;
  EXPECT_EQ(n, static_cast<int>(text.size()));
  EXPECT_EQ(text.rfind("Vantrel CD Player - CDDB driver 1.07\n", 0), 0u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_NE(text.back(), '\n');
}

TEST_F(LifecycleTest, ConstantExportsChangeNothing) {
  EXPECT_EQ(DBIsEnd(), 1);  // before any other call, even before attach
  EXPECT_EQ(DBOpen(), 0);
  Attach({"Options=5"});
  DiscRecord.artist = "Kept";
  EXPECT_EQ(DBGetID(), 1);
  DBClose();
  DBDelete();
  EXPECT_EQ(DBIsEnd(), 1);
  EXPECT_EQ(DBOpen(), 0);
  EXPECT_EQ(*DiscRecord.artist, "Kept");
  EXPECT_EQ(DriverSettings.Options, 5);
  EXPECT_TRUE(Ui().notifications.empty());
  // One function under two names.
  EXPECT_EQ(reinterpret_cast<void*>(&DBClose), reinterpret_cast<void*>(&DBDelete));
}

TEST_F(LifecycleTest, BannerWithLogOn) {
  platform::testing::Clock().now = {9, 5, 1};
  platform::testing::Clock().timeText = "Tue Dec 22 09:05:01 2026\n";
  Attach({"LOGFILE=1"});
  std::string log = ReadFile(dir.LogPath());
  std::string expected = "090501: " + std::string(104, '-') + "\n090501: Starting version 1.07(built " +
                         BuildDate() + "-" + BuildTime() + ") at Tue Dec 22 09:05:01 2026\n\n";
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(Shaped(BuildDate(), "Aaa _9 9999")) << BuildDate();
  EXPECT_TRUE(Shaped(BuildTime(), "99:99:99")) << BuildTime();
}

TEST_F(LifecycleTest, NoLogFileWithLogOff) {
  Attach({"Path=/srv/cddb"});
  EXPECT_FALSE(FileExists(dir.LogPath()));
  EXPECT_FALSE(FileExists(dir.StateDir()));
}

TEST_F(LifecycleTest, IconsLoadedAtAttachAndDestroyedAtDetach) {
  AttachDriver(&kModuleResources);
  EXPECT_NE(localQueryIcon, 0u);
  EXPECT_NE(remoteQueryIcon, 0u);
  // 103 and 105 only: 102 is in the resources but never loaded.
  EXPECT_EQ(Ui().liveIcons, (std::vector<int>{103, 105}));
  DetachDriver();
  EXPECT_EQ(Ui().liveIcons, (std::vector<int>{0, 0}));
  EXPECT_EQ(localQueryIcon, 0u);
}

TEST_F(LifecycleTest, HostWindowIsFoundOnceAtLoad) {
  Attach();
  EXPECT_EQ(hostWindow, 0u);
  platform::WindowHandle late = platform::RegisterWindow("VANTREL_CD_CLASS", "Vantrel CD Player");
  EXPECT_EQ(hostWindow, 0u);  // a window made after load is never found
  DetachDriver();
  platform::RegisterWindow("VANTREL_CD_CLASS", "Other title");
  Attach();
  EXPECT_EQ(hostWindow, late);
}

TEST_F(LifecycleTest, AttachEmptiesTheRecordAndDetachFreesIt) {
  Attach();
  DiscRecord.artist = "Old";
  DiscRecord.trackCount = 2;
  DiscRecord.trackTitles.assign(2, Text("t"));
  DetachDriver();
  EXPECT_FALSE(DiscRecord.artist.has_value());
  EXPECT_TRUE(DiscRecord.trackTitles.empty());
  EXPECT_EQ(DiscRecord.trackCount, 0);
  Attach();
  EXPECT_EQ(entryFound, 0);
  EXPECT_EQ(DiscRecord.category[0], '\0');
}

// An attach starts from an empty record whatever came before it: an attach
// without a detach (a loader that notifies twice), or a detach followed by
// calls that found the disc again. The host then sees none of the disc found
// before: empty fields, and track numbers for titles.
TEST_F(LifecycleTest, AnAttachStartsFromAnEmptyRecordWhateverCameBefore) {
  const std::string db = dir.path() + "/db";
  MakeDirs(db + "/rock");
  WriteFile(db + "/rock/0d012c02",
            "# xmcd\r\n#\r\n# Revision: 3\r\nDISCID=0d012c02\r\nDTITLE=An Artist / A Title\r\n"
            "TTITLE0=One\r\nTTITLE1=Two\r\nEXTD=\r\nPLAYORDER=2,1\r\n");
  WriteFile(dir.ProfilePath(), "[CDDB]\nType=2\nOptions=1\nPath=" + db + "\n");
  platform::CdDevice device = 0;
  std::string error;
  ASSERT_TRUE(platform::OpenVirtualDisc("1 2 22651 150 13650", device, error)) << error;
  auto get = [](const char* name) {
    char key[16];
    std::snprintf(key, sizeof key, "%s", name);
    char buffer[256] = "garbage";
    DBGetInfo(0, key, buffer);
    return std::string(buffer);
  };
  auto titles = [] {
    char** array = DBGetTrackTitles(0, 2);
    std::vector<std::string> texts(array, array + 2);
    DBFreeTrackTitles(array, 2);
    return texts;
  };
  for (bool detachFirst : {false, true}) {
    SCOPED_TRACE(detachFirst ? "detach, calls, attach" : "attach, attach");
    AttachDriver(&kModuleResources);
    if (detachFirst) DetachDriver();
    ASSERT_EQ(DBGetDiscID(device, nullptr), 1);
    ASSERT_EQ(get("ARTIST"), "An Artist");
    ASSERT_EQ(titles(), (std::vector<std::string>{"One", "Two"}));
    AttachDriver(&kModuleResources);
    EXPECT_EQ(get("ARTIST"), "");
    EXPECT_EQ(get("TITLE"), "");
    EXPECT_EQ(get("CATEGORY"), "");
    EXPECT_EQ(get("ORDER"), "");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Track 1", "Track 2"}));
    EXPECT_EQ(DiscRecord.revision, 0);
    EXPECT_FALSE(DiscRecord.discIds.has_value());
    DetachDriver();
  }
  platform::CloseCdDevice(device);
}

// The orders a host may choose beyond load, calls, unload: the driver is
// detached twice (the second time releases nothing twice), and called after
// it was detached or before it was ever attached.
TEST_F(LifecycleTest, DetachTwiceAndCallsAfterDetach) {
  AttachDriver(&kModuleResources);
  DiscRecord.artist = "Old";
  DetachDriver();
  const std::vector<platform::IconHandle> destroyed = Ui().freedIcons;
  EXPECT_EQ(destroyed.size(), 2u);
  DetachDriver();
  EXPECT_EQ(Ui().liveIcons, (std::vector<int>{0, 0}));
  // Each icon was destroyed once; the second detach destroys nothing, not
  // even a handle it has emptied.
  EXPECT_EQ(Ui().freedIcons, destroyed);
  char key[16] = "ARTIST";
  char buffer[64] = "x";
  EXPECT_EQ(DBGetInfo(0, key, buffer), -1);
  EXPECT_STREQ(buffer, "");
  char** titles = DBGetTrackTitles(0, 2);
  ASSERT_NE(titles, nullptr);
  EXPECT_STREQ(titles[1], "Track 2");
  DBFreeTrackTitles(titles, 2);
  char id[16] = {};
  EXPECT_NE(DBGetDiscID(0, id), 0);  // no such device: its queries fail, the disc has no tracks
  EXPECT_STREQ(id, "00000000");
  DetachDriver();
  EXPECT_EQ(Ui().freedIcons, destroyed);
  // Attached again, it starts as a new one.
  AttachDriver(&kModuleResources);
  EXPECT_EQ(Ui().liveIcons, (std::vector<int>{0, 0, 103, 105}));
  EXPECT_FALSE(DiscRecord.artist.has_value());
}

}  // namespace
}  // namespace vcddb::test
