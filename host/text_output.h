// Entry texts are 8-bit bytes: usually Windows-1252, sometimes UTF-8. The host
// prints valid UTF-8 either way, and hands typed text to the driver in the
// encoding of the entry it goes into, so that no entry ends up holding both.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

bool IsValidUtf8(std::string_view text);
// Text that already is valid UTF-8 is kept; anything else is read as Windows-1252.
std::string ToUtf8(std::string_view text);
// UTF-8 text as a terminal may be shown it: control characters, which could
// move the cursor, recolour or clear the screen, are written as escapes
// (ESC as \x1b, U+009B as \u009b); everything else is kept.
std::string Visible(std::string_view utf8);

enum class Encoding {
  Ascii,        // nothing tells: the host's own encoding is written
  Utf8,         // every text with a byte above 127 is valid UTF-8
  Windows1252,  // some text is not valid UTF-8
};

// The encoding of an entry, from the texts the driver hands out for it.
Encoding EntryEncoding(const std::vector<std::string>& texts);

// The encoding of an entry whose character set the driver names (DBGetInfo
// TEXTCHARSET: "UTF-8", "US-ASCII", "windows-1252" or "ISO-8859-1"); from its
// texts when the name is empty or unknown (a driver without the key).
Encoding EncodingNamed(const std::string& charset, const std::vector<std::string>& texts);

// Typed text (UTF-8 where it is valid UTF-8, as the Windows host always has
// it, and otherwise Windows-1252) as the entry's encoding writes it; into an
// entry of ASCII alone, in the system's code page (ToSystemCodePage). False,
// with reason set, when the typed text holds a character that encoding has no
// byte for: the choice is to refuse the edit rather than write an entry of
// two encodings, or re-encode what the host cannot see.
bool ToEntryEncoding(std::string_view typed, Encoding entry, std::string& out, std::string& reason);

}  // namespace vantrel
