// Reading xmcd entry text into the disc record.
#pragma once
#include <cstdio>

namespace vcddb {

// Set while the entry being read lists the wanted disc ID (DiscToc.discId).
extern int entryMatched;

// One line, without its line end. Returns 1 when the line ends the matched
// entry (reading stops), otherwise 0.
int ParseEntryLine(char* line, const char* categoryName);

// Feeds the lines of an open text file to ParseEntryLine. Returns 1 when the
// file held an entry for the wanted disc ID.
int ReadEntryFile(std::FILE* file, const char* categoryName);

}  // namespace vcddb
