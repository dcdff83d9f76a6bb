#include "core/text_charset.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vcddb {

namespace {

// The length of the UTF-8 sequence at text[i], or 0 when it is not one.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  std::size_t length;
  unsigned min;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  unsigned value = c & (0x3F >> (length - 1));
  for (std::size_t k = 1; k < length; ++k) {
    unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if (value < min || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  return length;
}

}  // namespace

const char* TextCharset(std::string_view text) {
  bool ascii = true;
  bool utf8 = true;
  bool c1 = false;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) ascii = false;
    if (c >= 0x80 && c <= 0x9F) c1 = true;
    if (c < 0x80) {
      ++i;
    } else if (std::size_t n = utf8 ? Utf8SequenceAt(text, i) : 0; n != 0) {
      i += n;
    } else {
      utf8 = false;
      ++i;
    }
  }
  if (ascii) return "US-ASCII";
  if (utf8) return "UTF-8";
  return c1 ? "windows-1252" : "ISO-8859-1";
}

std::string Windows1252ToUtf8(std::string_view text) {
  static constexpr char16_t kHigh[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(text.size() * 2);
  for (char byte : text) {
    auto c = static_cast<unsigned char>(byte);
    unsigned code = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

const char* RecordCharset() {
  // The record's own texts: those are what an entry's lines hold (a value
  // cut over two lines may split a character, so written lines would not
  // tell).
  const DiscEntry& r = DiscRecord;
  std::string texts;
  for (const Text* t : {&r.artist, &r.title, &r.playOrder, &r.discExtra})
    if (*t) texts += **t + "\n";
  for (const std::vector<Text>* list : {&r.trackTitles, &r.trackExtras})
    for (const Text& t : *list)
      if (t) texts += *t + "\n";
  const char* charset = TextCharset(texts);
  // An entry that came as UTF-8 stays UTF-8 while it is ASCII, so that what
  // the user adds to it later keeps its encoding.
  if (r.utf8 && std::string_view(charset) == "US-ASCII") return "UTF-8";
  return charset;
}

}  // namespace vcddb
