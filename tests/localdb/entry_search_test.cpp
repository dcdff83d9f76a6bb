// The search of a database file for the entries that could list a disc ID:
// what it finds, and that reading only those gives what reading every line
// gives, for the lookup (ReadEntryFileByLines is the reference) and for the
// save's plan alike, over the fixtures, the fuzz corpus and files made to
// hit the edges of the search (a list continued over lines, the ID cut by a
// piece or a window, entries without a "#FILENAME=" line, one longer than
// the reader's block).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "localdb/block_reader.h"
#include "localdb/entry_reader.h"
#include "localdb/entry_search.h"
#include "localdb/range_rewrite.h"
#include "settings/settings.h"
#include "tests/localdb/entry_fixtures.h"
#include "tests/localdb/localdb_fixture.h"
#include "tests/support/reading_text.h"

namespace vcddb::test {
namespace {

constexpr const char* kId = "0d012c02";

TEST(FindCandidateTest, TheIdAtEveryPositionAndWhereTheWindowCutsIt) {
  // Fillers that pass the first test of many positions (the ID's first and
  // last bytes eight apart, line feeds) and then fail the full one.
  for (const std::string unit : {"x", "0xxxxxx2", "\n#\t1", "0d012c0", "DISCID=\n"}) {
    for (std::size_t at = 0; at < 72; ++at) {
      std::string text;
      while (text.size() < 120) text += unit;
      text.replace(at, 8, kId);
      const std::string what = "'" + unit + "' at " + std::to_string(at);
      const char* d = text.data();
      const std::size_t size = text.size();
      // A filler made of "DISCID=" lines has candidates of its own before the ID.
      if (unit != "DISCID=\n") {
        EXPECT_EQ(FindCandidate(d, 0, size, size, kId), at) << what;
      }
      EXPECT_EQ(FindCandidate(d, at, size, size, kId), at) << what;
      EXPECT_EQ(FindCandidate(d, at, at, size, kId), kNotFound) << what << ": beyond the limit";
      EXPECT_EQ(FindCandidate(d, at, at + 7, at + 7, kId), kNotFound) << what << ": cut by the end";
      EXPECT_EQ(FindCandidate(d, 0, size, size, ""), FindCandidate(d, 0, size, size, "zzzzzzzz")) << what;
    }
  }
}

TEST(FindCandidateTest, AListContinuedOnTheNextLine) {
  struct Case {
    const char* text;
    std::size_t expected;  // the line feed before the continued "DISCID=" line
  } cases[] = {
      {"DISCID=0d01\nDISCID=2c02\n", 11},
      {"DISCID=0d01\r\nDISCID=2c02\r\n", 12},
      {"DISCID=\nDISCID=\n", 7},
      {"DTITLE=x\nDISCID=2c02\n", kNotFound},
      {"\nDISCID=2c02\n", kNotFound},
      {"#DISCID=0d01\nDISCID=2c02\n", kNotFound},
      {"DISCID=0d01\nDISCIDS=2c02\n", kNotFound},
      {"DISCID=0d01\nDISCID", kNotFound},
  };
  for (const Case& c : cases) {
    // After lines that shift it through the lanes of a wide comparison.
    for (std::size_t shift = 0; shift < 40; ++shift) {
      const std::string text = std::string(shift, '\n') + c.text;
      const std::size_t expected = c.expected == kNotFound ? kNotFound : c.expected + shift;
      EXPECT_EQ(FindCandidate(text.data(), 0, text.size(), text.size(), "ffffffff"), expected)
          << c.text << " after " << shift;
    }
  }
}

TEST(LastMarkerLineTest, TheLastLineThatIntroducesAnEntry) {
  const std::string text = "#FILENAME=a\nDISCID=a\n #FILENAME=b\n#FILENAME=c\nDISCID=c\n#FILENAME";
  struct Case {
    std::size_t upto;
    std::size_t expected;
  } cases[] = {
      {0, 0}, {5, 0}, {33, 0}, {34, 34}, {40, 34}, {text.size(), 34}, {text.size() - 3, 34},
  };
  for (const Case& c : cases) EXPECT_EQ(LastMarkerLine(text.data(), c.upto, text.size()), c.expected) << c.upto;
  EXPECT_EQ(LastMarkerLine(text.data() + 12, 20, text.size() - 12), kNotFound);
}

class EntrySearchTest : public LocalDbTest {
 protected:
  // The log off: with it on, the lookup reads every line anyway.
  void SetUp() override {
    LocalDbTest::SetUp();
    Attach({"LOGFILE=0"});
    path_ = dir.path() + "/range";
  }

  // Both readings of text for the disc wanted, with a record of tracks
  // slots, and both plans of a save of it.
  void ExpectTheSame(const std::string& text, const std::string& wanted, int tracks, const std::string& what) {
    WriteFile(path_, text);
    auto read = [&](int (*reader)(platform::File&, const char*)) {
      StageDisc(wanted.c_str(), tracks);
      platform::File file = platform::OpenFile(path_, platform::OpenMode::Read);
      return RecordText(reader(file, "rock"));
    };
    EXPECT_EQ(read(ReadEntryFile), read(ReadEntryFileByLines)) << what << ", disc " << wanted;
    platform::File file = platform::OpenFile(path_, platform::OpenMode::Read);
    const std::string fast = PlanText(PlanRewrite(file, wanted));
    platform::File again = platform::OpenFile(path_, platform::OpenMode::Read);
    EXPECT_EQ(fast, PlanText(PlanRewriteByLines(again, wanted))) << what << ", disc " << wanted;
  }

