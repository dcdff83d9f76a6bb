// TEMPORARY: a weak stand-in for the entry writer, which another branch is
// building; removed when that is merged.
#include <cstdio>
#include <string>

#include "driver/disc_record.h"
#include "driver/lifecycle.h"
#include "localdb/entry_writer.h"
#include "toc/disc_toc.h"

namespace vcddb {

// Writes the disc record and table of contents as xmcd text: WriteEntry emits the comment header,
// then the fields in order, handing those with a value to WriteWrappedField, which repeats the key
// on as many lines as the value needs. Being weak, both give way to strong definitions at link
// time.
__attribute__((weak)) void WriteWrappedField(std::FILE* file, const char* key, const char* value) {
  std::string v = value;
  // Key and value share 75 characters, the "=" not counted: DISCID leaves 69 for the value.
  std::size_t width = 75 - std::string(key).size();
  // An empty value must leave here as "KEY=", since the loop below would write no line for it.
  if (v.size() <= width) {
    std::fprintf(file, "%s=%s\n", key, v.c_str());
    return;
  }
  for (std::size_t at = 0; at < v.size(); at += width)
    std::fprintf(file, "%s=%s\n", key, v.substr(at, width).c_str());
}

__attribute__((weak)) void WriteEntry(std::FILE* file, bool forStore) {
  const DiscEntry& r = DiscRecord;
  auto text = [](const Text& t) { return t ? *t : std::string(); };
  std::fprintf(file, "# xmcd CD database file\n#\n#\n# Track frame offsets:\n");
  for (int i = 0; i < r.trackCount; ++i)
    std::fprintf(file, "#\t%d\n", DiscToc.frameOffsets.size() > static_cast<std::size_t>(i) ? DiscToc.frameOffsets[static_cast<std::size_t>(i)] : 0);
  std::fprintf(file, "#\n# Disc length: %d seconds\n#\n# Revision: %d\n", DiscToc.discLengthSeconds, r.revision);
  // A stored entry keeps the submitter it was read with; otherwise this driver names itself.
  if (forStore && r.submittedVia[0] != '\0') std::fprintf(file, "# Submitted via: %s\n", r.submittedVia);
  else std::fprintf(file, "# Submitted via: %s %s\n", kClientName, kDriverVersion);
  std::fprintf(file, "#\n");
  WriteWrappedField(file, "DISCID", forStore && r.discIds ? r.discIds->c_str() : DiscToc.discId);
  WriteWrappedField(file, "DTITLE", (text(r.artist) + " / " + text(r.title)).c_str());
  char key[24];
  for (int i = 0; i < r.trackCount; ++i) {
    std::snprintf(key, sizeof key, "TTITLE%d", i);
    // trackTitles must hold at least trackCount elements; an absent title gives an empty field.
    WriteWrappedField(file, key, text(r.trackTitles[static_cast<std::size_t>(i)]).c_str());
  }
  WriteWrappedField(file, "EXTD", text(r.discExtra).c_str());
  for (int i = 0; i < r.trackCount; ++i) {
    std::snprintf(key, sizeof key, "EXTT%d", i);
    WriteWrappedField(file, key, text(r.trackExtras[static_cast<std::size_t>(i)]).c_str());
  }
  std::fprintf(file, "PLAYORDER=\n");
}

}  // namespace vcddb
