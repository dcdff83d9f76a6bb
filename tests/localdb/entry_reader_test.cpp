// The xmcd entry reader: which lines count, where the matched entry ends, and
// how a file's lines reach ParseEntryLine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "localdb/entry_reader.h"
#include "localdb/entry_writer.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

// Feeds made-up entry texts to the reader and checks what they leave in the shared DiscRecord.
// SetUp stages the wanted disc, a test builds a text with Lines or EntryText, ReadText reads it
// and returns 1 for a match or 0 for none, and Value and Title look into the record. Lines of one
// field are joined, so ResetRecord stands between reads whose fields must not mix. One test calls
// ParseEntryLine directly and has to clear entryMatched itself, as that flag carries over from
// line to line.
class EntryReaderTest : public LocalDbTest {
 protected:
  void SetUp() override {
    LocalDbTest::SetUp();
    // The log is on because one test checks its lines, and because the lookup then reads every
    // line of a file instead of searching for candidates.
    Attach({"LOGFILE=1"});
    // Ten tracks give the title slots 0 to 9, so TTITLE12 below lies outside them.
    StageDisc("0d012c02", 10);
  }
};

std::string Lines(const std::vector<std::string>& lines, const char* eol = "\n") {
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  return text;
}

TEST_F(EntryReaderTest, FieldLinesOfTheMatchedEntry) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int track;             // the track whose title is checked
    const char* expected;  // its title, or "<absent>"
  } cases[] = {
      {"joined without separator", {"DISCID=0d012c02", "TTITLE3=Part ", "TTITLE3=Two"}, 3, "Part Two"},
      {"index past the track count", {"DISCID=0d012c02", "TTITLE12=x"}, 9, "<absent>"},
      {"negative index", {"DISCID=0d012c02", "TTITLE-1=x"}, 0, "<absent>"},
      {"leading zero", {"DISCID=0d012c02", "TTITLE07=Seven"}, 7, "Seven"},
      {"no digits is index 0", {"DISCID=0d012c02", "TTITLE=Zero"}, 0, "Zero"},
      {"no equals sign", {"DISCID=0d012c02", "TTITLE5 Five"}, 5, "<absent>"},
      {"value keeps its equals signs", {"DISCID=0d012c02", "TTITLE2=a=b"}, 2, "a=b"},
      {"before the matching DISCID", {"TTITLE1=early", "DISCID=0d012c02"}, 1, "<absent>"},
      {"key is case-sensitive", {"DISCID=0d012c02", "ttitle1=x"}, 1, "<absent>"},
      {"CR LF removed", {"DISCID=0d012c02\r", "TTITLE4=Four\r"}, 4, "Four"},
      // 2^64 + 1: an index that wrapped around would be track 1.
      {"an index past any integer", {"DISCID=0d012c02", "TTITLE18446744073709551617=wrapped"}, 1, "<absent>"},
      {"NUL ends the text", {"DISCID=0d012c02", std::string("TTITLE6=ab\0cd", 13)}, 6, "ab"},
  };
  for (const Case& c : cases) {
    ResetRecord();
    EXPECT_EQ(ReadText(Lines(c.lines)), 1) << c.name;
    EXPECT_EQ(Title(static_cast<std::size_t>(c.track)), c.expected) << c.name;
  }
}

