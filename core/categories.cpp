/*
 * Matches a category name against a static table by linear scan; the pointer returned points into
 * that table, so it never needs freeing.
 */
#include "core/categories.h"

#include "core/fixed_text.h"

namespace vcddb {

const char CategoryTable[kCategoryCount][32] = {"blues", "classical", "country", "data", "folk", "jazz",
                                                 "misc",  "newage",    "reggae",  "rock", "soundtrack"};

const char* TableCategory(std::string_view name) {
  for (const char* category : CategoryTable)
    if (EqualNoCase(name, category)) return category;
  return nullptr;
}

}  // namespace vcddb
