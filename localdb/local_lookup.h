// The local database: both layouts under Path.
//
// Unix layout (Type 2): Path, the category, the separator, the disc ID: one
// file per disc. Windows layout (Type 1): a directory per category named by
// the category's first 8 characters, holding range files: a name of exactly 6
// characters whose characters 1-2 and 5-6 are the hexadecimal bounds of the
// first byte of the disc IDs it holds, each entry introduced by a line
// "#FILENAME=" and the disc ID it was stored under.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace vcddb {

// Looks the current disc up; 1 when its entry was read into the record, with
// the record's source telling where.
int QueryLocalDatabase();

// Helpers that the local store shares.

// Path, then directory, the separator and name. An empty directory adds no
// separator: the file then lies directly in Path (and an empty Path never
// turns the name into one at the root of the file system).
std::string DatabasePath(std::string_view directory, std::string_view name);

// The Windows layout's directory for a category: its first 8 characters.
std::string RangeDirectoryName(std::string_view category);

// The value of a two-digit hexadecimal number at the start of text, as the
// range file names and disc IDs give it; false when text does not begin with a
// hexadecimal digit. One digit followed by something else is read alone.
bool ReadHexByte(std::string_view text, int& value);

// The first range file in the listing (sorted by name) whose range
// holds wanted: directories and names of other lengths than 6 are skipped, as
// are names whose bounds do not begin with a hexadecimal digit.
bool FindRangeFile(const std::vector<platform::DirEntry>& entries, int wanted, std::string& name);

// The file of the category (in layout type) that holds the disc's entry as
// the lookup finds it, given the listing of the category's directory
// (entries; unused in the Unix layout); empty when there is none.
std::string EntryFileIn(int type, const std::string& category, const std::vector<platform::DirEntry>& entries,
                        const std::string& discId);

// The same, listing the directory; empty also when it cannot be listed.
std::string EntryFileOf(int type, const std::string& category, const std::string& discId);

}  // namespace vcddb