TEST_F(EntryReaderTest, DiscFieldsAndComments) {
  std::string text = Lines({"# xmcd", "# Revision: 7", "# Submitted via: Some Player 2.0", "# Submitted by a friend",
                            "DTITLE=ignored before the match", "DISCID=aaaaaaaa,bbbbbbbb,0d012c02", "DTITLE=Ann / ",
                            "DTITLE=Songs", "EXTD=YEAR: 1999", "EXTT1=note", "PLAYORDER=1,2,3"});
  EXPECT_EQ(ReadText(text, "jazz"), 1);
  EXPECT_EQ(Value(DiscRecord.artist), "Ann / Songs");
  EXPECT_EQ(Value(DiscRecord.discExtra), "YEAR: 1999");
  EXPECT_EQ(Value(DiscRecord.trackExtras[1]), "note");
  EXPECT_EQ(Value(DiscRecord.playOrder), "1,2,3");
  EXPECT_EQ(Value(DiscRecord.discIds), "aaaaaaaa,bbbbbbbb,0d012c02");
  EXPECT_STREQ(DiscRecord.category, "jazz");
  EXPECT_EQ(DiscRecord.revision, 7);
  EXPECT_STREQ(DiscRecord.submittedVia, "Some Player 2.0");

  struct Revision {
    const char* text;
    int value;
  } revisions[] = {{"7", 7}, {"  -3x", -3}, {"word", 0}, {"", 0}, {"99999999999", 2147483647}, {"+12", 12},
                   // Past any integer (2^64 + 7): held to the range, never wrapped.
                   {"18446744073709551623", 2147483647}, {"-18446744073709551623", -2147483647 - 1}};
  for (const Revision& r : revisions) {
    ResetRecord();
    EXPECT_EQ(ReadText(Lines({std::string("# Revision: ") + r.text, "DISCID=0d012c02"})), 1) << r.text;
    EXPECT_EQ(DiscRecord.revision, r.value) << r.text;
  }

  // A file without the disc leaves them as they were: the header read last
  // was another disc's.
  ResetRecord();
  DiscRecord.revision = 5;
  std::strcpy(DiscRecord.submittedVia, "before");
  EXPECT_EQ(ReadText(Lines({"# Revision: 9", "# Submitted via: Other 1.0", "DISCID=11111111"})), 0);
  EXPECT_EQ(DiscRecord.revision, 5);
  EXPECT_STREQ(DiscRecord.submittedVia, "before");
}

TEST_F(EntryReaderTest, FixedSlotsAreCutToFit) {
  std::string longVia(100, 'v');
  std::string longCategory(40, 'c');
  EXPECT_EQ(ReadText(Lines({"# Submitted via: " + longVia, "DISCID=0d012c02"}), longCategory.c_str()), 1);
  // The slots hold 79 and 31 characters plus the NUL that ends them.
  EXPECT_EQ(std::string(DiscRecord.submittedVia), std::string(79, 'v'));
  EXPECT_EQ(std::string(DiscRecord.category), std::string(31, 'c'));
}

TEST_F(EntryReaderTest, AFileWithoutTheDiscLeavesNoDiscIds) {
  // The reader passes two DISCID lists here, and neither may stay in the record, or a miss would
  // leave the IDs of a different disc.
  std::string text = EntryText("11111111,22222222", "A / B", {"x"}) + EntryText("33333333", "C / D", {"y"});
  EXPECT_EQ(ReadText(text), 0);
  EXPECT_FALSE(DiscRecord.discIds.has_value());
  EXPECT_FALSE(DiscRecord.artist.has_value());
  EXPECT_EQ(LogFrom("Found new entry in file"), (std::vector<std::string>{"Found new entry in file", "Found new discid: 11111111,22222222",
                                                     "Found new entry in file", "Found new discid: 33333333"}));
}

TEST_F(EntryReaderTest, TheMatchedEntryEndsWhereTheNextBegins) {
  // After the matched entry, each of these begins another one; none of its
  // lines may reach the record.
  struct Case {
    const char* name;
    std::string next;
  } cases[] = {
      {"next xmcd header", EntryText("99999999", "Other / Disc", {"other"}, "\n", 9)},
      {"next range file entry", "#FILENAME=99999999\n" + EntryText("99999999", "Other / Disc", {"other"}, "\n", 9)},
      {"next DISCID without header", "DISCID=99999999\nDTITLE=Other / Disc\nTTITLE0=other\n"},
  };
  for (const Case& c : cases) {
    ResetRecord();
    std::string text = EntryText("0d012c02", "Mine / Disc", {"mine", "two"}, "\n", 4) + c.next;
    EXPECT_EQ(ReadText(text), 1) << c.name;
    EXPECT_EQ(Value(DiscRecord.artist), "Mine / Disc") << c.name;
    // A leak would show as "mineother", since a second TTITLE0 is appended to the first. The
    // revision would likewise turn from 4 to 9.
    EXPECT_EQ(Title(0), "mine") << c.name;
    EXPECT_EQ(DiscRecord.revision, 4) << c.name;
    EXPECT_EQ(Value(DiscRecord.discIds), "0d012c02") << c.name;
  }
}

