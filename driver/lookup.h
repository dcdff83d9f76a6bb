// The lookup sequence: the record rebuilt from the local database or a server.
#pragma once

namespace vcddb {

// Returns 1 for a hit, the result of DBSave for a remote hit that is stored
// at once, and 2 after a miss (no caller reads that value).
int LookupDisc(bool automatic);

// Splits a found DTITLE (held whole in artist) into artist and title.
void SplitDiscTitle();

}  // namespace vcddb
