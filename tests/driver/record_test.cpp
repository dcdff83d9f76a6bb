// The disc record as the host reads and edits it through the exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "driver/lookup.h"
#include "driver/vcddb.h"
#include "tests/support/driver_fixture.h"
#include "toc/disc_toc.h"

namespace vcddb::test {
namespace {

class RecordTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    Attach();
  }

  std::string Get(const char* key, int* result = nullptr) {
    char keyText[32];
    std::strcpy(keyText, key);
    char buffer[512] = "garbage";
    int r = DBGetInfo(0, keyText, buffer);
    if (result) *result = r;
    return buffer;
  }

  int Set(const char* discId, const char* key, const char* value) {
    char keyText[32];
    std::strcpy(keyText, key);
    return DBSetInfo(discId, keyText, value);
  }

  std::vector<std::string> Titles(int count) {
    char** titles = DBGetTrackTitles(0, count);
    std::vector<std::string> out(titles, titles + count);
    DBFreeTrackTitles(titles, count);
    return out;
  }

  // A record as a lookup that found nothing leaves it, for a disc of n tracks.
  void AfterMiss(int n) {
    entryFound = 0;
    EmptyRecord();
    DiscRecord.trackCount = n;
    DiscRecord.trackTitles.assign(static_cast<std::size_t>(n), Text{});
    DiscRecord.trackExtras.assign(static_cast<std::size_t>(n), Text{});
  }
};

TEST_F(RecordTest, GetInfoResultsByKey) {
  DiscRecord.artist = "Ann";
  DiscRecord.title = "Songs";
  DiscRecord.playOrder = "1 2 3";
  CopyToSlot(DiscRecord.category, "rock");
  struct Case {
    const char* key;
    const char* text;
    int result;
  } cases[] = {
      {"ARTIST", "Ann", 4},   {"TITLE", "Songs", 6},    {"CATEGORY", "rock", 5},
      {"ORDER", "1 2 3", 6},  {"NUMPLAY", "3", 1},      {"artist", "Ann", 4},
      {"Numplay", "3", 1},    {"ARTISTS", "", -1},      {"ZZZ", "", 1},
      {"", "", -1},           {"NUMPLAYX", "", 1},      {"EXTD", "", -1},
  };
  for (const Case& c : cases) {
    int result = 0;
    EXPECT_EQ(Get(c.key, &result), c.text) << c.key;
    EXPECT_EQ(result, c.result) << c.key;
  }
}

TEST_F(RecordTest, GetInfoUpperCasesTheHostsKeyInPlace) {
  char key[] = "tItLe";
  char buffer[16];
  DBGetInfo(0, key, buffer);
  EXPECT_STREQ(key, "TITLE");
}

TEST_F(RecordTest, NumplayCountsBlanksNotNumbers) {
  struct Case {
    const char* order;
    const char* numplay;
  } cases[] = {{"", "1"}, {"1 2 3", "3"}, {"1  2", "3"}, {"1,2", "1"}, {"7", "1"}};
  for (const Case& c : cases) {
    Set("0d012c02", "ORDER", c.order);
    EXPECT_EQ(Get("NUMPLAY"), c.numplay) << '"' << c.order << '"';
  }
}

TEST_F(RecordTest, EmptyFieldsAfterAMiss) {
  AfterMiss(3);
  // An empty field answers by where its key sorts against NUMPLAY.
  struct Case {
    const char* key;
    int result;
  } cases[] = {{"ARTIST", -1}, {"TITLE", 1}, {"CATEGORY", -1}, {"ORDER", 1}};
  for (const Case& c : cases) {
    int result = 0;
    EXPECT_EQ(Get(c.key, &result), "") << c.key;
    EXPECT_EQ(result, c.result) << c.key;
  }
  int result = 9;
  EXPECT_EQ(Get("NUMPLAY", &result), "");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Titles(3), (std::vector<std::string>{"Track 1", "Track 2", "Track 3"}));
}

