// What a reading of a database file leaves, as one text: the record after a
// lookup, and a save's plan. Tests and fuzz targets compare two readings by
// these (a test's failure then shows the difference line by line).
#pragma once
#include <string>

#include "core/disc_record.h"
#include "localdb/entry_reader.h"
#include "localdb/range_rewrite.h"

namespace vcddb::test {

// Everything a read leaves in the record, with the reader's result.
inline std::string RecordText(int result) {
  const DiscEntry& r = DiscRecord;
  std::string seen = "result " + std::to_string(result) + " matched " + std::to_string(entryMatched) + "\n";
  auto add = [&](const char* name, const Text& t) { seen += std::string(name) + " " + (t ? "=" + *t : "absent") + "\n"; };
  add("discIds", r.discIds);
  add("artist", r.artist);
  add("discExtra", r.discExtra);
  add("playOrder", r.playOrder);
  for (const Text& t : r.trackTitles) add("title", t);
  for (const Text& t : r.trackExtras) add("extra", t);
  seen += "revision " + std::to_string(r.revision) + "\nvia " + r.submittedVia + "\ncategory " + r.category + "\n";
  for (const KeptLine& line : r.keptLines)
    seen += "kept " + std::to_string(static_cast<int>(line.place)) + " " + line.text + "\n";
  return seen;
}

inline std::string PlanText(const RewritePlan& plan) {
  std::string seen = "ok " + std::to_string(plan.readOk) + " size " + std::to_string(plan.size) + " lf " +
                     std::to_string(plan.endsWithLineFeed) + " last " + std::to_string(plan.lastByte) + " end " +
                     (plan.lineEnd == nullptr ? "none" : plan.lineEnd[0] == '\r' ? "crlf" : "lf") + "\n";
  for (const EntrySpan& s : plan.spans)
    seen += std::to_string(s.start) + " " + std::to_string(s.body) + " " + std::to_string(s.end) + " " +
            std::to_string(s.lastOrBeforeMarker) + "\n";
  return seen;
}

}  // namespace vcddb::test
