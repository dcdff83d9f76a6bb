#include "host/text_output.h"

#include <cstdint>
#include <cstdio>

#include "core/utf8.h"

namespace vantrel {

namespace {

// Windows-1252's 0x80-0x9F; 0 for the five codes it leaves unassigned.
constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Each byte as Windows-1252; false when one is unassigned (it becomes U+FFFD).
bool Windows1252ToUtf8(std::string_view text, std::string& out) {
  bool ok = true;
  out.reserve(out.size() + text.size() * 2);
  for (char byte : text) {
    auto c = static_cast<unsigned char>(byte);
    std::uint32_t code = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
    if (code == 0) {
      ok = false;
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return ok;
}

// The Windows-1252 byte of a character, or -1 when it has none.
int Windows1252Byte(std::uint32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] != 0 && kHigh[i] == code) return 0x80 + i;
  return -1;
}

std::uint32_t DecodeUtf8(std::string_view sequence) {
  auto c = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return c;
  std::uint32_t code = c & (0x7Fu >> sequence.size());
  for (std::size_t k = 1; k < sequence.size(); ++k) code = code << 6 | (static_cast<unsigned char>(sequence[k]) & 0x3Fu);
  return code;
}

}  // namespace

bool IsValidUtf8(std::string_view text) { return vcddb::IsValidUtf8(text); }

std::string ToUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return std::string(text);
  std::string out;
  Windows1252ToUtf8(text, out);
  return out;
}

Encoding EntryEncoding(const std::vector<std::string>& texts) {
  Encoding found = Encoding::Ascii;
  for (const std::string& text : texts) {
    if (vcddb::IsAscii(text)) continue;
    if (!IsValidUtf8(text)) return Encoding::Windows1252;
    found = Encoding::Utf8;
  }
  return found;
}

bool ToEntryEncoding(std::string_view typed, Encoding entry, std::string& out, std::string& reason) {
  out.clear();
  // Typed text is UTF-8 here, but for bytes that are not valid UTF-8, which
  // are Windows-1252 as in entries; on Windows it is the system's code page.
#if defined(_WIN32)
  const bool utf8 = false;
#else
  const bool utf8 = IsValidUtf8(typed);
#endif
  if (!utf8) {
    if (entry != Encoding::Utf8) {
      out.assign(typed);
      return true;
    }
    if (Windows1252ToUtf8(typed, out)) return true;
    reason = "it holds a byte that Windows-1252 does not assign";
    return false;
  }
  if (entry != Encoding::Windows1252) {
    out.assign(typed);
    return true;
  }
  while (!typed.empty()) {
    std::size_t length = vcddb::Utf8SequenceLength(typed);
    std::string_view sequence = typed.substr(0, length);
    int byte = Windows1252Byte(DecodeUtf8(sequence));
    if (byte < 0) {
      reason = "the entry is in Windows-1252, which has no \"" + std::string(sequence) + "\"";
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
