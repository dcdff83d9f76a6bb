// The diagnostic log: stamp, format, bounds and when nothing is written.
#include <gtest/gtest.h>

#include <string>

#include "settings/log.h"
#include "settings/settings.h"
#include "tests/support/driver_fixture.h"

namespace vcddb::test {
namespace {

using platform::testing::Clock;

class LogTest : public DriverTest {};

TEST_F(LogTest, StampedLinesAppended) {
  Attach({"LOGFILE=1"});
  std::string before = ReadFile(dir.LogPath());
  Clock().now = {13, 4, 5};
  EXPECT_EQ(WriteLog("Query local"), 0);
  Clock().now = {0, 0, 5};
  WriteLog("Frame %d = %d", 2, 13650);
  WriteLog("ends in a newline\n");
  EXPECT_EQ(ReadFile(dir.LogPath()),
            before + "130405: Query local\n000005: Frame 2 = 13650\n000005: ends in a newline\n\n");
}

TEST_F(LogTest, LongMessageIsCutAt1023Characters) {
  Attach({"LOGFILE=1"});
  std::string before = ReadFile(dir.LogPath());
  std::string huge(5000, 'x');
  WriteLog("%s", huge.c_str());
  EXPECT_EQ(ReadFile(dir.LogPath()), before + "000000: " + std::string(1023, 'x') + "\n");
}

TEST_F(LogTest, NothingWhileOff) {
  Attach();
  EXPECT_EQ(WriteLog("Query local"), 0);
  EXPECT_FALSE(FileExists(dir.LogPath()));
}

TEST_F(LogTest, UnopenableLogLosesTheLineSilently) {
  Attach({"LOGFILE=1"});
  std::remove(dir.LogPath().c_str());
  MakeDirs(dir.LogPath());  // a directory where the file should be
  EXPECT_EQ(WriteLog("lost"), 0);
}

}  // namespace
}  // namespace vcddb::test
