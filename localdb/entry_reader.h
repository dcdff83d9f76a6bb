// Reading xmcd entry text into the disc record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "localdb/block_reader.h"
#include "platform/files.h"

namespace vcddb {

// Set while the entry being read lists the wanted disc ID (DiscToc.discId).
extern int entryMatched;

// One line, without its line end. Returns 1 when the line ends the matched
// entry (reading stops, and every later line returns 1 too until entryMatched
// is cleared), otherwise 0.
//
// The entry that matches is the first whose disc ID list holds the wanted
// disc ID; where entries begin and end is EntryMatcher's rule
// (localdb/entry_lines.h), which the local store follows too. Its own lines
// are all taken, the header's comments included, and no line of another
// entry changes the record: revision and submitter come from the entry's own
// header (0 and empty when it has none), and a comment run that turns out to
// be the next entry's header is dropped again. Lines that no field holds
// (keys the driver does not know, other programs' comments, track lines past
// the track count) are kept in keptLines, in their order, for a save.
int ParseEntryLine(char* line, const char* categoryName);

// Feeds the lines of an open text file to the reader: a line feed or a
// carriage return and line feed ends a line and is removed; a line longer than
// PieceReader::kPieceLength - 1 characters arrives in pieces of that length
// (what a 2,048-byte line buffer holds besides the terminator), and
// the later pieces go on with the field (or list, or kept line) that the
// first one began: they never start a field of their own. Returns 1 when the
// file held an entry for the wanted disc ID. A file without one leaves the
// record as it was, but for the disc IDs, which it discards. The caller opens
// and closes the file; memory use does not depend on the file's size.
//
// With the log off, only the entries of the file that could list the disc ID
// are read line by line (localdb/entry_search.h), with the same result: the
// lines passed over end at a line from which the reading goes on as the
// reading of every line would, and a miss does not depend on them.
int ReadEntryFile(platform::File& file, const char* categoryName);

// ReadEntryFile taking every line of the file, as it does with the log on.
int ReadEntryFileByLines(platform::File& file, const char* categoryName);

// Where the entry that the last ReadEntryFile (or ReadEntryFileByLines)
// found begins and ends in its file, by the rule that the rewrite of a range
// file follows (localdb/range_rewrite.h); false when it found none.
bool MatchedEntryExtent(std::uint64_t& start, std::uint64_t& end);

// Frees what the reader keeps between lines. The unload hook calls it: the
// module's own memory goes with the module, and what it pointed to with it.
void ReleaseReader();

// The integer at the start of text, as atoi reads it (white space, a sign,
// digits), held to the range of int instead of overflowing.
int LeadingInteger(std::string_view text);

}  // namespace vcddb
