// The lookup sequence: the record rebuilt from the local database or a server.
#pragma once
#include <cstdint>

namespace vcddb {

// Returns 1 for a hit, the result of the store for a remote hit that is
// stored at once, and 2 after a miss (no caller reads that value).
int LookupDisc(bool automatic);

// Splits a found DTITLE (held whole in artist) into artist and title.
void SplitDiscTitle();

// DBGetDiscID: keeps the device, reads its table of contents (the disc ID
// into buffer when given) and runs the automatic lookup.
std::int32_t GetDiscId(std::uint32_t device, char* discIdBuffer);

// DBInternetGet: the manual lookup on the remote server; 1 when an entry was
// found. Without a configured server a box says so and nothing is asked.
std::int32_t InternetGet();

}  // namespace vcddb
