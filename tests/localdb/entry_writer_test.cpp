// The xmcd entry writer: the entry line by line, wrapping, the two forms, and
// values that hold line breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/utf8.h"
#include "localdb/entry_lines.h"
#include "localdb/entry_writer.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

// Checks the text the entry writer makes from the shared DiscRecord, by exact lines where the
// layout matters. SetUp stages a disc of three tracks, a test fills in fields of the global
// record, and Capture collects what WriteEntry or WriteWrappedField appends. The flag given to
// WriteEntry picks the form: true for the store, false for a submission. SplitLines then gives the
// lines to compare, and one test reads the text back to see that values stayed in their fields.
// Since the record is global, tables that set several of its fields reset it between cases.
class EntryWriterTest : public LocalDbTest {
 protected:
  // The expected texts rest on this disc: three tracks give offsets 150, 10150 and 20150, a length
  // of 600 seconds and three lines each of TTITLE and EXTT. Another track count shifts the line
  // numbers and counts used below.
  void SetUp() override {
    LocalDbTest::SetUp();
    Attach();
    StageDisc("0d012c02", 3);
  }

  // What write appends to an empty text. The cases write LF line ends, not
  // the platform's own (CR LF on Windows), so that they hold everywhere.
  template <typename Write>
  static std::string Capture(Write write) {
    std::string text;
    // The callback has to take its string by reference, or the text returned here stays empty.
    write(text);
    return text;
  }

  // Only text ended by LF counts as a line: "a\nb" gives just "a", and an empty text gives no
  // lines. A last line without its end therefore shows up as a missing line.
  static std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
      lines.push_back(text.substr(start, lf - start));
    return lines;
  }
};

TEST_F(EntryWriterTest, SubmissionFormOfAnEmptyRecord) {
  DiscRecord.discIds = "ffffffff";          // a submission carries the current ID alone
  DiscRecord.playOrder = "1 2";             // and never a play order
  CopyToSlot(DiscRecord.submittedVia, "x");  // and always names this driver
  std::string text = Capture([](std::string& f) { WriteEntry(f, false, "\n"); });
  // Comparing the whole text also fixes the order of the fields, the tabs before the offsets and
  // the final line end. None of the three values set above may show in it.
  EXPECT_EQ(text,
            "# xmcd CD database file\n"
            "# This entry follows the xmcd CD database format; lines starting with # are comments.\n"
            "#\n# Track frame offsets:\n#\t150\n#\t10150\n#\t20150\n#\n# Disc length: 600 seconds\n#\n"
            "# Revision: 0\n# Submitted via: VantrelCDPlayer(CDDB) 1.07\n#\n"
            "DISCID=0d012c02\nDTITLE= / \nTTITLE0=\nTTITLE1=\nTTITLE2=\nEXTD=\nEXTT0=\nEXTT1=\nEXTT2=\nPLAYORDER=\n");
}

TEST_F(EntryWriterTest, StoreForm) {
  struct Case {
    const char* name;
    const char* via;         // submittedVia
    const char* discIds;     // nullptr: absent
    const char* viaLine;     // expected line 10
    const char* discIdLine;  // expected DISCID line
  } cases[] = {
      {"own client", "", nullptr, "# Submitted via: VantrelCDPlayer(CDDB) 1.07", "DISCID=0d012c02"},
      {"kept client and list", "Other 3.1", "0d012c02,12345678", "# Submitted via: Other 3.1",
       "DISCID=0d012c02,12345678"},
  };
  for (const Case& c : cases) {
    // Clears what the case before has set, so that a null discIds really means absent. The staged
    // ID and offsets outlast the reset, as the expected lines need them.
    ResetRecord();
    CopyToSlot(DiscRecord.submittedVia, c.via);
    if (c.discIds) DiscRecord.discIds = c.discIds;
    DiscRecord.revision = 3;
    std::vector<std::string> lines = SplitLines(Capture([](std::string& f) { WriteEntry(f, true, "\n"); }));
    // The last index used below is 13: two opening lines, "#", the offsets heading, three offsets,
    // "#", the length and "#" fill 0 to 9, then come revision, client, "#" and DISCID. Stopping
    // here keeps a short text from being indexed past its end.
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(lines[10], "# Revision: 3") << c.name;
    EXPECT_EQ(lines[11], c.viaLine) << c.name;
    EXPECT_EQ(lines[13], c.discIdLine) << c.name;
  }
}

