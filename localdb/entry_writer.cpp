#include "localdb/entry_writer.h"

#include <cstring>
#include <string>

#include "core/disc_record.h"
#include "core/identity.h"
#include "toc/disc_toc.h"

namespace vcddb {

namespace {

const char* TextOf(const Text& text) { return text ? text->c_str() : ""; }

void Line(std::FILE* file, const char* lineEnd, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), file);
  std::fputs(lineEnd, file);
}

}  // namespace

std::string EscapeFieldValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\n')
      out += "\\n";
    else if (c != '\r')
      out += c;
  }
  return out;
}

void WriteWrappedField(std::FILE* file, const char* key, const char* value, const char* lineEnd) {
  std::string text = EscapeFieldValue(value);
  const std::size_t keyLength = std::strlen(key);
  // Keys are at most 8 characters, so the width is never below 67.
  const std::size_t width = keyLength < 75 ? 75 - keyLength : 1;
  std::size_t start = 0;
  do {
    std::string line = key;
    line += '=';
    line.append(text, start, width);
    Line(file, lineEnd, line);
    start += width;
  } while (start < text.size());
}

void WriteEntry(std::FILE* file, bool forStore, const char* lineEnd) {
  DiscEntry& r = DiscRecord;
  const std::size_t tracks = r.trackCount > 0 ? static_cast<std::size_t>(r.trackCount) : 0;
  auto slot = [](const std::vector<Text>& texts, std::size_t i) { return i < texts.size() ? TextOf(texts[i]) : ""; };
  char buffer[128];

  Line(file, lineEnd, "# xmcd CD database file");
  Line(file, lineEnd, "# This entry follows the xmcd CD database format; lines starting with # are comments.");
  Line(file, lineEnd, "#");
  Line(file, lineEnd, "# Track frame offsets:");
  for (std::size_t i = 0; i < tracks; ++i) {
    int offset = i < DiscToc.frameOffsets.size() ? DiscToc.frameOffsets[i] : 0;
    std::snprintf(buffer, sizeof buffer, "#\t%d", offset);
    Line(file, lineEnd, buffer);
  }
  Line(file, lineEnd, "#");
  std::snprintf(buffer, sizeof buffer, "# Disc length: %d seconds", DiscToc.discLengthSeconds);
  Line(file, lineEnd, buffer);
  Line(file, lineEnd, "#");
  std::snprintf(buffer, sizeof buffer, "# Revision: %d", r.revision);
  Line(file, lineEnd, buffer);
  if (forStore && r.submittedVia[0] != '\0') {
    // The comment is a value as well: no line break may get into the file.
    Line(file, lineEnd, "# Submitted via: " + EscapeFieldValue(r.submittedVia));
  } else {
    Line(file, lineEnd, std::string("# Submitted via: ") + kClientName + " " + kDriverVersion);
  }
  Line(file, lineEnd, "#");

  WriteWrappedField(file, "DISCID", forStore && r.discIds ? r.discIds->c_str() : DiscToc.discId, lineEnd);
  std::string dtitle = std::string(TextOf(r.artist)) + " / " + TextOf(r.title);
  WriteWrappedField(file, "DTITLE", dtitle.c_str(), lineEnd);
  for (std::size_t i = 0; i < tracks; ++i) {
    std::snprintf(buffer, sizeof buffer, "TTITLE%zu", i);
    WriteWrappedField(file, buffer, slot(r.trackTitles, i), lineEnd);
  }
  WriteWrappedField(file, "EXTD", TextOf(r.discExtra), lineEnd);
  for (std::size_t i = 0; i < tracks; ++i) {
    std::snprintf(buffer, sizeof buffer, "EXTT%zu", i);
    WriteWrappedField(file, buffer, slot(r.trackExtras, i), lineEnd);
  }
  if (forStore && r.playOrder) {
    // The file holds the play order with commas, the record with blanks; a
    // comma the record held before ends up a blank as well.
    std::string& order = *r.playOrder;
    for (char& c : order)
      if (c == ' ') c = ',';
    // Turned back also when the write runs out of memory.
    struct BlanksAgain {
      std::string& text;
      ~BlanksAgain() {
        for (char& c : text)
          if (c == ',') c = ' ';
      }
    } blanksAgain{order};
    WriteWrappedField(file, "PLAYORDER", order.c_str(), lineEnd);
  } else {
    Line(file, lineEnd, "PLAYORDER=");
  }
}

}  // namespace vcddb