TEST_F(EntryReaderTest, ADiscIdListOverSeveralLinesIsOneList) {
  // As the writer cuts a list of more than 69 characters, in the middle of an ID.
  std::string list = "01010101,02020202,03030303,04040404,05050505,06060606,07070707,0d012c02,08080808";
  // Seven IDs with their commas take 63 characters, so the cut at 69 leaves "0d012c" on the first
  // line and "02,08080808" on the second. Neither line holds the wanted ID by itself.
  std::string text = "# xmcd\nDISCID=" + list.substr(0, 69) + "\nDISCID=" + list.substr(69) +
                     "\nDTITLE=Long / List\nTTITLE0=one\n";
  EXPECT_EQ(ReadText(text), 1);
  EXPECT_EQ(Value(DiscRecord.discIds), list);
  EXPECT_EQ(Title(0), "one");

  // The wanted ID itself cut in two: the joined list holds it.
  ResetRecord();
  EXPECT_EQ(ReadText("DISCID=11111111,0d01\nDISCID=2c02\nDTITLE=Cut / Id\n"), 1);
  EXPECT_EQ(Value(DiscRecord.artist), "Cut / Id");
}

TEST_F(EntryReaderTest, ParseEntryLineReportsTheEndOfTheEntry) {
  entryMatched = 0;
  // The second DISCID follows the first directly and so continues its list, joined without a
  // comma. The second "# xmcd" comes after the match and ends the entry, while the first one,
  // before any match, returns 0.
  std::vector<std::string> lines = {"# xmcd", "DISCID=0d012c02", "DISCID=ffffffff", "TTITLE0=a", "# xmcd", "TTITLE0=b"};
  std::vector<int> results;
  for (std::string& line : lines) results.push_back(ParseEntryLine(line.data(), "misc"));
  // Once the entry has ended, the lines after it are another entry's too.
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(entryMatched, 1);
  EXPECT_EQ(Value(DiscRecord.discIds), "0d012c02ffffffff");
  EXPECT_EQ(Title(0), "a");
  EXPECT_STREQ(DiscRecord.category, "misc");

  // Clearing entryMatched, as a server read does, starts a read afresh.
  ResetRecord();
  entryMatched = 0;
  std::vector<std::string> again = {"# xmcd", "DISCID=0d012c02", "TTITLE0=c"};
  for (std::string& line : again) EXPECT_EQ(ParseEntryLine(line.data(), "misc"), 0) << line;
  EXPECT_EQ(Title(0), "c");
}

TEST_F(EntryReaderTest, LongLinesArriveInPiecesThatGoOnWithTheirField) {
  // 2,047 characters, then the rest of the same line: the rest belongs to the
  // same field, and "TTITLE1=" inside a value starts no field.
  std::string first = "EXTD=" + std::string(2042, 'a');
  std::string text = "DISCID=0d012c02\n" + first + "TTITLE1=forged\n" + "TTITLE2=" + std::string(2992, 'b') + "\n" +
                     "DYEAR=" + std::string(3000, 'y') + "\n";
  EXPECT_EQ(ReadText(text), 1);
  EXPECT_EQ(Value(DiscRecord.discExtra), std::string(2042, 'a') + "TTITLE1=forged");
  EXPECT_EQ(Title(1), "<absent>");
  EXPECT_EQ(Title(2), std::string(2992, 'b'));
  ASSERT_EQ(DiscRecord.keptLines.size(), 1u);
  EXPECT_EQ(DiscRecord.keptLines[0].text, "DYEAR=" + std::string(3000, 'y'));

  // The lengths move the line end across the edge of a piece of 2,047 characters. 2046 with LF
  // just fits; 2046 with CR LF leaves the LF alone in the next piece; 2047 leaves the whole line
  // end there; 2048 leaves one character and the LF. 4094 and 4095 do the same at the second edge.
  struct Boundary {
    std::size_t length;  // of the line, without its line end
    const char* eol;
  } boundaries[] = {{2046, "\n"}, {2046, "\r\n"}, {2047, "\n"}, {2047, "\r\n"}, {2048, "\n"}, {4094, "\r\n"}, {4095, "\n"}};
  for (const Boundary& b : boundaries) {
    ResetRecord();
    std::string line = "TTITLE3=" + std::string(b.length - 8, 'c');
    EXPECT_EQ(ReadText("DISCID=0d012c02\n" + line + b.eol + "TTITLE4=next" + b.eol), 1);
    EXPECT_EQ(Title(3), std::string(b.length - 8, 'c')) << b.length << (b.eol[0] == '\r' ? " CR LF" : " LF");
    EXPECT_EQ(Title(4), "next") << b.length;
  }

  // A DISCID line longer than a piece is one list; a NUL ends a line's text,
  // in its later pieces too.
  ResetRecord();
  // The key and 2,040 characters fill the first piece, so the wanted ID arrives wholly in the
  // second.
  EXPECT_EQ(ReadText("DISCID=" + std::string(2040, 'f') + ",0d012c02\nTTITLE0=x\n"), 1);
  EXPECT_EQ(Title(0), "x");
  ResetRecord();
  // The line has 2,111 characters, so 64 of the z's come in a second piece that holds no NUL
  // itself. They must still be dropped.
  EXPECT_EQ(ReadText("DISCID=0d012c02\nTTITLE0=ab" + std::string(1, '\0') + std::string(2100, 'z') + "\n"), 1);
  EXPECT_EQ(Title(0), "ab");
}

