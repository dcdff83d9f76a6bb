// The local database: both layouts under Path.
#pragma once

namespace vcddb {

inline constexpr int kCategoryCount = 11;
extern const char CategoryTable[kCategoryCount][32];

// Looks the current disc up; 1 when its entry was read into the record.
int QueryLocalDatabase();

}  // namespace vcddb