TEST_F(RecordTest, TitlesStoredAfterAMissStillReadAsTrackNumbers) {
  AfterMiss(2);
  char a[] = "One", b[] = "Two";
  char* titles[] = {a, b};
  EXPECT_EQ(DBSetTrackTitles(0, titles, 2), 2);
  EXPECT_EQ(Titles(2), (std::vector<std::string>{"Track 1", "Track 2"}));
  Set("0d012c02", "ARTIST", "Stored");
  EXPECT_EQ(Get("ARTIST"), "Stored");
}

TEST_F(RecordTest, TrackTitlesOfAFoundEntry) {
  AfterMiss(3);
  entryFound = 1;
  DiscRecord.trackTitles[0] = "Intro";
  DiscRecord.trackTitles[2] = "";
  // Slot 1 has no TTITLE line, and slots past trackCount do not exist.
  EXPECT_EQ(Titles(5), (std::vector<std::string>{"Intro", "", "", "", ""}));
  char** none = DBGetTrackTitles(0, 0);
  ASSERT_NE(none, nullptr);
  DBFreeTrackTitles(none, 0);
}

// A disc has 99 tracks at most; a host that asks for more titles gets none
// (and a log line) instead of an array that memory overcommit would hand out
// and then kill the process for touching.
TEST_F(RecordTest, TitleCountsAboveTheTrackLimit) {
  AfterMiss(3);
  for (int count : {100, 1000, INT32_MAX}) EXPECT_EQ(DBGetTrackTitles(0, count), nullptr) << count;
  EXPECT_EQ(Titles(99).size(), 99u);
  EXPECT_EQ(Titles(99)[98], "Track 99");
  DBFreeTrackTitles(nullptr, INT32_MAX);
  // A host that gives the 99 back with a larger count frees them, and
  // nothing past them (the sanitizers see a reach past the array).
  for (int count : {100, 1000, INT32_MAX}) {
    char** titles = DBGetTrackTitles(0, 99);
    ASSERT_NE(titles, nullptr);
    DBFreeTrackTitles(titles, count);
  }
}

// Every text the record takes in is held to 65,535 characters, so that no
// field outgrows a host's buffer: read from entries, set by the host, joined
// from continued lines.
TEST_F(RecordTest, RecordTextsAreHeldToTheirBound) {
  AfterMiss(1);
  const std::string huge(100000, 'x');
  Set("0d012c02", "TITLE", huge.c_str());
  std::vector<char> buffer(kMaxRecordText + 1);
  char key[] = "TITLE";
  EXPECT_EQ(DBGetInfo(0, key, buffer.data()), static_cast<int>(kMaxRecordText) + 1);
  Text field;
  for (int i = 0; i < 3; ++i) AppendText(field, std::string(30000, 'y'));
  EXPECT_EQ(field->size(), kMaxRecordText);
  std::string longTitle(70000, 't');
  char* titles[] = {longTitle.data()};
  DBSetTrackTitles(0, titles, 1);
  EXPECT_EQ(DiscRecord.trackTitles[0]->size(), kMaxRecordText);
}

TEST_F(RecordTest, SetTrackTitlesCopiesUpToTrackCount) {
  AfterMiss(3);
  entryFound = 1;
  char a[] = "A", b[] = "B", c[] = "C", d[] = "D";
  char* four[] = {a, b, c, d};
  EXPECT_EQ(DBSetTrackTitles(0, four, 4), 3);
  a[0] = 'X';  // the driver keeps copies, not the host's array
  EXPECT_EQ(Titles(3), (std::vector<std::string>{"A", "B", "C"}));
  char* one[] = {d};
  EXPECT_EQ(DBSetTrackTitles(0, one, 1), 3);
  EXPECT_EQ(Titles(3), (std::vector<std::string>{"D", "", ""}));
  EXPECT_FALSE(DiscRecord.trackTitles[1].has_value());
  EXPECT_EQ(DiscRecord.trackCount, 3);
  EXPECT_EQ(entryFound, 1);
}

