/*
 * Judges the encoding of 8-bit entry texts and converts between it, UTF-8 and what a terminal may
 * show. Reading runs through ToUtf8 and then Visible, which expects UTF-8. Writing runs the other
 * way: EncodingNamed, or EntryEncoding where no known name is given, settles the entry's encoding,
 * and ToEntryEncoding then brings typed text into it or refuses. No state is kept between calls.
 */
#include "host/text_output.h"

#include <cstdint>
#include <cstdio>

#include "core/utf8.h"
#include "host/host_system.h"

namespace vantrel {

namespace {

using vcddb::DecodeUtf8;
using vcddb::Windows1252Byte;
using vcddb::Windows1252ToUtf8;

}  // namespace

bool IsValidUtf8(std::string_view text) { return vcddb::IsValidUtf8(text); }

std::string ToUtf8(std::string_view text) {
  // A lone byte E9 is no UTF-8 sequence, so it is read as é and comes out as C3 A9.
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  Windows1252ToUtf8(text, out);
  return out;
}

Encoding EntryEncoding(const std::vector<std::string>& texts) {
  Encoding found = Encoding::Ascii;
  for (const std::string& text : texts) {
    if (vcddb::IsAscii(text)) continue;
    // One such text decides for the whole entry, whatever the others hold; ASCII texts fit either
    // encoding and are passed over.
    if (!IsValidUtf8(text)) return Encoding::Windows1252;
    found = Encoding::Utf8;
  }
  return found;
}

Encoding EncodingNamed(const std::string& charset, const std::vector<std::string>& texts) {
  if (charset == "UTF-8") return Encoding::Utf8;
  if (charset == "US-ASCII") return Encoding::Ascii;
  if (charset == "windows-1252" || charset == "ISO-8859-1") return Encoding::Windows1252;
  return EntryEncoding(texts);
}

bool ToEntryEncoding(std::string_view typed, Encoding entry, std::string& out, std::string& reason) {
  out.clear();
  // Typed text is UTF-8 (on Windows always: the host reads its command line
  // as UTF-16), but for bytes that are not valid UTF-8, which are
  // Windows-1252 as in entries.
  if (!IsValidUtf8(typed)) {
    // These are single bytes already, so they go in unchanged; a UTF-8 entry alone needs them
    // converted.
    if (entry != Encoding::Utf8) {
      out.assign(typed);
      return true;
    }
    if (Windows1252ToUtf8(typed, out)) return true;
    reason = "it holds a byte that Windows-1252 does not assign";
    return false;
  }
  if (entry == Encoding::Utf8) {
    out.assign(typed);
    return true;
  }
  if (entry == Encoding::Ascii) {
    // Nothing tells: the host's own code page, in which the player shows it.
    std::string missing;
    if (ToSystemCodePage(typed, out, missing)) return true;
    reason = "the entry has no character set of its own, and the system's code page has no \"" + missing + "\"";
    return false;
  }
  while (!typed.empty()) {
    std::size_t length = vcddb::Utf8SequenceLength(typed);
    std::string_view sequence = typed.substr(0, length);
    int byte = Windows1252Byte(DecodeUtf8(sequence));
    if (byte < 0) {
      reason = "the entry is in Windows-1252, which has no \"" + std::string(sequence) + "\"";
      // The characters before the missing one are already in out; a refusal hands back none of
      // them.
      out.clear();
      return false;
    }
    out += static_cast<char>(byte);
    typed.remove_prefix(length);
  }
  return true;
}

std::string Visible(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    char escape[8];
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
    } else if (c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(utf8[++i]));
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace vantrel