TEST_F(EntryReaderTest, LinesNoFieldHoldsAreKeptInTheirPlaces) {
  std::string text = Lines({"#FILENAME=0d012c02", "# xmcd CD database file", "#", "# Track frame offsets:", "#\t150",
                            "#       13650", "#", "# Disc length: 302 secs", "#", "# Revision: 3",
                            "# Processed by: cddbd v1.5.2PL0 Copyright (c) Steve Scherf et al.",
                            "# Submitted via: ExactAudioCopy v0.99pb4", "#", "DISCID=0d012c02",
                            "DTITLE=The Lantern Makers / Harbour Lights", "DYEAR=1998", "DGENRE=Folk Rock",
                            "TTITLE0=Salt", "TTITLE1=Tide", "TTITLE2=a third track on a two-track disc", "TARTIST1=Guest",
                            "EXTD=", "# a note among the data", "EXTT0=", "EXTT1=", "PLAYORDER=", "XUNKNOWN=kept too"},
                           "\r\n");
  // Replaces the ten tracks of SetUp. With two, TTITLE2 has no slot and is kept as a line instead
  // of becoming a title.
  StageDisc("0d012c02", 2);
  EXPECT_EQ(ReadText(text), 1);
  EXPECT_EQ(DiscRecord.revision, 3);
  EXPECT_STREQ(DiscRecord.submittedVia, "ExactAudioCopy v0.99pb4");
  // The place is that of the last known field before the line, so a save can put it back there.
  // Lines the driver writes anew, such as the offsets, disc length and bare "#", are not kept.
  const std::vector<KeptLine> expected = {
      {KeptPlace::Header, "# Processed by: cddbd v1.5.2PL0 Copyright (c) Steve Scherf et al."},
      {KeptPlace::AfterDiscTitle, "DYEAR=1998"},
      {KeptPlace::AfterDiscTitle, "DGENRE=Folk Rock"},
      {KeptPlace::AfterTrackTitles, "TTITLE2=a third track on a two-track disc"},
      {KeptPlace::AfterTrackTitles, "TARTIST1=Guest"},
      {KeptPlace::AfterDiscExtra, "# a note among the data"},
      {KeptPlace::AfterPlayOrder, "XUNKNOWN=kept too"},
  };
  ASSERT_EQ(DiscRecord.keptLines.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(DiscRecord.keptLines[i].place, expected[i].place) << i;
    EXPECT_EQ(DiscRecord.keptLines[i].text, expected[i].text) << i;
  }
}

