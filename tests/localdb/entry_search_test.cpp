// The search of a database file for the entries that could list a disc ID:
// what it finds, and that reading only those gives what reading every line
// gives, for the lookup (ReadEntryFileByLines is the reference) and for the
// save's plan alike, over the fixtures, the fuzz corpus and files made to
// hit the edges of the search (a list continued over lines, the ID cut by a
// piece or a window, entries without a "#FILENAME=" line, one longer than
// the reader's block), and files of the shapes other programs write (no
// "#FILENAME=" lines, long lines, comments only, empty lines). Each test runs
// once for each width of the search (words, SSE2, AVX2), the wider ones
// turned off through the test platform: every machine runs the form that the
// 32-bit module takes on a processor without AVX2.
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
#include "platform/testing/seams.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "tests/localdb/entry_fixtures.h"
#include "tests/localdb/localdb_fixture.h"
#include "tests/support/reading_text.h"

namespace vcddb::test {
namespace {

constexpr const char* kId = "0d012c02";

using platform::ProcessorFeature;
using platform::testing::TurnProcessorFeatureOff;

const char* WidthName(SearchWidth width) {
  switch (width) {
    case SearchWidth::Words: return "Words";
    case SearchWidth::Sse2: return "Sse2";
    case SearchWidth::Avx2: return "Avx2";
  }
  return "?";
}

// The search narrowed to a width for the length of a test.
class Width {
 public:
  explicit Width(SearchWidth width) {
    TurnProcessorFeatureOff(ProcessorFeature::Avx2, width != SearchWidth::Avx2);
    TurnProcessorFeatureOff(ProcessorFeature::Sse2, width == SearchWidth::Words);
    // Narrower than asked only where the processor lacks AVX2: the machines
    // the tests run on have SSE2, also under Wine.
    if (width == SearchWidth::Avx2) {
      EXPECT_NE(ChosenSearchWidth(), SearchWidth::Words);
    } else {
      EXPECT_EQ(ChosenSearchWidth(), width);
    }
  }
  ~Width() {
    TurnProcessorFeatureOff(ProcessorFeature::Avx2, false);
    TurnProcessorFeatureOff(ProcessorFeature::Sse2, false);
  }
  Width(const Width&) = delete;
  Width& operator=(const Width&) = delete;
};

std::string WidthTestName(const testing::TestParamInfo<SearchWidth>& info) { return WidthName(info.param); }

const auto kWidths = testing::Values(SearchWidth::Words, SearchWidth::Sse2, SearchWidth::Avx2);

class FindCandidateTest : public testing::TestWithParam<SearchWidth> {
 protected:
  Width width_{GetParam()};
};
INSTANTIATE_TEST_SUITE_P(EachWidth, FindCandidateTest, kWidths, WidthTestName);

TEST_P(FindCandidateTest, TheIdInADiscIdLineAtEveryPlaceAndWhereTheWindowCutsIt) {
  // A "DISCID=" line holding the ID put at every place among fillers that
  // pass the first test of many positions (line feeds, capitals four bytes
  // on) and then fail it: the candidate is the line feed before it. The ID
  // anywhere else (a title) is none.
  for (const std::string unit : {"x", "\nEXTD=a", "\n#\t1", "0d012c0", "\nDTITLE=0d012c02", "DISCID=\n"}) {
    for (std::size_t at = 0; at < 72; ++at) {
      for (const char* key : {"DISCID=", "DTITLE="}) {
        std::string text;
        while (text.size() < 120) text += unit;
        const std::string line = "\n" + std::string(key) + "aaaaaaaa," + kId + "\n";
        text.replace(at, line.size(), line);
        const bool listed = key[1] == 'I';
        const std::string what = "'" + unit + "', " + key + " at " + std::to_string(at);
        const char* d = text.data();
        const std::size_t size = text.size();
        // A filler made of "DISCID=" lines has candidates of its own before the line.
        if (unit != "DISCID=\n") {
          EXPECT_EQ(FindCandidate(d, 0, size, size, kId), listed ? at : kNotFound) << what;
        }
        if (!listed) continue;
        EXPECT_EQ(FindCandidate(d, at, size, size, kId), at) << what;
        EXPECT_EQ(FindCandidate(d, at, at, size, kId), kNotFound) << what << ": beyond the limit";
        // A line that runs past the data might hold it: a candidate, to be read.
        EXPECT_EQ(FindCandidate(d, at, at + 12, at + 12, kId), at) << what << ": cut by the end";
        EXPECT_EQ(FindCandidate(d, at, at + 7, at + 7, kId), kNotFound) << what << ": cut before its key ends";
        EXPECT_EQ(FindCandidate(d, 0, size, size, ""), FindCandidate(d, 0, size, size, "zzzzzzzz")) << what;
      }
    }
  }
  // A list on the first line: no line feed before it.
  const std::string first = std::string("DISCID=") + kId + "\nDTITLE=a\n";
  EXPECT_EQ(FindCandidate(first.data(), 0, first.size(), first.size(), kId), 0u);
  EXPECT_EQ(FindCandidate(first.data(), 0, first.size(), first.size(), "ffffffff"), kNotFound);
}

TEST_P(FindCandidateTest, AListContinuedOnTheNextLine) {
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

TEST_P(FindCandidateTest, TheRestartsBeforeTheCandidate) {
  // The last line before the candidate from which the reading can go on: a
  // "#FILENAME=" line, or a "DISCID=" line that is neither continued nor a
  // continuation and ends before the candidate.
  struct Case {
    const char* text;
    std::size_t candidate;
    std::size_t restart;
  } cases[] = {
      {"x\n#FILENAME=a\nDISCID=0d012c02\n", 13, 2},
      {"x\nDISCID=11111111\nDTITLE=a\nDISCID=0d012c02\n", 26, 2},
      // The candidate on the "DISCID=" line itself, or on the line that
      // continues it: the one before counts.
      {"x\nDISCID=1\nDTITLE=a\nDISCID=2,0d012c02\n", 19, 2},
      {"x\nDISCID=1\nDTITLE=a\nDISCID=2\nDISCID=0d012c02\n", 28, 2},
      {"x\nDISCID=1\nDISCID=0d012c02\n", 10, kNotFound},
      // The later of a marker and a "DISCID=" line.
      {"x\nDISCID=1\n#FILENAME=b\nDISCID=0d012c02\n", 22, 11},
      {"x\n#FILENAME=b\nDISCID=1\nDTITLE=t\nDISCID=0d012c02\n", 31, 14},
      // Not restarts: not at a line start, another key, no "=".
      {"x #FILENAME=b\n DISCID=1\nDISCIDS=1\n#FILENAME\nDISCID=0d012c02\n", 43, kNotFound},
      {"x\nDISCID=1\nDTITLE=a\n", kNotFound, 2},
      // A marker whose ten bytes end the data, as at the end of a window.
      {"x\nDISCID=1\nDTITLE=a\n#FILENAME=", kNotFound, 20},
      // The ID in a title: no candidate.
      {"x\nDISCID=1\nDTITLE=0d012c02\n", kNotFound, 2},
  };
  for (const Case& c : cases) {
    for (std::size_t shift = 0; shift < 40; ++shift) {
      const std::string text = "y" + std::string(shift, '\n') + c.text;
      auto at = [&](std::size_t offset) { return offset == kNotFound ? kNotFound : offset + shift + 1; };
      Restarts restarts;
      const std::size_t candidate = FindCandidate(text.data(), 0, text.size(), text.size(), kId, restarts);
      EXPECT_EQ(candidate, at(c.candidate)) << c.text << " after " << shift;
      EXPECT_EQ(restarts.Before(text.data(), candidate == kNotFound ? text.size() : candidate), at(c.restart))
          << c.text << " after " << shift;
    }
  }
}

TEST_P(FindCandidateTest, TheLastLineFeed) {
  for (std::size_t n = 0; n < 40; ++n) {
    for (std::size_t at = 0; at <= n; ++at) {
      std::string text(n, 'x');
      if (at < n) text[at] = '\n';
      EXPECT_EQ(LastLineFeed(text.data(), n), at < n ? at : kNotFound) << n << " " << at;
      if (at + 1 < n) {
        text[n - 1] = '\n';
        EXPECT_EQ(LastLineFeed(text.data(), n), n - 1) << n << " " << at;
      }
    }
  }
}

// A log's lines without their time stamps.
std::string WithoutStamps(const std::string& log) {
  std::string lines;
  for (std::size_t at = 0; at < log.size();) {
    std::size_t end = log.find('\n', at);
    end = end == std::string::npos ? log.size() : end + 1;
    lines += log.substr(at, end - at).substr(std::min<std::size_t>(6, end - at));
    at = end;
  }
  return lines;
}

class EntrySearchTest : public LocalDbTest, public testing::WithParamInterface<SearchWidth> {
 protected:
  Width width_{GetParam()};

  // The log off: with it on, the lookup reads every line anyway.
  void SetUp() override {
    LocalDbTest::SetUp();
    Attach({"LOGFILE=0"});
    path_ = dir.path() + "/range";
  }

  // Both readings of text for the disc wanted, with a record of tracks
  // slots, with the log off and on (and the log they write, but for its time
  // stamps), and both plans of a save of it.
  void ExpectTheSame(const std::string& text, const std::string& wanted, int tracks, const std::string& what) {
    WriteFile(path_, text);
    auto read = [&](int (*reader)(platform::File&, const char*)) {
      StageDisc(wanted.c_str(), tracks);
      platform::File file = platform::OpenFile(path_, platform::OpenMode::Read);
      return RecordText(reader(file, "rock"));
    };
    EXPECT_EQ(read(ReadEntryFile), read(ReadEntryFileByLines)) << what << ", disc " << wanted;
    auto logged = [&](int (*reader)(platform::File&, const char*)) {
      std::filesystem::remove(dir.LogPath());
      DriverSettings.LOGFILE = 1;
      std::string record;
      {
        LogSession session;
        record = read(reader);
      }
      DriverSettings.LOGFILE = 0;
      return record + WithoutStamps(ReadFile(dir.LogPath()));
    };
    EXPECT_EQ(logged(ReadEntryFile), logged(ReadEntryFileByLines)) << what << ", disc " << wanted << ", the log on";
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
INSTANTIATE_TEST_SUITE_P(EachWidth, EntrySearchTest, kWidths, WidthTestName);

TEST_P(EntrySearchTest, TheFixturesInBothLayoutsAndInALargeRangeFile) {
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

TEST_P(EntrySearchTest, TheFuzzCorpus) {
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
std::string LineSoup(std::mt19937& random, std::size_t size, const char* eol, bool markers = true) {
  std::vector<std::string> lines = {
      "#FILENAME=0d012c02", "#FILENAME=12345678", "#FILENAME=0d012c02   ", "# xmcd CD database file", "# xmcd",
      "#", "#\t150", "# Revision: 4", "# Revision: 9", "# Submitted via: other 2.0", "# Processed by: cddbd",
      "", "   ", "DISCID=0d012c02", "DISCID=12345678", "DISCID=12345678,0d012c02", "DISCID=0d01", "DISCID=2c02",
      "DISCID=0d012c", "DISCID=02,87654321", "DISCID=", "DTITLE=Artist / 0d012c02 in a title", "DTITLE=A / B",
      "TTITLE0=One", "TTITLE1=Two 0d012c02", "EXTD=notes", "EXTT0=", "DYEAR=1999", "PLAYORDER=",
      std::string("TTITLE0=cut\0here", 16), "DISCID=0d01\r2c02",
      "DISCID=" + std::string(2036, '1') + "0d012c02",  // the ID across the first piece's end
      "TTITLE1=" + std::string(5000, 'y'),
  };
  // Files that other programs wrote have none: the "DISCID=" lines are the
  // only restarts.
  if (!markers) std::erase_if(lines, [](const std::string& line) { return line.starts_with("#FILENAME="); });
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

TEST_P(EntrySearchTest, FilesMadeToHitTheEdges) {
  std::mt19937 random(14);
  for (int round = 0; round < 60; ++round) {
    // Most small; some past two blocks of the reader, some with an entry
    // longer than the block and no "#FILENAME=" line in it.
    std::size_t size = round % 3 == 0 ? 700000 : 200 + random() % 6000;
    const char* eol = round % 2 == 0 ? "\r\n" : "\n";
    std::string text = LineSoup(random, size, eol, round % 4 != 1);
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

TEST_P(EntrySearchTest, AListCutAtEveryPlace) {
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

TEST_P(EntrySearchTest, TheIdAcrossTheEndOfTheFirstBlock) {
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

// An entry as other programs write it: no "#FILENAME=" line; title lines of
// a given length, comment and empty lines where asked.
std::string PlainEntry(const std::string& id, const std::string& title, std::size_t titleLength, const char* eol,
                       int revision, bool emptyLines) {
  std::string text = EntryText(id, title, {std::string(titleLength, 't'), "Two " + std::string(titleLength, 'u')},
                               eol, revision);
  if (!emptyLines) return text;
  std::string spaced;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at) + 1;
    spaced += text.substr(at, end - at) + eol + eol;
    at = end;
  }
  return spaced;
}

TEST_P(EntrySearchTest, TheShapesOfFilesWithoutMarkers) {
  struct Shape {
    const char* name;
    std::size_t titleLength;
    bool emptyLines;
  } shapes[] = {{"plain", 40, false}, {"100 KB lines", 100000, false}, {"empty lines", 40, true}};
  for (const Shape& shape : shapes) {
    for (const char* eol : {"\r\n", "\n"}) {
      std::string others;
      for (unsigned n = 0; others.size() < 700000; ++n) {
        // Some hold the wanted ID in a title: candidates that do not match.
        const std::string title = n % 7 == 3 ? "Other / 0d012c02 in a title" : "Other / Disc";
        others += PlainEntry("1234567" + std::to_string(n % 10), title, shape.titleLength, eol, 1, shape.emptyLines);
      }
      const std::string wanted = PlainEntry(std::string("aaaaaaaa,") + kId, "Wanted / Disc", 40, eol, 7, shape.emptyLines);
      const std::string what = std::string(shape.name) + (eol[0] == '\r' ? ", CR LF" : ", LF");
      for (const auto& [text, where] : {std::pair{others + wanted, "last"}, std::pair{others + wanted + others, "among"},
                                        std::pair{wanted + others, "first"}, std::pair{others, "absent"}}) {
        ExpectTheSame(text, kId, 2, what + ", " + where);
        ExpectTheSame(text, "12345673", 2, what + ", " + where);
        StageDisc(kId, 2);
        platform::File file = platform::OpenFile(path_, platform::OpenMode::Read);
        const bool absent = std::string_view(where) == "absent";
        EXPECT_EQ(ReadEntryFile(file, "rock"), absent ? 0 : 1) << what << ", " << where;
        if (absent) continue;
        EXPECT_EQ(Value(DiscRecord.artist), "Wanted / Disc") << what << ", " << where;
        EXPECT_EQ(DiscRecord.revision, 7) << what << ", " << where;
      }
    }
  }
}

TEST_P(EntrySearchTest, CommentsOnlyAndAHeaderLongerThanTheBlock) {
  // No restart before the entry at all: its header of comments runs over
  // blocks, and is read again from its start once the ID is found.
  for (const char* eol : {"\r\n", "\n"}) {
    std::string comments;
    for (unsigned n = 0; comments.size() < 3 * BlockReader::kBlockSize; ++n)
      comments += "# a comment line of another program, number " + std::to_string(n) + eol;
    std::string entry = "# xmcd" + std::string(eol) + "# Revision: 3" + eol + comments + "# Processed by: kept" + eol +
                        "DISCID=" + kId + eol + "DTITLE=Long / Header" + eol + "TTITLE0=one" + eol;
    const std::string what = eol[0] == '\r' ? "CR LF" : "LF";
    ExpectTheSame(comments, kId, 1, "comments only, " + what);
    ExpectTheSame(comments + entry, kId, 1, "after comments, " + what);
    ExpectTheSame(PlainEntry("11111111", "O / D", 40, eol, 1, false) + entry, kId, 1, "after an entry, " + what);
    StageDisc(kId, 1);
    platform::File file = platform::OpenFile(path_, platform::OpenMode::Read);
    ASSERT_EQ(ReadEntryFile(file, "rock"), 1) << what;
    EXPECT_EQ(Value(DiscRecord.artist), "Long / Header") << what;
    EXPECT_EQ(DiscRecord.revision, 3) << what;
    ASSERT_FALSE(DiscRecord.keptLines.empty()) << what;
    EXPECT_EQ(DiscRecord.keptLines.back().text, "# Processed by: kept") << what;
  }
}

}  // namespace
}  // namespace vcddb::test
