// The entries of a database file or a dump's file, as the lookup sees them:
// where each begins and ends by the reader's own rule (EntryMatcher), its
// "#FILENAME=" line, its disc ID list and its revision. The import goes by
// these, so that what it stores, keeps or replaces is what a lookup reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcddb {

struct EntryPiece {
  std::size_t start = 0;  // its first byte: the "#FILENAME=" line, if it has one
  std::size_t body = 0;   // after that line
  std::size_t end = 0;    // one past its last byte
  std::string marker;     // the text after "#FILENAME=", blanks at its end dropped
  bool hasMarker = false;
  // Its "DISCID=" values joined as the reader joins them; the entry lists a
  // disc ID when this holds it.
  std::string discIds;
  bool hasDiscIds = false;
  // From its header's last "# Revision: " line, as the reader takes it (0 without one).
  int revision = 0;

  bool Lists(std::string_view discId) const { return discIds.find(discId) != std::string::npos; }
};

// The text cut into entries, every byte in one of them, in order: bytes before
// the first entry (blank lines, say) are a piece of their own, with no disc IDs.
std::vector<EntryPiece> SplitEntries(std::string_view text);

// The disc IDs a list holds: every 8 characters in a row that are lower-case
// hexadecimal digits (the lookup searches the list for the ID as text), as
// numbers.
std::vector<std::uint32_t> ListedIds(std::string_view discIds);

// The line end of the text's first line: "\r\n" or "\n" (also when no line ends).
const char* LineEndOf(std::string_view text);

}  // namespace vcddb