TEST_F(EntryReaderTest, NothingOfAnotherEntryReachesTheRecord) {
  // Entries without a "# xmcd" header, as some programs concatenate them: the
  // comments before a DISCID line that follows data are the next entry's
  // header, not the end of the one before.
  const std::string before = Lines({"# xmcd", "# Revision: 9", "# Submitted via: Before 1.0", "# Comment of before",
                                    "DISCID=11111111", "DTITLE=Before / Disc", "TTITLE0=b"});
  const std::string mine = Lines({"# Revision: 4", "# Submitted via: Mine 2.0", "# Comment of mine", "DISCID=0d012c02",
                                  "DTITLE=Mine / Disc", "TTITLE0=m"});
  const std::string after = Lines({"# Revision: 7", "# Submitted via: After 3.0", "# Comment of after",
                                   "DISCID=22222222", "DTITLE=After / Disc", "TTITLE0=a"});
  const std::string bare = Lines({"#", "DISCID=0d012c02", "DTITLE=Bare / Disc", "TTITLE0=n"});
  struct Case {
    const char* name;
    std::string text;
    int revision;
    const char* via;
    const char* artist;
    std::vector<std::string> kept;
  } cases[] = {
      {"between two", before + mine + after, 4, "Mine 2.0", "Mine / Disc", {"# Comment of mine"}},
      {"after a matched one", mine + after, 4, "Mine 2.0", "Mine / Disc", {"# Comment of mine"}},
      {"its own revision or none", before + bare + after, 0, "", "Bare / Disc", {}},
      // A blank line opens the run that turns out to be the next header.
      {"a blank line before the next header", mine + "DYEAR=2001\n\n" + after, 4, "Mine 2.0", "Mine / Disc",
       {"# Comment of mine", "DYEAR=2001"}},
      // A field line after a comment among the data ends what could have
      // been the next entry's header: the comment is the entry's own.
      {"a comment among the data", mine + "# a note of mine\nTTITLE1=more\n" + after, 4, "Mine 2.0", "Mine / Disc",
       {"# Comment of mine", "# a note of mine"}},
  };
  for (const Case& c : cases) {
    ResetRecord();
    EXPECT_EQ(ReadText(c.text), 1) << c.name;
    EXPECT_EQ(DiscRecord.revision, c.revision) << c.name;
    EXPECT_STREQ(DiscRecord.submittedVia, c.via) << c.name;
    EXPECT_EQ(Value(DiscRecord.artist), c.artist) << c.name;
    EXPECT_EQ(Value(DiscRecord.discIds), "0d012c02") << c.name;
    std::vector<std::string> kept;
    for (const KeptLine& line : DiscRecord.keptLines) kept.push_back(line.text);
    EXPECT_EQ(kept, c.kept) << c.name;
  }
}

TEST_F(EntryReaderTest, TheWritersOwnCommentsAreNeverKept) {
  // A save writes the header, the frame offsets and the revision anew: any of
  // them kept as the entry's own comment would be written twice, in the
  // header and wherever it stood. Other programs' comments stay.
  const std::string text = Lines({"# xmcd CD database file", "#", "# Track frame offsets:", "#       150", "#\t13650",
                                  "#", "# Disc length: 302 seconds", "# Revision:7", "# Revision: 4",
                                  "# Submitted via: Player 1.0", "# Processed by: cddbd", "#", "DISCID=0d012c02",
                                  "# Revision: 9", "DTITLE=A / B", "TTITLE0=x", "#\t150", "# a note", "#  ",
                                  "PLAYORDER=", "# Disc length: 5 seconds", "#"},
                                 "\r\n");
  StageDisc("0d012c02", 2);
  ASSERT_EQ(ReadText(text), 1);
  EXPECT_EQ(DiscRecord.revision, 4);
  std::vector<std::string> kept;
  for (const KeptLine& line : DiscRecord.keptLines) kept.push_back(line.text);
  EXPECT_EQ(kept, (std::vector<std::string>{"# Processed by: cddbd", "# a note"}));
  // Written back, each of the writer's lines is there once.
  std::string written;
  WriteEntry(written, true, "\n");
  auto count = [&](const std::string& start) {
    int n = 0;
    for (std::size_t at = 0; at < written.size(); at = written.find('\n', at) + 1)
      n += written.compare(at, start.size(), start) == 0 ? 1 : 0;
    return n;
  };
  EXPECT_EQ(count("# Revision:"), 1) << written;
  EXPECT_EQ(count("# Disc length:"), 1) << written;
  EXPECT_EQ(count("# Track frame offsets:"), 1) << written;
  EXPECT_EQ(count("#\t150"), 1) << written;
  EXPECT_EQ(count("# a note"), 1) << written;
}

TEST_F(EntryReaderTest, LastLineWithoutLineEndAndEmptyFiles) {
  // The final line counts without a line feed, as in a file cut off or saved by an editor that
  // adds none.
  EXPECT_EQ(ReadText("DISCID=0d012c02\nTTITLE0=end"), 1);
  EXPECT_EQ(Title(0), "end");
  ResetRecord();
  EXPECT_EQ(ReadText(""), 0);
  EXPECT_EQ(ReadText("\n\n\r\n"), 0);
}

TEST_F(EntryReaderTest, WithoutADiscIdNothingMatches) {
  // An empty ID is contained in any text, so a plain search for it would match the first DISCID
  // line met. No disc ID has to mean no match.
  DiscToc.discId[0] = '\0';
  EXPECT_EQ(ReadText("DISCID=0d012c02\nTTITLE0=x\n"), 0);
  EXPECT_FALSE(DiscRecord.trackTitles[0].has_value());
}

}  // namespace
}  // namespace vcddb::test
