// What an entry was, byte for byte, when it was read: a save replaces an
// entry only while it is still what the lookup read, so that an edit another
// program stored in the meantime is not overwritten by one made from the
// older text. The entry's bytes are those from where the reader's rule
// (EntryMatcher) begins it to where it ends it, its "#FILENAME=" line
// included; the lookup and the rewrite of a range file agree on both.
#pragma once
#include <cstdint>

#include "core/disc_record.h"
#include "platform/files.h"

namespace vcddb {

// The digest of the bytes of file from start to end; false when they cannot
// all be read. Moves the reading of file.
bool DigestBytes(platform::File& file, std::uint64_t start, std::uint64_t end, EntryDigest& digest);

}  // namespace vcddb
