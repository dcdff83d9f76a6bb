// The profile store on real files: what it reads, and that a write changes
// nothing but its own line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/profile.h"
#include "tests/support/temp_dir.h"

namespace vcddb::test {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  std::string Read(const char* section, const char* key, const char* def = "<default>", std::size_t capacity = 255) {
    char out[512];
    platform::ProfileReadText(section, key, def, out, capacity, "CDPLAYER.INI");
    return out;
  }
  void Write(const std::string& text) { WriteFile(dir.ProfilePath(), text); }
  std::string Content() const { return ReadFile(dir.ProfilePath()); }

  TempDir dir;
};

TEST_F(ProfileTest, ReadsValuesAndDefaults) {
  Write("[Other]\nPath=/other\n[CDDB]\n  Path = /srv/cddb  \nEmpty=\nQuoted=\"a b\"\nnoequals\n; Options=9\n[cddb]\nType=7\n");
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"CDDB", "Path", "/srv/cddb"}, {"cddb", "PATH", "/srv/cddb"}, {"CDDB", "Empty", ""},
      {"CDDB", "Quoted", "a b"},      {"CDDB", "Missing", "<default>"}, {"Nowhere", "Path", "<default>"},
      {"CDDB", "noequals", "<default>"}, {"CDDB", "; Options", "<default>"},
      {"CDDB", "Type", "<default>"},  // only the first section of a name counts
  };
  for (const Case& c : cases) EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(Read("CDDB", "Path", nullptr), "/srv/cddb");
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(Read("CDDB", "Path", "x"), "x");
  EXPECT_EQ(platform::ProfileReadInt("CDDB", "RemotePort", 888, "CDPLAYER.INI"), 888);
}

TEST_F(ProfileTest, ReadsIntegers) {
  Write("[CDDB]\nA=42\nB=-7\nC=12abc\nD=abc\nE=\nF= +5\n");
  struct Case {
    const char* key;
    int expected;
  } cases[] = {{"A", 42}, {"B", -7}, {"C", 12}, {"D", 0}, {"E", 99}, {"F", 5}, {"G", 99}};
  for (const Case& c : cases)
    EXPECT_EQ(platform::ProfileReadInt("CDDB", c.key, 99, "CDPLAYER.INI"), c.expected) << c.key;
}

TEST_F(ProfileTest, ReadTakesAtMostCapacityLessOne) {
  Write("[CDDB]\nLong=" + std::string(300, 'v') + "\n");
  EXPECT_EQ(Read("CDDB", "Long").size(), 254u);
  EXPECT_EQ(Read("CDDB", "Long", "", 5), "vvvv");
  EXPECT_EQ(Read("CDDB", "Missing", "defaultdefault", 5), "defa");
}

TEST_F(ProfileTest, WriteCreatesFileSectionAndKey) {
  EXPECT_TRUE(platform::ProfileWriteText("CDDB", "Path", "/a", "CDPLAYER.INI"));
  EXPECT_EQ(Content(), "[CDDB]\nPath=/a\n");
  platform::ProfileWriteText("CDDB", "Type", "2", "CDPLAYER.INI");
  platform::ProfileWriteText("cddb", "PATH", "/b", "CDPLAYER.INI");
  EXPECT_EQ(Content(), "[CDDB]\nPATH=/b\nType=2\n");
}

TEST_F(ProfileTest, WriteTouchesOnlyItsOwnLine) {
  struct Case {
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      // replaced in place, CR LF kept
      {"[Host]\r\nX = 1\r\n[CDDB]\r\nPath=old\r\nType=1\r\n", "CDDB", "path", "new",
       "[Host]\r\nX = 1\r\n[CDDB]\r\npath=new\r\nType=1\r\n"},
      // added after the section's last line, before its blank lines
      {"[CDDB]\nPath=a\n\n[Host]\nY=2\n", "CDDB", "Type", "2", "[CDDB]\nPath=a\nType=2\n\n[Host]\nY=2\n"},
      // a new section at the end, with the file's own line end
      {"[Host]\r\nY=2\r\n", "CDDB", "Type", "2", "[Host]\r\nY=2\r\n[CDDB]\r\nType=2\r\n"},
      // an unterminated last line gets its line end first
      {"[Host]\nY=2", "CDDB", "Type", "2", "[Host]\nY=2\n[CDDB]\nType=2\n"},
      {"[CDDB]\nPath=a", "CDDB", "Type", "2", "[CDDB]\nPath=a\nType=2\n"},
      // the same key in another section is not this one
      {"[Host]\nPath=h\n[CDDB]\n", "CDDB", "Path", "c", "[Host]\nPath=h\n[CDDB]\nPath=c\n"},
      // an empty value is written as such
      {"[CDDB]\nEmailAddress=me\n", "CDDB", "EmailAddress", "", "[CDDB]\nEmailAddress=\n"},
  };
  for (const Case& c : cases) {
    Write(c.before);
    EXPECT_TRUE(platform::ProfileWriteText(c.section, c.key, c.value, "CDPLAYER.INI"));
    EXPECT_EQ(Content(), c.after) << c.before;
  }
}

TEST_F(ProfileTest, WriteLeavesNoScratchFiles) {
  Write("[CDDB]\n");
  platform::ProfileWriteText("CDDB", "A", "1", "CDPLAYER.INI");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.ConfigDir()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // The file, and where the system's own functions do not write it, the lock
  // file that writers take in turn.
  const std::vector<std::string> alone = {"CDPLAYER.INI"};
  const std::vector<std::string> locked = {".CDPLAYER.INI.lock", "CDPLAYER.INI"};
  EXPECT_TRUE(names == alone || names == locked) << names.size();
}

TEST_F(ProfileTest, ManyKeysAreWrittenAsOneKeyAfterTheOther) {
  Write("[Host]\r\nX=1\r\n[CDDB]\r\nPath=old\r\n");
  const platform::ProfileValue values[] = {{"PATH", "new"}, {"Type", "2"}, {"Other", ""}};
  EXPECT_TRUE(platform::ProfileWriteTexts("cddb", values, "CDPLAYER.INI"));
  char out[64];
  for (const auto& [key, value] : {std::pair{"Path", "new"}, {"TYPE", "2"}, {"Other", ""}, {"X", "<default>"}}) {
    platform::ProfileReading reading("CDPLAYER.INI");
    reading.ReadText("CDDB", key, "<default>", out, sizeof out);
    EXPECT_STREQ(out, value) << key;
  }
  platform::ProfileReading reading("CDPLAYER.INI");
  EXPECT_EQ(reading.ReadInt("CDDB", "Type", 0), 2);
  EXPECT_EQ(reading.ReadInt("Host", "X", 0), 1);
}

}  // namespace
}  // namespace vcddb::test
