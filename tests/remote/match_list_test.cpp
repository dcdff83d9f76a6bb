// The candidates of a 211 list and the list that keeps them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "remote/match_list.h"

namespace vcddb::test {
namespace {

TEST(MakeCandidate, CutsTheLineAtFixedPositions) {
  struct Case {
    std::string line;
    std::string category;
    const char* discId;
    std::string title;
  } cases[] = {
      {"rock 0d012c02 Artist / Title", "rock", "0d012c02", "Artist / Title"},
      {"jazz 3204b205 ", "jazz", "3204b205", ""},
      // A short disc ID runs on into the title, which then lacks its start.
      {"misc 12ab Some / Thing", "misc", "12ab Som", " / Thing"},
      // Lines that don't fit: cut to the slots, empty where the line ends.
      {"noblank", "noblank", "", ""},
      {"rock", "rock", "", ""},
      {"rock 0d01", "rock", "0d01", ""},
      {"rock 0d012c02", "rock", "0d012c02", ""},
      {"", "", "", ""},
      {" 0d012c02 lead blank", "", "0d012c02", "lead blank"},
      {std::string(40, 'c') + " 0d012c02 T", std::string(31, 'c'), "0d012c02", "T"},
      {"rock 0d012c02 " + std::string(300, 't'), "rock", "0d012c02", std::string(255, 't')},
  };
  for (const Case& c : cases) {
    MatchCandidate candidate;
    std::memset(&candidate, '#', sizeof candidate);
    MakeCandidate(c.line, candidate);
    EXPECT_EQ(std::string(candidate.category), c.category) << c.line;
    EXPECT_STREQ(candidate.discId, c.discId) << c.line;
    EXPECT_EQ(std::string(candidate.discTitle), c.title) << c.line;
  }
}

// Only a line whose category and disc ID can go into the read command and
// the record gives a candidate; the others are skipped.
TEST(TakeCandidate, TakesOnlyTrustworthyLines) {
  struct Case {
    std::string line;
    bool taken;
    const char* category = "";
    const char* discId = "";
    const char* title = "";
  } cases[] = {
      {"rock 0d012c02 Artist / Title", true, "rock", "0d012c02", "Artist / Title"},
      {"JAZZ 0D012C02 Upper case", true, "jazz", "0d012c02", "Upper case"},
      {"soundtrack ffffffff", true, "soundtrack", "ffffffff", ""},
      {"ro\rck 0d012c02 CR", false},
      {"ro&cmd=evil#x 0d012c02 query", false},
      {"rock/../x 0d012c02 path", false},
      {"pop 0d012c02 not a category of the table", false},
      {" 0d012c02 no category", false},
      {"rock 0d01zz02 not hex", false},
      {"rock 0d012c0 seven", false},
      {"rock 0d012c021 nine", false},
      {"rock 0d012c02\tTab", false},
      {"rock", false},
      {"", false},
  };
  for (const Case& c : cases) {
    MatchCandidate candidate{};
    EXPECT_EQ(TakeCandidate(c.line, candidate), c.taken) << c.line;
    if (!c.taken) continue;
    EXPECT_STREQ(candidate.category, c.category) << c.line;
    EXPECT_STREQ(candidate.discId, c.discId) << c.line;
    EXPECT_STREQ(candidate.discTitle, c.title) << c.line;
  }
}

TEST(MakeCandidate, NeverReadsPastTheLine) {
  // The view ends inside a longer buffer; what lies behind it must not show.
  const char buffer[] = "rock 0d01SECRET";
  MatchCandidate candidate;
  MakeCandidate(std::string_view(buffer, 9), candidate);
  EXPECT_STREQ(candidate.discId, "0d01");
  EXPECT_STREQ(candidate.discTitle, "");
}

MatchCandidate Named(const char* title) {
  MatchCandidate c{};
  std::snprintf(c.discTitle, sizeof c.discTitle, "%s", title);
  return c;
}

TEST(MatchList, KeepsTheOrderAndWalksBothWays) {
  MatchList* list = CreateMatchList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(FirstMatch(list), nullptr);
  EXPECT_EQ(NextMatch(list), nullptr);
  for (const char* t : {"one", "two", "three"}) {
    ASSERT_TRUE(AppendMatch(list, Named(t)));
    EXPECT_STREQ(list->cursor->candidate.discTitle, t);
  }
  EXPECT_EQ(list->count, 3);
  EXPECT_EQ(list->first->prev, nullptr);
  EXPECT_EQ(list->last->next, nullptr);
  EXPECT_EQ(list->last->prev->prev, list->first);
  std::string walked;
  for (MatchCandidate* c = FirstMatch(list); c != nullptr; c = NextMatch(list)) walked += std::string(c->discTitle) + ",";
  EXPECT_EQ(walked, "one,two,three,");
  EXPECT_EQ(NextMatch(list), nullptr);  // stays past the end
  FreeMatchList(list);
  FreeMatchList(nullptr);
}

}  // namespace
}  // namespace vcddb::test