TEST_F(EntryWriterTest, LongValuesAreCutAtFixedWidths) {
  // A line holds at most 76 characters, key and "=" included, so the room for the value shrinks as
  // the key grows: DTITLE leaves 76 - 7 = 69, TTITLE10 leaves 67. A value of 150 under DTITLE thus
  // gives 69, 69 and 12. An exact fit adds no empty line after it, and an empty value still gets
  // its one line.
  struct Case {
    const char* key;
    std::size_t length;
    std::vector<std::size_t> pieces;  // value characters per line
  } cases[] = {
      {"DTITLE", 150, {69, 69, 12}}, {"DISCID", 69, {69}},     {"DISCID", 70, {69, 1}},
      {"TTITLE9", 68, {68}},         {"TTITLE10", 68, {67, 1}}, {"EXTD", 71, {71}},
      {"EXTT12", 140, {69, 69, 2}},  {"PLAYORDER", 67, {66, 1}}, {"EXTD", 0, {0}},
  };
  for (const Case& c : cases) {
    std::string value;
    // The running alphabet makes a lost, repeated or swapped piece visible in the joined value,
    // which a single repeated letter would hide.
    for (std::size_t i = 0; i < c.length; ++i) value += static_cast<char>('a' + i % 26);
    std::vector<std::string> lines =
        SplitLines(Capture([&](std::string& f) { WriteWrappedField(f, c.key, value.c_str(), "\n"); }));
    std::vector<std::size_t> pieces;
    std::string joined;
    for (const std::string& line : lines) {
      // Searching backwards from position 0 can match only at the start, so this demands the full
      // key on continuation lines too.
      ASSERT_EQ(line.rfind(std::string(c.key) + "=", 0), 0u) << line;
      EXPECT_LE(line.size(), 76u);
      pieces.push_back(line.size() - std::strlen(c.key) - 1);
      joined += line.substr(std::strlen(c.key) + 1);
    }
    EXPECT_EQ(pieces, c.pieces) << c.key << " " << c.length;
    EXPECT_EQ(joined, value) << c.key;
  }
}

