// What a read left in the record, as one text, for the fuzz targets to
// compare two readings by.
#pragma once
#include <string>

#include "core/disc_record.h"
#include "localdb/entry_reader.h"

namespace vcddb::fuzz {

inline std::string RecordText() {
  const DiscEntry& r = DiscRecord;
  std::string seen = std::to_string(entryMatched) + '\x1f';
  auto add = [&](const Text& t) { seen += (t ? *t : std::string("<absent>")) + '\x1f'; };
  add(r.discIds);
  add(r.artist);
  add(r.discExtra);
  add(r.playOrder);
  for (const Text& t : r.trackTitles) add(t);
  for (const Text& t : r.trackExtras) add(t);
  seen += std::to_string(r.revision) + '\x1f' + r.submittedVia + '\x1f' + r.category + '\x1f';
  for (const KeptLine& line : r.keptLines) seen += std::to_string(static_cast<int>(line.place)) + line.text + '\x1f';
  return seen;
}

}  // namespace vcddb::fuzz
