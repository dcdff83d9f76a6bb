#include "localdb/local_lookup.h"

namespace vcddb {

const char CategoryTable[kCategoryCount][32] = {"blues", "classical", "country", "data", "folk", "jazz",
                                                 "misc",  "newage",    "reggae",  "rock", "soundtrack"};

// Stands in until the local lookup is built.
int QueryLocalDatabase() { return 0; }

}  // namespace vcddb
