#include "core/text_charset.h"

#include <cstddef>
#include <string>
#include <vector>

#include "core/utf8.h"

namespace vcddb {

const char* TextCharset(std::string_view text) {
  if (IsAscii(text)) return "US-ASCII";
  if (IsValidUtf8(text)) return "UTF-8";
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F) return "windows-1252";
  return "ISO-8859-1";
}

std::string Windows1252ToUtf8(std::string_view text) {
  std::string out;
  Windows1252ToUtf8(text, out);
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
  // The year and genre a submission carries too.
  for (const char* key : kKeptFormatFields)
    if (Text value = KeptFieldValue(r, key)) texts += *value + "\n";
  const char* charset = TextCharset(texts);
  // An entry that came as UTF-8 stays UTF-8 while it is ASCII, so that what
  // the user adds to it later keeps its encoding.
  if (r.utf8 && std::string_view(charset) == "US-ASCII") return "UTF-8";
  return charset;
}

}  // namespace vcddb
