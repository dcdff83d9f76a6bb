// Texts longer than the record holds: the lookup reads them cut and says so,
// and a save never writes a cut text back as if it were whole. It refuses,
// leaving the file as it was, until the host sets the cut field anew, which
// is then saved as set.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/disc_record.h"
#include "core/outcome.h"
#include "driver/lookup.h"
#include "driver/vcddb.h"
#include "tests/localdb/localdb_fixture.h"

namespace vcddb::test {
namespace {

constexpr const char* kDiscId = "a1b2c3d4";

// The disc's entry, with lines of its own among the header's comments, in
// place of the DISCID, DTITLE, TTITLE1, EXTD lines or after PLAYORDER.
struct Lines {
  std::string header;
  std::string discid = "DISCID=" + std::string(kDiscId) + "\n";
  std::string dtitle = "DTITLE=Artist / Title\n";
  std::string ttitle1 = "TTITLE1=Two\n";
  std::string extd = "EXTD=\n";
  std::string after;
};

// The entry's lines with one field's replaced.
Lines With(std::string Lines::*field, std::string text) {
  Lines l;
  l.*field = std::move(text);
  return l;
}

std::string Entry(const Lines& l) {
  return "# xmcd CD database file\n#\n# Revision: 3\n# Submitted via: fixture 1.0\n" + l.header + "#\n" + l.discid +
         l.dtitle + "TTITLE0=One\n" + l.ttitle1 + l.extd + "EXTT0=\nEXTT1=\nPLAYORDER=\n" + l.after;
}

// count lines of key "=" and width characters each.
std::string Repeated(const std::string& key, int count, std::size_t width, char fill) {
  std::string text;
  for (int i = 0; i < count; ++i) text += key + "=" + std::string(width, fill) + "\n";
  return text;
}

void Set(const char* key, const char* value) {
  char k[16];
  std::snprintf(k, sizeof k, "%s", key);
  DBSetInfo(kDiscId, k, value);
}

// The host hands the titles back, the first changed to first unless it is
// null.
void HandBackTitles(const char* first) {
  char** titles = DBGetTrackTitles(0, 2);
  std::vector<std::string> texts = {first != nullptr ? first : titles[0], titles[1]};
  DBFreeTrackTitles(titles, 2);
  char* back[] = {texts[0].data(), texts[1].data()};
  DBSetTrackTitles(0, back, 2);
}

class LongFieldsTest : public StoreTest {};

TEST_F(LongFieldsTest, ACutTextIsNeverSavedAsIfItWereWhole) {
  const std::string huge(100000, 'T');
  struct Case {
    const char* name;
    Lines lines;
    std::function<void()> edit;
    const char* refused;  // what the save was refused for; nullptr: saved
    const char* cut;      // the lookup's note of the cut
  } cases[] = {
      {"an EXTD of 90,000 characters in 400 short lines, a title edited", With(&Lines::extd, Repeated("EXTD", 400, 225, 'x')),
       [] { Set("TITLE", "Edited"); }, "its EXTD is 90,000 characters, more than the 65,535 the driver holds",
       "EXTD is 90,000 characters, more than the 65,535 the driver holds"},
      {"a title cut in its title part, set anew", With(&Lines::dtitle, "DTITLE=Artist / " + huge + "\n"),
       [] { Set("TITLE", "Short Title"); }, nullptr, "DTITLE is 100,009 characters"},
      {"a title cut in its title part, the artist set", With(&Lines::dtitle, "DTITLE=Artist / " + huge + "\n"),
       [] { Set("ARTIST", "Someone"); }, "its DTITLE is 100,009 characters", "DTITLE is 100,009 characters"},
      // The parting is past the cut: the title is lost with it.
      {"a title cut in its artist, the title set", With(&Lines::dtitle, "DTITLE=" + huge + " / Title\n"),
       [] { Set("TITLE", "Title"); }, "its DTITLE is 100,008 characters", "DTITLE is 100,008 characters"},
      {"a title cut in its artist, both set", With(&Lines::dtitle, "DTITLE=" + huge + " / Title\n"),
       [] {
         Set("ARTIST", "Someone");
         Set("TITLE", "Title");
       },
       nullptr, "DTITLE is 100,008 characters"},
      {"a track's title handed back cut", With(&Lines::ttitle1, "TTITLE1=" + huge + "\n"), [] { HandBackTitles("Uno"); },
       "its TTITLE1 is 100,000 characters", "TTITLE1 is 100,000 characters"},
      {"a track's title set anew", With(&Lines::ttitle1, "TTITLE1=" + huge + "\n"),
       [] {
         char one[] = "Uno", two[] = "Dos";
         char* titles[] = {one, two};
         DBSetTrackTitles(0, titles, 2);
       },
       nullptr, "TTITLE1 is 100,000 characters"},
      {"lines the driver keeps, 76,000 characters of them", With(&Lines::after, Repeated("DYEAR", 1000, 70, '1')),
       [] { Set("TITLE", "Edited"); },
       "its lines that the driver keeps as they are come to 76,000 characters, more than the 65,535 it holds",
       "lines that the driver keeps as they are come to 76,000 characters"},
      // The same bound for a line that comes in pieces, and for the header's
      // comments, which are held before the entry is known to be the disc's.
      {"one kept line of 90,000 characters", With(&Lines::after, "DYEAR=" + std::string(89994, '1') + "\n"),
       [] { Set("TITLE", "Edited"); },
       "its lines that the driver keeps as they are come to 90,000 characters, more than the 65,535 it holds",
       "lines that the driver keeps as they are come to 90,000 characters"},
      {"another program's header comments, 90,000 characters in 1,000 lines",
       With(&Lines::header, Repeated("# Note", 1000, 83, 'n')), [] { Set("TITLE", "Edited"); },
       "its lines that the driver keeps as they are come to 90,000 characters, more than the 65,535 it holds",
       "lines that the driver keeps as they are come to 90,000 characters"},
      {"one header comment of 90,000 characters", With(&Lines::header, "# " + std::string(89998, 'n') + "\n"),
       [] { Set("TITLE", "Edited"); },
       "its lines that the driver keeps as they are come to 90,000 characters, more than the 65,535 it holds",
       "lines that the driver keeps as they are come to 90,000 characters"},
      // The disc's ID at the head of a list that goes on over many lines:
      // saved back cut, the list would lose the rest.
      {"a DISCID list of 90,000 characters over 1,250 lines",
       With(&Lines::discid, "DISCID=" + std::string(kDiscId) + "," + Repeated("DISCID", 1249, 72, 'f').substr(7) +
                                "DISCID=" + std::string(63, 'f') + "\n"),
       [] { Set("TITLE", "Edited"); }, "its DISCID is 90,000 characters, more than the 65,535 the driver holds",
       "DISCID is 90,000 characters"},
  };
  const std::string before = RangeEntry("a1000000", "Before / Disc", {"b"});
  const std::string after = RangeEntry("a1ffffff", "After / Disc", {"a"});
  for (int type : {1, 2}) {
    for (const Case& c : cases) {
      const std::string where = std::string(c.name) + ", layout " + std::to_string(type);
      std::filesystem::remove_all(Db());
      AttachLayout(type);
      const std::string path = Db() + Native(type == 1 ? "/rock/a0toaf" : "/rock/a1b2c3d4");
      const std::string file =
          type == 1 ? before + "#FILENAME=" + kDiscId + "\n" + Entry(c.lines) + after : Entry(c.lines);
      WriteFile(path, file);
      StageDisc(kDiscId, 2);
      ASSERT_EQ(LookupDisc(true), 1) << where;
      bool noted = false;
      for (const std::string& line : LogMessages()) noted = noted || line.rfind(c.cut, 0) == 0;
      EXPECT_TRUE(noted) << where;
      // The outcome of the lookup carries the cut.
      EXPECT_EQ(LastOutcome.word, OutcomeWord::FoundLocal) << where;
      EXPECT_NE(LastOutcome.reason.find(c.cut), std::string::npos) << where << ": " << LastOutcome.reason;
      c.edit();
      ForgetLog();
      if (c.refused != nullptr) {
        EXPECT_EQ(DBSave(), -1) << where;
        EXPECT_EQ(ReadFile(path), file) << where;
        EXPECT_EQ(SaveLog().back().rfind("Entry not saved: " + std::string(c.refused), 0), 0u)
            << where << ": " << SaveLog().back().substr(0, 200);
        EXPECT_NE(SaveLog().back().find("; saving would cut it"), std::string::npos) << where;
        EXPECT_EQ(LastOutcome.word, OutcomeWord::NotSaved) << where;
        EXPECT_EQ(LastOutcome.reason, SaveLog().back().substr(std::string("Entry not saved: ").size())) << where;
        EXPECT_TRUE(Temps(Db() + Native("/rock")).empty()) << where;
      } else {
        EXPECT_GE(DBSave(), 0) << where;
        EXPECT_EQ(LastOutcome.word, OutcomeWord::Saved) << where << ": " << LastOutcome.reason;
        // What the host set is what the next lookup reads; the other discs
        // of the range file stay as they were.
        char** titles = DBGetTrackTitles(0, 2);
        const std::string first = titles[0], second = titles[1];
        DBFreeTrackTitles(titles, 2);
        const std::string artist = DiscRecord.artist.value_or(""), title = DiscRecord.title.value_or("");
        StageDisc(kDiscId, 2);
        ASSERT_EQ(LookupDisc(true), 1) << where;
        EXPECT_TRUE(DiscRecord.cuts.empty()) << where;
        EXPECT_EQ(DiscRecord.artist.value_or(""), artist) << where;
        EXPECT_EQ(DiscRecord.title.value_or(""), title) << where;
        titles = DBGetTrackTitles(0, 2);
        EXPECT_EQ(first, titles[0]) << where;
        EXPECT_EQ(second, titles[1]) << where;
        DBFreeTrackTitles(titles, 2);
        if (type == 1) {
          const std::string now = ReadFile(path);
          EXPECT_EQ(now.rfind(before, 0), 0u) << where;
          EXPECT_EQ(now.substr(now.size() - after.size()), after) << where;
        }
      }
      DetachDriver();
    }
  }
}

}  // namespace
}  // namespace vcddb::test