TEST_F(RecordTest, SetInfoKeepsOrReplacesTheDiscIdList) {
  struct Case {
    const char* before;  // nullptr: absent
    const char* given;
    const char* after;
    const char* key;
  } cases[] = {
      {nullptr, "0d012c02", "0d012c02", "ARTIST"},
      {"a1b2c3d4,0d012c02", "0d012c02", "a1b2c3d4,0d012c02", "TITLE"},
      {"a1b2c3d4", "b2c3", "a1b2c3d4", "ORDER"},  // a part of a longer ID is found too
      {"a1b2c3d4,0d012c02", "ffffffff", "ffffffff", "ARTIST"},
      {"a1b2c3d4", "ffffffff", "ffffffff", "NOSUCHKEY"},
  };
  for (const Case& c : cases) {
    EmptyRecord();
    if (c.before) DiscRecord.discIds = c.before;
    EXPECT_NE(Set(c.given, c.key, "v"), 0);
    EXPECT_EQ(DiscRecord.discIds.value_or("<absent>"), c.after) << c.key;
  }
}

TEST_F(RecordTest, SetInfoStoresFieldsAsGiven) {
  Set("0d012c02", "artist", "Ann");
  Set("0d012c02", "Title", "Songs");
  Set("0d012c02", "ORDER", "1,2");
  Set("0d012c02", "CATEGORY", "jazz");
  Set("0d012c02", "UNKNOWN", "ignored");
  EXPECT_EQ(*DiscRecord.artist, "Ann");
  EXPECT_EQ(*DiscRecord.title, "Songs");
  EXPECT_EQ(*DiscRecord.playOrder, "1,2");
  EXPECT_STREQ(DiscRecord.category, "jazz");
  EXPECT_EQ(Get("NUMPLAY"), "1");
}

TEST_F(RecordTest, LongCategoryIsCutToItsSlot) {
  std::string longName(40, 'c');
  Set("0d012c02", "CATEGORY", longName.c_str());
  EXPECT_EQ(std::string(DiscRecord.category), std::string(31, 'c'));
}

TEST_F(RecordTest, AppendTextCreatesThenAppends) {
  Text field;
  AppendText(field, "");
  ASSERT_TRUE(field.has_value());
  EXPECT_EQ(*field, "");
  AppendText(field, "Long ");
  AppendText(field, "title");
  EXPECT_EQ(*field, "Long title");
}

// The outcome keys tell what the last export that did work came to: the
// exports that only read or edit the record leave it, the next that does
// work starts it afresh. Every key answers length + 1, empty or not.
TEST_F(RecordTest, TheOutcomeKeysTellTheLastExportThatDidWork) {
  int result = 0;
  EXPECT_EQ(Get("outcome", &result), "");  // nothing has been done yet
  EXPECT_EQ(result, 1);
  EXPECT_EQ(DBSave(), 1);  // storing is off: a box says so
  EXPECT_EQ(Get("OUTCOME", &result), "not-saved");
  EXPECT_EQ(result, 10);
  EXPECT_TRUE(Get("OUTCOMEREASON").starts_with("storing changes is off: add 4 to Options in the [CDDB] section of "));
  EXPECT_EQ(Set("0d012c02", "ARTIST", "Someone"), 1);
  EXPECT_EQ(Get("ARTIST"), "Someone");
  EXPECT_EQ(Get("OUTCOME"), "not-saved");
  for (const char* key : {"OUTCOMEFILES", "OUTCOMECODE", "OUTCOMETEXT", "OUTCOMEMATCH", "OUTCOMEOFFERED",
                          "OUTCOMECANDIDATES", "OUTCOMECHOSEN", "OUTCOMESTORED"}) {
    EXPECT_EQ(Get(key, &result), "") << key;
    EXPECT_EQ(result, 1) << key;
  }
  EXPECT_EQ(DBInternetGet(), 0);  // no disc read yet
  EXPECT_EQ(Get("OUTCOME"), "failed");
  EXPECT_EQ(Get("OUTCOMEREASON"), "no disc has been read yet: the disc is looked up first (DBGetDiscID)");
}

}  // namespace
}  // namespace vcddb::test