TEST_F(EntryWriterTest, AUtf8ValueIsCutBetweenCharacters) {
  // "é" is two bytes and "€" three: cut by bytes at 69, each would be split.
  struct Case {
    const char* name;
    std::string value;
    bool utf8;  // each line on its own is valid UTF-8
  } cases[] = {
      {"two-byte characters", "a" + [] { std::string s; for (int i = 0; i < 60; ++i) s += "\xC3\xA9"; return s; }(), true},
      {"three-byte characters", [] { std::string s; for (int i = 0; i < 50; ++i) s += "\xE2\x82\xAC"; return s; }(), true},
      {"four-byte characters", "xy" + [] { std::string s; for (int i = 0; i < 40; ++i) s += "\xF0\x9F\x8E\xB5"; return s; }(), true},
      // Windows-1252 text is cut by bytes, as every byte is a character.
      {"Windows-1252", std::string(68, 'a') + "\xE9\xE9\xE9", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines =
        SplitLines(Capture([&](std::string& f) { WriteWrappedField(f, "DTITLE", c.value.c_str(), "\n"); }));
    std::string joined;
    for (const std::string& line : lines) {
      // Skips the seven characters of "DTITLE=". In the four-byte case "xy" and 16 characters take
      // 66 of the 69 bytes; the 3 left cannot hold another, so the piece has to end early.
      std::string piece = line.substr(7);
      EXPECT_LE(piece.size(), 69u) << c.name;
      if (c.utf8) {
        EXPECT_TRUE(IsValidUtf8(piece)) << c.name << ": " << piece;
      }
      joined += piece;
    }
    // Without a second line no cut was made, and the checks above would prove nothing.
    EXPECT_GT(lines.size(), 1u) << c.name;
    EXPECT_EQ(joined, c.value) << c.name;
  }
  // 68 letters and a two-byte character make 70 bytes, one too many. The character moves whole to
  // the next line, and the first stays one byte short of its limit.
  EXPECT_EQ(SplitLines(Capture([](std::string& f) {
              WriteWrappedField(f, "DTITLE", (std::string(68, 'a') + "\xC3\xA9").c_str(), "\n");
            })),
            (std::vector<std::string>{"DTITLE=" + std::string(68, 'a'), "DTITLE=\xC3\xA9"}));
}

TEST_F(EntryWriterTest, KeptLinesGoBackWhereTheyWereInTheStoreFormOnly) {
  // One line for each place used, and two after the title to show that lines of the same place
  // keep their order. The header line lands between the revision and the client, and EXTT9, for a
  // track this disc lacks, follows the last EXTT line.
  DiscRecord.keptLines = {{KeptPlace::Header, "# Processed by: cddbd v1.5.2PL0"},
                          {KeptPlace::AfterDiscIds, "DNOTE=after the IDs"},
                          {KeptPlace::AfterDiscTitle, "DYEAR=1998"},
                          {KeptPlace::AfterDiscTitle, "DGENRE=Folk Rock"},
                          {KeptPlace::AfterTrackTitles, "TARTIST0=Guest"},
                          {KeptPlace::AfterDiscExtra, "# a note"},
                          {KeptPlace::AfterTrackExtras, "EXTT9=past the tracks"},
                          {KeptPlace::AfterPlayOrder, "XLAST=1"}};
  std::vector<std::string> lines = SplitLines(Capture([](std::string& f) { WriteEntry(f, true, "\n"); }));
  const std::vector<std::string> expected = {
      "# xmcd CD database file", std::string(kNoticeComment), "#", "# Track frame offsets:", "#\t150", "#\t10150",
      "#\t20150", "#", "# Disc length: 600 seconds", "#", "# Revision: 0", "# Processed by: cddbd v1.5.2PL0",
      "# Submitted via: VantrelCDPlayer(CDDB) 1.07", "#", "DISCID=0d012c02", "DNOTE=after the IDs", "DTITLE= / ",
      "DYEAR=1998", "DGENRE=Folk Rock", "TTITLE0=", "TTITLE1=", "TTITLE2=", "TARTIST0=Guest", "EXTD=", "# a note",
      "EXTT0=", "EXTT1=", "EXTT2=", "EXTT9=past the tracks", "PLAYORDER=", "XLAST=1"};
  EXPECT_EQ(lines, expected);
  // The submission carries the format's fields alone: the year and genre
  // among them, the other programs' lines not.
  std::vector<std::string> submission = SplitLines(Capture([](std::string& f) { WriteEntry(f, false, "\n"); }));
  // Six of the eight kept lines are gone; DYEAR and DGENRE stay, still between DTITLE and TTITLE0.
  const std::vector<std::string> submitted = {
      "# xmcd CD database file", std::string(kNoticeComment), "#", "# Track frame offsets:", "#\t150", "#\t10150",
      "#\t20150", "#", "# Disc length: 600 seconds", "#", "# Revision: 0",
      "# Submitted via: VantrelCDPlayer(CDDB) 1.07", "#", "DISCID=0d012c02", "DTITLE= / ", "DYEAR=1998",
      "DGENRE=Folk Rock", "TTITLE0=", "TTITLE1=", "TTITLE2=", "EXTD=", "EXTT0=", "EXTT1=", "EXTT2=", "PLAYORDER="};
  EXPECT_EQ(submission, submitted);
}

TEST_F(EntryWriterTest, ASubmissionCarriesTheYearAndGenreWhereTheFormatPutsThem) {
  // (the entry's kept lines, the submission's lines between DTITLE and TTITLE0)
  struct Case {
    const char* name;
    std::vector<KeptLine> kept;
    std::vector<std::string> between;
  } cases[] = {
      {"none", {}, {}},
      {"a genre read after the tracks", {{KeptPlace::AfterTrackTitles, "DGENRE=Sea Shanties"}},
       {"DGENRE=Sea Shanties"}},
      {"a year and genre in either order, and a key of another program's",
       {{KeptPlace::AfterDiscTitle, "DGENRE=Folk"}, {KeptPlace::AfterDiscTitle, "DYEAR=1998"},
        {KeptPlace::AfterDiscTitle, "DYEARS=1998-2001"}},
       {"DYEAR=1998", "DGENRE=Folk"}},
      {"a genre over two lines, joined and cut at the writer's width",
       {{KeptPlace::AfterDiscTitle, "DGENRE=" + std::string(60, 'g')}, {KeptPlace::AfterDiscTitle, "DGENRE=" + std::string(20, 'h')}},
       {"DGENRE=" + std::string(60, 'g') + std::string(9, 'h'), "DGENRE=" + std::string(11, 'h')}},
      {"empty, as the entry had it", {{KeptPlace::AfterDiscTitle, "DYEAR="}}, {"DYEAR="}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscRecord.keptLines = c.kept;
    std::vector<std::string> lines = SplitLines(Capture([](std::string& f) { WriteEntry(f, false, "\n"); }));
    auto title = std::find(lines.begin(), lines.end(), "DTITLE= / ");
    auto tracks = std::find(lines.begin(), lines.end(), "TTITLE0=");
    // The range built next is valid only if both lines were found.
    ASSERT_TRUE(title != lines.end() && tracks != lines.end());
    EXPECT_EQ(std::vector<std::string>(title + 1, tracks), c.between);
  }
}

TEST_F(EntryWriterTest, PlayOrderIsWrittenWithCommasAndKeptWithBlanks) {
  DiscRecord.playOrder = "1 3 5";
  std::string text = Capture([](std::string& f) { WriteEntry(f, true, "\n"); });
  // The leading line break ties the match to the start of a line, and the closing one rules out a
  // longer list.
  EXPECT_NE(text.find("\nPLAYORDER=1,3,5\n"), std::string::npos);
  EXPECT_EQ(Value(DiscRecord.playOrder), "1 3 5");
  DiscRecord.playOrder = "2,4 6";
  // The text is dropped, as the call is made for its effect on the record: writing leaves the play
  // order there with blanks alone, whatever mix it held before.
  Capture([](std::string& f) { WriteEntry(f, true, "\n"); });
  EXPECT_EQ(Value(DiscRecord.playOrder), "2 4 6");
}

TEST_F(EntryWriterTest, LineBreaksInValuesNeverReachTheFile) {
  // LF becomes a backslash and an n, and CR is dropped, so CR LF gives the same two characters as
  // LF alone.
  struct Case {
    const char* value;
    const char* written;
  } cases[] = {
      {"a\nb", "a\\nb"},
      {"a\r\nb", "a\\nb"},
      {"a\rb", "ab"},
      {"x\n#FILENAME=99999999\nDISCID=99999999", "x\\n#FILENAME=99999999\\nDISCID=99999999"},
      {"\n", "\\n"},
  };
  for (const Case& c : cases) {
    std::string text = Capture([&](std::string& f) { WriteWrappedField(f, "TTITLE0", c.value, "\n"); });
    EXPECT_EQ(text, std::string("TTITLE0=") + c.written + "\n") << c.written;
  }
  // A forged key in a title stays inside the title when the entry is read back.
  DiscRecord.trackTitles[0] = "one\nTTITLE1=forged";
  DiscRecord.artist = "A\r\nDTITLE=B";
  std::string entry = Capture([](std::string& f) { WriteEntry(f, true, "\n"); });
  // Empties the record so that the values checked below can come only from the text.
  ResetRecord();
  EXPECT_EQ(ReadText(entry), 1);
  // Reading does not turn the backslash and n back into a line break.
  EXPECT_EQ(Title(0), "one\\nTTITLE1=forged");
  EXPECT_EQ(Title(1), "");
  // The reader puts the whole DTITLE value into the artist, so the " / " written before the empty
  // title comes back with it.
  EXPECT_EQ(Value(DiscRecord.artist), "A\\nDTITLE=B / ");
}

TEST_F(EntryWriterTest, LineEndOfABinaryFile) {
  // With " / " the title value has 103 characters, which takes two DTITLE lines, so the break
  // inside a wrapped value is checked too.
  DiscRecord.artist = std::string(100, 'x');
  std::string text = Capture([](std::string& f) { WriteEntry(f, true, "\r\n"); });
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Testing both ways rules out a bare LF as well as a stray or doubled CR.
    if (text[i] == '\n') {
      ++lines;
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << i;
    } else if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << i;
    }
  }
  EXPECT_EQ(lines, 24u);  // 10 comment lines, 3 offsets, DISCID, 2 DTITLE, 3 + 1 + 3 fields, PLAYORDER
}

}  // namespace
}  // namespace vcddb::test
