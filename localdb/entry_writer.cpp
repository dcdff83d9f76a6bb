#include "localdb/entry_writer.h"

#include <cstring>
#include <string>

#include "core/disc_record.h"
#include "core/identity.h"
#include "core/utf8.h"
#include "localdb/entry_lines.h"
#include "toc/disc_toc.h"

namespace vcddb {

namespace {

const char* TextOf(const Text& text) { return text ? text->c_str() : ""; }

void Line(std::string& out, const char* lineEnd, std::string_view text) {
  out += text;
  out += lineEnd;
}

// The kept lines of one place, as they were read.
void KeptLines(std::string& out, const char* lineEnd, KeptPlace place) {
  for (const KeptLine& line : DiscRecord.keptLines)
    if (line.place == place) Line(out, lineEnd, line.text);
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

void WriteWrappedField(std::string& out, const char* key, const char* value, const char* lineEnd) {
  std::string text = EscapeFieldValue(value);
  const std::size_t keyLength = std::strlen(key);
  // Keys are at most 8 characters, so the width is never below 67.
  const std::size_t width = keyLength < 75 ? 75 - keyLength : 1;
  // A UTF-8 value is cut between characters, never inside one, so that each
  // line is valid UTF-8 for readers that take it line by line: its pieces
  // are then at most width bytes. Any other value is cut by bytes.
  const bool utf8 = !IsAscii(text) && IsValidUtf8(text);
  std::size_t start = 0;
  do {
    std::size_t end = start + width < text.size() ? start + width : text.size();
    if (utf8) {
      std::size_t boundary = end;
      while (boundary > start && boundary < text.size() && (static_cast<unsigned char>(text[boundary]) & 0xC0) == 0x80)
        --boundary;
      if (boundary > start) end = boundary;
    }
    std::string line = key;
    line += '=';
    line.append(text, start, end - start);
    Line(out, lineEnd, line);
    start = end;
  } while (start < text.size());
}

void WriteEntry(std::string& out, bool forStore, const char* lineEnd) {
  DiscEntry& r = DiscRecord;
  const std::size_t tracks = r.trackCount > 0 ? static_cast<std::size_t>(r.trackCount) : 0;
  auto slot = [](const std::vector<Text>& texts, std::size_t i) { return i < texts.size() ? TextOf(texts[i]) : ""; };
  char buffer[128];

  Line(out, lineEnd, "# xmcd CD database file");
  Line(out, lineEnd, kNoticeComment);
  Line(out, lineEnd, "#");
  Line(out, lineEnd, "# Track frame offsets:");
  for (std::size_t i = 0; i < tracks; ++i) {
    int offset = i < DiscToc.frameOffsets.size() ? DiscToc.frameOffsets[i] : 0;
    std::snprintf(buffer, sizeof buffer, "#\t%d", offset);
    Line(out, lineEnd, buffer);
  }
  Line(out, lineEnd, "#");
  std::snprintf(buffer, sizeof buffer, "# Disc length: %d seconds", DiscToc.discLengthSeconds);
  Line(out, lineEnd, buffer);
  Line(out, lineEnd, "#");
  std::snprintf(buffer, sizeof buffer, "# Revision: %d", r.revision);
  Line(out, lineEnd, buffer);
  // Other programs' comments, where a server puts its own ("# Processed by:").
  if (forStore) KeptLines(out, lineEnd, KeptPlace::Header);
  if (forStore && r.submittedVia[0] != '\0') {
    // The comment is a value as well: no line break may get into the file.
    Line(out, lineEnd, "# Submitted via: " + EscapeFieldValue(r.submittedVia));
  } else {
    Line(out, lineEnd, std::string("# Submitted via: ") + kClientName + " " + kDriverVersion);
  }
  Line(out, lineEnd, "#");

  // Lines of the entry as read that no field holds go back after the field
  // they followed: DYEAR and DGENRE after DTITLE, say. A submission carries
  // the fields of the format alone: its year and genre (fields since level
  // 5, which a new revision on the server would otherwise lose) where the
  // format puts them, and nothing else of another program's.
  auto kept = [&](KeptPlace place) {
    if (forStore) KeptLines(out, lineEnd, place);
  };
  WriteWrappedField(out, "DISCID", forStore && r.discIds ? r.discIds->c_str() : DiscToc.discId, lineEnd);
  kept(KeptPlace::AfterDiscIds);
  std::string dtitle = std::string(TextOf(r.artist)) + " / " + TextOf(r.title);
  WriteWrappedField(out, "DTITLE", dtitle.c_str(), lineEnd);
  kept(KeptPlace::AfterDiscTitle);
  if (!forStore) {
    for (const char* key : kKeptFormatFields)
      if (Text value = KeptFieldValue(r, key)) WriteWrappedField(out, key, value->c_str(), lineEnd);
  }
  for (std::size_t i = 0; i < tracks; ++i) {
    std::snprintf(buffer, sizeof buffer, "TTITLE%zu", i);
    WriteWrappedField(out, buffer, slot(r.trackTitles, i), lineEnd);
  }
  kept(KeptPlace::AfterTrackTitles);
  WriteWrappedField(out, "EXTD", TextOf(r.discExtra), lineEnd);
  kept(KeptPlace::AfterDiscExtra);
  for (std::size_t i = 0; i < tracks; ++i) {
    std::snprintf(buffer, sizeof buffer, "EXTT%zu", i);
    WriteWrappedField(out, buffer, slot(r.trackExtras, i), lineEnd);
  }
  kept(KeptPlace::AfterTrackExtras);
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
    WriteWrappedField(out, "PLAYORDER", order.c_str(), lineEnd);
  } else {
    Line(out, lineEnd, "PLAYORDER=");
  }
  kept(KeptPlace::AfterPlayOrder);
}

}  // namespace vcddb
