// Entry texts are 8-bit bytes: usually Windows-1252, sometimes UTF-8. The host
// prints valid UTF-8 either way.
#pragma once
#include <string>
#include <string_view>

namespace vantrel {

bool IsValidUtf8(std::string_view text);
// Text that already is valid UTF-8 is kept; anything else is read as Windows-1252.
std::string ToUtf8(std::string_view text);
// UTF-8 text as a terminal may be shown it: control characters, which could
// move the cursor, recolour or clear the screen, are written as escapes
// (ESC as \x1b, U+009B as \u009b); everything else is kept.
std::string Visible(std::string_view utf8);

}  // namespace vantrel
