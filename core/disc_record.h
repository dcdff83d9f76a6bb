// The one current disc entry that the host reads and edits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fixed_text.h"

namespace vcddb {

// A record text: absent, or an owned string (which may be empty).
using Text = std::optional<std::string>;

inline constexpr std::size_t kCategorySize = 32;      // 31 characters and the NUL
inline constexpr std::size_t kSubmittedViaSize = 80;  // 79 characters and the NUL

// The longest text a record field holds: 65,535 characters, 64 KiB with the
// terminator. The host copies a field into a buffer whose size the driver
// cannot learn, and an entry may continue a value over any number of lines,
// so every text taken in is held to this bound. Real entries stay far below
// it: the longest values seen are a few kilobytes of EXTD notes.
inline constexpr std::size_t kMaxRecordText = 64 * 1024 - 1;

// Where a kept line stands in the entry: among the header's comments, or
// after the lines of one of the fields the writer writes.
enum class KeptPlace : std::uint8_t {
  Header,
  AfterDiscIds,
  AfterDiscTitle,
  AfterTrackTitles,
  AfterDiscExtra,
  AfterTrackExtras,
  AfterPlayOrder,
};

// A line of the entry as it was read that no field of the record holds: a
// field the driver does not know (DYEAR=, DGENRE=, other programs' own), a
// comment of another program. A save writes it back as it was, in its place.
struct KeptLine {
  KeptPlace place;
  std::string text;
};

// What an entry of a database file was when it was read: its length and a
// hash of its bytes (localdb/entry_digest.h).
struct EntryDigest {
  std::uint64_t length = 0;
  std::uint64_t hash = 0;
  bool operator==(const EntryDigest&) const = default;
};

// Where the local lookup found the entry: the database (Type and Path at
// that moment), the category, and the entry as it was in its file; all
// absent when it did not come from the local database. (Texts that may be
// absent, so that the record still needs no code to run at load.)
struct EntrySource {
  int type = 0;
  Text path;
  Text category;
  std::optional<EntryDigest> digest;
};

// A text of the entry as read that the record could not hold whole: it
// holds the first kMaxRecordText characters, and a save that wrote it back
// would cut it. It stays until the host sets the field anew.
struct CutField {
  enum class Field : std::uint8_t { DiscIds, DiscTitle, TrackTitle, DiscExtra, TrackExtra, PlayOrder, OtherLines };
  Field field;
  std::size_t track;    // of a track's title or extra data
  std::uint64_t length;  // the whole text's characters
  // Of a disc title: the parts (kArtistPart, kTitlePart) that the cut took
  // something of, and that the host must set anew.
  unsigned parts = 0;
};
inline constexpr unsigned kArtistPart = 1;
inline constexpr unsigned kTitlePart = 2;

struct DiscEntry {
  Text artist;
  Text title;
  std::vector<Text> trackTitles;  // trackCount slots once a lookup has sized it
  Text playOrder;                 // track numbers separated by blanks
  Text discIds;                   // disc IDs separated by commas
  std::int32_t revision = 0;
  std::vector<Text> trackExtras;
  Text discExtra;
  std::int32_t trackCount = 0;
  char category[kCategorySize] = {};
  char submittedVia[kSubmittedViaSize] = {};
  std::vector<KeptLine> keptLines;  // in the order they were read
  std::vector<CutField> cuts;       // the texts of the entry that the record holds cut
  EntrySource source;
  // The texts are UTF-8, as the protocol they came by says: the entry was
  // read from a server at CDDB protocol level 6. (Bytes cannot tell for an
  // entry that is plain ASCII, and what is added to it must be UTF-8 too.)
  bool utf8 = false;
};

// Module-wide and never destroyed (platform/common/no_destructor.h): the
// unload hook empties it, also when it runs after the exit-time destructors.
extern DiscEntry& DiscRecord;
// 1 when the last lookup found an entry; set only by the lookup sequence.
extern int entryFound;

// An absent field becomes a copy of text; a present one has text appended.
// Either way the field keeps at most kMaxRecordText characters.
void AppendText(Text& field, std::string_view text);

// The field becomes a copy of text, cut to kMaxRecordText characters.
void SetText(Text& field, std::string_view text);

// AppendText into a field of the record read from an entry: a text it
// cannot hold whole is noted among its cuts with its whole length.
void AppendField(Text& field, std::string_view text, CutField::Field which, std::size_t track = 0);

// The record's note of a cut field (track of a track's field), or nullptr.
CutField* FindCut(CutField::Field which, std::size_t track = 0);
// Notes that the field's whole text is length characters, more than the
// record holds.
void NoteCut(CutField::Field which, std::size_t track, std::uint64_t length);
// The field is no longer cut: set anew, or read afresh.
void ForgetCut(CutField::Field which, std::size_t track = 0);

// "EXTD is 90,000 characters, more than the 65,535 the driver holds".
std::string CutText(const CutField& cut);

// Frees every text and array and zeroes the record.
void EmptyRecord();

// Fields of the format (since level 5) that the record holds only as kept
// lines: a submission carries them as well, after DTITLE in this order.
inline constexpr const char* kKeptFormatFields[] = {"DYEAR", "DGENRE"};

// The value of a field the record keeps only as lines (DYEAR, DGENRE): the
// values of its kept lines "key=..." in order, joined as a reader joins a
// field's lines; absent when the entry had no such line.
Text KeptFieldValue(const DiscEntry& entry, std::string_view key);

}  // namespace vcddb