  // The disc IDs a text names (after "DISCID=", "#FILENAME=" or a comma),
  // the example disc and one it does not hold.
  static std::vector<std::string> Wanted(const std::string& text) {
    std::vector<std::string> ids = {kId, "ffffffff"};
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    for (std::size_t i = 0; i + 8 <= text.size() && ids.size() < 8; ++i) {
      if (i > 0 && text[i - 1] != '=' && text[i - 1] != ',') continue;
      bool all = true;
      for (std::size_t k = 0; k < 8 && all; ++k) all = hex(text[i + k]);
      std::string id = text.substr(i, 8);
      if (all && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
  }

  std::string path_;
};

TEST_F(EntrySearchTest, TheFixturesInBothLayoutsAndInALargeRangeFile) {
  std::string range;
  std::string large;
  for (const EntryFixture& f : EntryFixtures()) {
    const std::string unix = JoinLines(f.lines, f.eol);
    const std::string marked = "#FILENAME=" + std::string(f.marker) + f.eol + unix;
    range += marked;
    for (const std::string& wanted : Wanted(unix)) {
      ExpectTheSame(unix, wanted, static_cast<int>(f.offsets.size()), f.name);
      ExpectTheSame(marked, wanted, static_cast<int>(f.offsets.size()), f.name);
    }
  }
  // Each fixture after 300 KB of other discs' entries, so that the reader's
  // block has been filled and moved on before it comes.
  while (large.size() < 300000) large += RangeEntry("1234567" + std::to_string(large.size() % 10), "Other / Disc", {"a", "b", "c"}, "\r\n");
  for (const std::string& wanted : Wanted(range)) ExpectTheSame(large + range, wanted, 3, "after 300 KB");
}

TEST_F(EntrySearchTest, TheFuzzCorpus) {
  namespace fs = std::filesystem;
  const fs::path fuzz = fs::path(VCDDB_SOURCE_DIR) / "fuzz" / "localdb";
  int files = 0;
  for (const char* corpus : {"fuzz_entry_reader_corpus", "fuzz_range_rewrite_corpus"}) {
    for (const fs::directory_entry& entry : fs::directory_iterator(fuzz / corpus)) {
      const std::string input = ReadFile(entry.path().string());
      if (input.empty()) continue;
      // The first byte is the target's choice (tracks, or replace or remove).
      const std::string text = input.substr(1);
      for (const std::string& wanted : Wanted(text)) {
        ExpectTheSame(text, wanted, 2, entry.path().filename().string());
        ExpectTheSame(text, wanted, 12, entry.path().filename().string());
      }
      ++files;
    }
  }
  EXPECT_GE(files, 10);
}

// Files of lines drawn from those that decide where entries begin and what
// they list: markers, headers, "DISCID=" lines holding the ID whole, cut in
// two over lines, or in other entries' titles, comments of revisions, blank
// lines, lines longer than a piece, and runs of plain data between them.
std::string LineSoup(std::mt19937& random, std::size_t size, const char* eol) {
  const std::vector<std::string> lines = {
      "#FILENAME=0d012c02", "#FILENAME=12345678", "#FILENAME=0d012c02   ", "# xmcd CD database file", "# xmcd",
      "#", "#\t150", "# Revision: 4", "# Revision: 9", "# Submitted via: other 2.0", "# Processed by: cddbd",
      "", "   ", "DISCID=0d012c02", "DISCID=12345678", "DISCID=12345678,0d012c02", "DISCID=0d01", "DISCID=2c02",
      "DISCID=0d012c", "DISCID=02,87654321", "DISCID=", "DTITLE=Artist / 0d012c02 in a title", "DTITLE=A / B",
      "TTITLE0=One", "TTITLE1=Two 0d012c02", "EXTD=notes", "EXTT0=", "DYEAR=1999", "PLAYORDER=",
      std::string("TTITLE0=cut\0here", 16), "DISCID=0d01\r2c02",
      "DISCID=" + std::string(2036, '1') + "0d012c02",  // the ID across the first piece's end
      "TTITLE1=" + std::string(5000, 'y'),
  };
  // Plain data in runs, as most of a real range file is.
  std::vector<std::string> data;
  for (int i = 0; i < 40; ++i) data.push_back("TTITLE" + std::to_string(i % 13) + "=Song " + std::to_string(i));
  std::string text;
  while (text.size() < size) {
    const auto pick = random() % 100;
    if (pick < 60) {
      for (auto n = random() % 60; n > 0; --n) text += data[random() % data.size()] + eol;
    } else {
      text += lines[random() % lines.size()] + eol;
    }
  }
  if (random() % 4 == 0) text.resize(text.size() - 1);  // a last line without its line end (or a CR alone)
  return text;
}

TEST_F(EntrySearchTest, FilesMadeToHitTheEdges) {
  std::mt19937 random(14);
  for (int round = 0; round < 60; ++round) {
    // Most small; some past two blocks of the reader, some with an entry
    // longer than the block and no "#FILENAME=" line in it.
    std::size_t size = round % 3 == 0 ? 700000 : 200 + random() % 6000;
    const char* eol = round % 2 == 0 ? "\r\n" : "\n";
    std::string text = LineSoup(random, size, eol);
    if (round % 10 == 5) text.insert(text.size() / 2, std::string(300000, 'z') + eol);
    if (round % 10 == 7) {
      std::string lines;
      while (lines.size() < 300000) lines += std::string("TTITLE3=filler") + eol;
      text.insert(text.find(eol, text.size() / 3) + std::string(eol).size(), lines);
    }
    const std::string what = "round " + std::to_string(round);
    for (const std::string& wanted : {std::string(kId), std::string("12345678"), std::string("87654321")})
      ExpectTheSame(text, wanted, 2, what);
  }
}

TEST_F(EntrySearchTest, AListCutAtEveryPlace) {
  // The wanted ID cut in two over the last two of three "DISCID=" lines at
  // each of its places (whole on the second or the third at the ends), in
  // the last of many entries and in one among them.
  std::string others;
  while (others.size() < 200000) others += RangeEntry("1234567" + std::to_string(others.size() % 7), "O / D", {"x"});
  for (std::size_t cut = 0; cut <= 8; ++cut) {
    const std::string id = kId;
    std::string entry = RangeEntry("aaaaaaaa", "Cut / " + std::to_string(cut), {"t"});
    const std::string list = "DISCID=aaaaaaaa,\nDISCID=bbbbbbbb," + id.substr(0, cut) + "\nDISCID=" + id.substr(cut) +
                             ",cccccccc\n";
    entry.replace(entry.find("DISCID=aaaaaaaa\n"), 16, list);
    ExpectTheSame(others + entry, kId, 1, "last, cut at " + std::to_string(cut));
    ExpectTheSame(others + entry + others, kId, 1, "among others, cut at " + std::to_string(cut));
    // Found, with the list whole.
    WriteFile(path_, others + entry + others);
    StageDisc(kId, 1);
    platform::File file = platform::OpenFile(path_, platform::OpenMode::Read);
    EXPECT_EQ(ReadEntryFile(file, "rock"), 1) << cut;
    EXPECT_EQ(Value(DiscRecord.discIds), "aaaaaaaa,bbbbbbbb,0d012c02,cccccccc") << cut;
    EXPECT_EQ(Value(DiscRecord.artist), "Cut / " + std::to_string(cut)) << cut;
  }
}

TEST_F(EntrySearchTest, TheIdAcrossTheEndOfTheFirstBlock) {
  // The reader's first block ends at kBlockSize: the ID, the line feed before
  // a continued list and the "#FILENAME=" line of the entry each begin at
  // every place around it.
  constexpr std::size_t kEnd = BlockReader::kBlockSize;
  std::string others;
  while (others.size() < kEnd - 2000) others += RangeEntry("12345678", "O / D", {"x"}, "\r\n");
  for (std::size_t at = kEnd - 12; at <= kEnd + 2; ++at) {
    const std::string where = " at " + std::to_string(at) + " of " + std::to_string(kEnd);
    auto padded = [&](const std::string& head, std::size_t before, const std::string& tail) {
      // A comment of the length that brings the next line's chosen byte to at.
      std::string text = others + head + "# ";
      text += std::string(at - text.size() - 2 - before, 'p') + "\r\n" + tail;
      return text;
    };
    const std::string whole = padded("#FILENAME=aaaaaaaa\r\n# xmcd\r\n", 7,
                                     "DISCID=0d012c02\r\nDTITLE=Whole\r\n" + others);
    const std::string cut = padded("#FILENAME=aaaaaaaa\r\n# xmcd\r\n", 12,
                                   "DISCID=0d01\r\nDISCID=2c02\r\nDTITLE=Cut\r\n" + others);
    const std::string marker = padded("", 0, "#FILENAME=0d012c02\r\n# xmcd\r\nDISCID=0d012c02\r\nDTITLE=Marked\r\n");
    ASSERT_EQ(whole.substr(at, 8), kId) << where;
    ASSERT_EQ(cut.substr(at, 8), "\nDISCID=") << where;
    ASSERT_EQ(marker.substr(at, 10), "#FILENAME=") << where;
    for (const auto& [text, title] : {std::pair{whole, "Whole"}, std::pair{cut, "Cut"}, std::pair{marker, "Marked"}}) {
      ExpectTheSame(text, kId, 1, title + where);
      StageDisc(kId, 1);
      platform::File file = platform::OpenFile(path_, platform::OpenMode::Read);
      EXPECT_EQ(ReadEntryFile(file, "rock"), 1) << title << where;
      EXPECT_EQ(Value(DiscRecord.artist), title) << where;
    }
  }
}

}  // namespace
}  // namespace vcddb::test
