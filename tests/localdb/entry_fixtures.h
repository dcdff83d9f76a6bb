// Entries shaped like those real programs write (a server's Latin-1 entry
// with its comments, DYEAR and DGENRE, a UTF-8 one, libcddb's padded header,
// an Enhanced CD the driver wrote itself), written by us, each with the disc
// it belongs to and what the driver writes when it saves it back unchanged.
#pragma once
#include <string>
#include <vector>

namespace vcddb::test {

// Sample disc entries for tests, each with its disc, its text before and after an unchanged save,
// and the field values it should yield. EntryFixtures builds the table, and JoinLines turns a list
// of lines into file text with the entry's own line end. A test uses that text alone, or puts
// "#FILENAME=", marker and eol in front of it to make a range file. The values from artist to extd
// are those after continued lines are joined, so they hold for lines and saved alike, however
// differently the two are wrapped.
struct EntryFixture {
  const char* name;
  const char* discId;
  // In frames, 75 to the second, so the 150 that starts these lists is two seconds. There is one
  // offset per track, a data track included, so size() is the track count to stage.
  std::vector<int> offsets;  // the disc's table of contents
  int seconds;
  const char* category;
  const char* eol;                 // the line end of the file it comes in
  // Need not equal discId: the first fixture is filed under 8a08b50b while its disc is 8a08b40b,
  // and its DISCID line lists both. A lookup by this name alone would miss it.
  const char* marker;              // its "#FILENAME=" name in a range file
  std::vector<std::string> lines;  // as the other program wrote it
  // As the driver writes it when saved unchanged: its own header around the
  // kept comments, values wrapped at its own widths (between characters in
  // UTF-8), unknown fields where they were.
  std::vector<std::string> saved;
  // The fields as a reader of the format sees them.
  const char* artist;
  // What follows " / " in the joined DTITLE value. The spaces belong to the separator, so AC/DC
  // stays whole. It may arise only in the joining: the first fixture ends one line with "/" and
  // starts the next with " Chansons".
  const char* title;
  std::vector<std::string> tracks;
  const char* year;   // DYEAR, or "" for none
  const char* genre;  // DGENRE
  const char* extd;
};

// Letters outside ASCII are octal escapes because these end after three digits. A hexadecimal
// escape would run on into a following a to f, as in "Montr\351al". Latin-1 letters take one byte
// here and UTF-8 ones two or three.
inline std::vector<EntryFixture> EntryFixtures() {
  // Named because it serves as both lines and saved: text in the driver's own form must come back
  // unchanged, play order included. An edit here changes the input and the expected output
  // together.
  const std::vector<std::string> enhanced = {
      "# xmcd CD database file",
      "# This entry follows the xmcd CD database format; lines starting with # are comments.", "#",
      "# Track frame offsets:", "#\t150", "#\t15000", "#\t30000", "#\t45000", "#", "# Disc length: 1700 seconds", "#",
      "# Revision: 0", "# Submitted via: VantrelCDPlayer(CDDB) 1.07", "#", "DISCID=3506a604",
      "DTITLE=AC/DC / Harbour Lights (Enhanced)", "TTITLE0=Beacon", "TTITLE1=Fog Horn", "TTITLE2=Ebb",
      "TTITLE3=Data Track", "EXTD=Enhanced CD: track 4 holds data", "EXTT0=", "EXTT1=", "EXTT2=", "EXTT3=",
      "PLAYORDER=3,1,2"};
  // Rows are filled by position, and two neighbouring const char* members could be swapped without
  // a compile error, so keep the order of the struct. The wraps in saved count bytes of value: the
  // Latin-1 DTITLE breaks after 69, behind "d'hiver", and the UTF-8 TTITLE0 after 67, where the
  // next letter takes two bytes and one byte more would split it.
  return {
      {"a server's Latin-1 entry in CR LF, stored under the disc's other ID",
       "8a08b40b",
       {150, 21052, 41337},
       2231,
       "folk",
       "\r\n",
       "8a08b50b",
       {"# xmcd", "#", "# Track frame offsets:", "#\t150", "#\t21052", "#\t41337", "#", "# Disc length: 2231 seconds", "#",
        "# Revision: 3", "# Processed by: cddbd v1.5.2PL0 Copyright (c) Steve Scherf et al.",
        "# Submitted via: ExactAudioCopy v0.99pb4", "#", "DISCID=8a08b50b,8a08b40b",
        "DTITLE=H\351l\350ne S\370rensen & Le Quatuor de la C\364te d'\311meraude /",
        "DTITLE= Chansons d'hiver pour voix et cordes", "DYEAR=1998", "DGENRE=Chanson", "TTITLE0=Pr\351lude",
        "TTITLE1=La Neige \340 Qu\351bec", "TTITLE2=\334ber den Fjord", "EXTD=Enregistr\351 \340 Montr\351al", "EXTT0=",
        "EXTT1=", "EXTT2=", "PLAYORDER="},
       {"# xmcd CD database file",
        "# This entry follows the xmcd CD database format; lines starting with # are comments.", "#",
        "# Track frame offsets:", "#\t150", "#\t21052", "#\t41337", "#", "# Disc length: 2231 seconds", "#",
        "# Revision: 3", "# Processed by: cddbd v1.5.2PL0 Copyright (c) Steve Scherf et al.",
        "# Submitted via: ExactAudioCopy v0.99pb4", "#", "DISCID=8a08b50b,8a08b40b",
        "DTITLE=H\351l\350ne S\370rensen & Le Quatuor de la C\364te d'\311meraude / Chansons d'hiver",
        "DTITLE= pour voix et cordes", "DYEAR=1998", "DGENRE=Chanson", "TTITLE0=Pr\351lude",
        "TTITLE1=La Neige \340 Qu\351bec", "TTITLE2=\334ber den Fjord", "EXTD=Enregistr\351 \340 Montr\351al", "EXTT0=",
        "EXTT1=", "EXTT2=", "PLAYORDER="},
       "H\351l\350ne S\370rensen & Le Quatuor de la C\364te d'\311meraude",
       "Chansons d'hiver pour voix et cordes",
       {"Pr\351lude", "La Neige \340 Qu\351bec", "\334ber den Fjord"},
       "1998",
       "Chanson",
       "Enregistr\351 \340 Montr\351al"},

      {"a UTF-8 entry whose long title another program wrapped",
       "1b02580c",
       {150, 18000},
       600,
       "jazz",
       "\n",
       "1b02580c",
       {"# xmcd", "#", "# Track frame offsets:", "#\t150", "#\t18000", "#", "# Disc length: 600 seconds", "#",
        "# Revision: 1", "# Submitted via: some-ripper 2.3", "#", "DISCID=1b02580c",
        "DTITLE=Mira \305\214kubo / \345\244\234\343\201\256\346\270\257", "DYEAR=2004", "DGENRE=Jazz",
        "TTITLE0=\302\253\320\235\320\276\321\207\320\275\320\276\320\271 \320\277\320\260\321\200\320\276\320\274 "
        "\321\207\320\265\321\200\320\265\320\267 \320\267\320\260\320\273\320\270\320\262 \320\270 \320\276\320\261",
        "TTITLE0=\321\200\320\260\321\202\320\275\320\276, \320\264\320\276 \321\201\320\260\320\274\320\276\320\263"
        "\320\276 \321\203\321\202\321\200\320\260\302\273",
        "TTITLE1=\316\251", "EXTD=", "EXTT0=", "EXTT1=", "PLAYORDER="},
       {"# xmcd CD database file",
        "# This entry follows the xmcd CD database format; lines starting with # are comments.", "#",
        "# Track frame offsets:", "#\t150", "#\t18000", "#", "# Disc length: 600 seconds", "#", "# Revision: 1",
        "# Submitted via: some-ripper 2.3", "#", "DISCID=1b02580c",
        "DTITLE=Mira \305\214kubo / \345\244\234\343\201\256\346\270\257", "DYEAR=2004", "DGENRE=Jazz",
        "TTITLE0=\302\253\320\235\320\276\321\207\320\275\320\276\320\271 \320\277\320\260\321\200\320\276\320\274 "
        "\321\207\320\265\321\200\320\265\320\267 \320\267\320\260\320\273\320\270\320\262 \320\270 "
        "\320\276\320\261\321\200\320\260\321\202\320\275\320\276, ",
        "TTITLE0=\320\264\320\276 \321\201\320\260\320\274\320\276\320\263\320\276 \321\203\321\202\321\200\320\260\302\273",
        "TTITLE1=\316\251", "EXTD=", "EXTT0=", "EXTT1=", "PLAYORDER="},
       "Mira \305\214kubo",
       "\345\244\234\343\201\256\346\270\257",
       {"\302\253\320\235\320\276\321\207\320\275\320\276\320\271 \320\277\320\260\321\200\320\276\320\274 "
        "\321\207\320\265\321\200\320\265\320\267 \320\267\320\260\320\273\320\270\320\262 \320\270 "
        "\320\276\320\261\321\200\320\260\321\202\320\275\320\276, \320\264\320\276 \321\201\320\260\320\274\320\276"
        "\320\263\320\276 \321\203\321\202\321\200\320\260\302\273",
        "\316\251"},
       "2004",
       "Jazz",
       ""},

      {"libcddb's padded header",
       "1f04ae03",
       {150, 20000, 41000},
       1200,
       "misc",
       "\n",
       "1f04ae03",
       {"# xmcd", "#", "# Track frame offsets:", "#         150", "#       20000", "#       41000", "#",
        "# Disc length:   1200 seconds", "#", "# Revision:        5", "# Submitted via: libcddb 1.3.2", "#",
        "DISCID=1f04ae03", "DTITLE=Quartet Of Four / Written By The Library", "DYEAR=2001", "DGENRE=Folk Rock",
        "TTITLE0=First Tune", "TTITLE1=Second Tune", "TTITLE2=Third Tune", "EXTD=Cached", "EXTT0=", "EXTT1=",
        "EXTT2=", "PLAYORDER="},
       {"# xmcd CD database file",
        "# This entry follows the xmcd CD database format; lines starting with # are comments.", "#",
        "# Track frame offsets:", "#\t150", "#\t20000", "#\t41000", "#", "# Disc length: 1200 seconds", "#",
        "# Revision: 5", "# Submitted via: libcddb 1.3.2", "#", "DISCID=1f04ae03",
        "DTITLE=Quartet Of Four / Written By The Library", "DYEAR=2001", "DGENRE=Folk Rock", "TTITLE0=First Tune",
        "TTITLE1=Second Tune", "TTITLE2=Third Tune", "EXTD=Cached", "EXTT0=", "EXTT1=", "EXTT2=", "PLAYORDER="},
       "Quartet Of Four",
       "Written By The Library",
       {"First Tune", "Second Tune", "Third Tune"},
       "2001",
       "Folk Rock",
       "Cached"},

      {"an Enhanced CD as the driver wrote it, with a play order",
       "3506a604",
       {150, 15000, 30000, 45000},
       1700,
       "rock",
       "\n",
       "3506a604",
       enhanced,
       enhanced,  // written back as it was read
       "AC/DC",
       "Harbour Lights (Enhanced)",
       {"Beacon", "Fog Horn", "Ebb", "Data Track"},
       "",
       "",
       "Enhanced CD: track 4 holds data"},
  };
}

// Puts eol after each line, the last included, so that another entry can be appended and its first
// line still begins a line. An empty list gives an empty text.
inline std::string JoinLines(const std::vector<std::string>& lines, const char* eol) {
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  return text;
}

}  // namespace vcddb::test
