// The eleven CDDB categories, in the order the local database is searched:
// the names a lookup reads, a save stores under and a submission accepts.
#pragma once
#include <string_view>

namespace vcddb {

inline constexpr int kCategoryCount = 11;
extern const char CategoryTable[kCategoryCount][32];

// The table's name that equals name without regard to case (a server's
// "Rock" is the local database's "rock"), or nullptr: a category the local
// database has no directory for, or no category at all.
const char* TableCategory(std::string_view name);

}  // namespace vcddb
