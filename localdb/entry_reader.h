// Reading xmcd entry text into the disc record.
#pragma once
#include <cstddef>
#include <string_view>

#include "platform/files.h"

namespace vcddb {

// Set while the entry being read lists the wanted disc ID (DiscToc.discId).
extern int entryMatched;

// A file's lines reach ParseEntryLine in pieces of at most this many
// characters: what a 2,048-byte line buffer holds besides the terminator.
inline constexpr std::size_t kEntryPieceLength = 2047;

// One line, without its line end. Returns 1 when the line ends the matched
// entry (reading stops), otherwise 0.
//
// Where the matched entry ends: once an entry has matched, its own lines are
// all taken, also further "DISCID=" lines that directly follow the DISCID line
// before them (a list written over several lines). The entry ends, and 1 is
// returned before the line changes anything, at the next line that begins with
// "# xmcd" (the next entry's first line), at a line that begins with
// "#FILENAME=" (the next entry of a range file), or at a "DISCID=" line that
// does not continue the list (the next entry, when it lacks its header).
int ParseEntryLine(char* line, const char* categoryName);

// Feeds the lines of an open text file to ParseEntryLine: a line feed or a
// carriage return and line feed ends a line and is removed; a line longer than
// kEntryPieceLength - 1 characters arrives in pieces of kEntryPieceLength, each
// taken as a line of its own (as a 2,048-byte fgets buffer cuts it). Returns 1
// when the file held an entry for the wanted disc ID. The caller opens and
// closes the file; memory use does not depend on the file's size.
int ReadEntryFile(platform::File& file, const char* categoryName);

// The integer at the start of text, as atoi reads it (white space, a sign,
// digits), held to the range of int instead of overflowing.
int LeadingInteger(std::string_view text);

}  // namespace vcddb
