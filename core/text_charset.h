// The character set of entry texts. Entries come in two: the 8-bit Windows
// code page (CDDB protocol level 1, the player's own texts) and UTF-8
// (protocol level 6, files of other programs). Bytes do not say which for
// text that is plain ASCII, so an entry read as UTF-8 says so itself
// (DiscEntry::utf8).
#pragma once
#include <string>
#include <string_view>

#include "core/disc_record.h"

namespace vcddb {

// The character set a text's bytes are in: "US-ASCII" when all are below
// 0x80, "UTF-8" when they are valid UTF-8, otherwise the 8-bit set of the
// Windows code page the player's texts come from: "windows-1252" when a byte
// of 0x80 to 0x9F (letters there, control characters in ISO-8859-1) occurs,
// "ISO-8859-1" when none does.
const char* TextCharset(std::string_view text);

// Windows-1252 text as UTF-8; the five bytes the code page leaves unassigned
// become U+FFFD.
std::string Windows1252ToUtf8(std::string_view text);

// The character set of the current record's texts, as TextCharset names it;
// "UTF-8" for an entry read as UTF-8 whose texts are still ASCII.
const char* RecordCharset();

}  // namespace vcddb
