// Texts as the user's terminal is to show them. Entry texts, and the boxes
// and dialogs that quote them, are bytes in one of two encodings: UTF-8, or
// the Windows code page the player's texts are in; the bytes alone tell
// which (valid UTF-8 is UTF-8, anything else Windows-1252), as they do for
// vantrel's own output.
#pragma once
#include <string>
#include <string_view>

namespace platform {

bool IsAscii(std::string_view text);
// Valid UTF-8 with a byte above 127 (ASCII tells nothing).
bool HoldsUtf8(std::string_view text);

// The characters of a text: UTF-8 where its bytes are valid UTF-8, and
// otherwise Windows-1252, whose five unassigned bytes become U+FFFD.
std::wstring Characters(std::string_view text);
// The same characters in UTF-8: a text that is UTF-8 already is kept.
std::string Utf8(std::string_view text);

// One character appended to out in UTF-8, or in Windows-1252; false, and
// out left alone, when that encoding has none for it.
bool AppendUtf8(wchar_t character, std::string& out);
bool AppendWindows1252(wchar_t character, std::string& out);

}  // namespace platform
