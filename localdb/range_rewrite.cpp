#include "localdb/range_rewrite.h"

#include "localdb/block_reader.h"
#include "localdb/entry_lines.h"
#include "localdb/entry_search.h"

namespace vcddb {

namespace {

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

RewritePlan PlanRewrite(platform::File& in, std::string_view discId) {
  RewritePlan plan;
  BlockReader reader(in);
  PieceReader pieces(reader);

  struct Entry {
    std::uint64_t start = 0;
    std::uint64_t body = 0;
    bool ours = false;     // stored under "#FILENAME=" and the disc ID
    bool matched = false;  // lists the disc ID
  };
  struct Planner {
    RewritePlan& plan;
    PieceReader& pieces;
    std::string_view discId;
    EntryMatcher matcher;
    Entry entry;
    bool inMarkerLine = false;
    bool firstTaken = false;
    std::uint64_t runStart = 0;
    bool endsLine = true;

    void Close(std::uint64_t end, bool beforeMarker) {
      if (entry.matched && (!firstTaken || entry.ours)) {
        plan.spans.push_back({entry.start, entry.body, end, beforeMarker});
        firstTaken = true;
      }
    }
    // The lines of an entry that has matched are all taken, to find its end;
    // the first lines until one tells the file's line end.
    bool Passable() const { return plan.lineEnd != nullptr && !entry.matched && !matcher.afterDiscId(); }
    bool Take(const PieceReader::Piece& piece) {
      const std::uint64_t at = pieces.offset();
      if (piece.startsLine) {
        const EntryMatcher::Line line = matcher.Next(piece.text);
        if (line.opensRun) runStart = at;
        if (line.start != EntryMatcher::Start::None) {
          const std::uint64_t boundary = line.start == EntryMatcher::Start::AtRun ? runStart : at;
          Close(boundary, line.kind == LineKind::Marker);
          entry = Entry{boundary, boundary, false, false};
        }
        if (line.kind == LineKind::Marker) {
          entry.ours = piece.endsLine && TrimEnd(piece.text.substr(10)) == discId;
          inMarkerLine = true;
        }
        if (line.matched) entry.matched = true;
      } else if (matcher.More(piece.text)) {
        entry.matched = true;
      }
      if (inMarkerLine) {
        entry.body = at + piece.size;
        inMarkerLine = !piece.endsLine;
      }
      // An empty line of a bare line feed tells nothing: a CR LF file may
      // begin with one that another program wrote.
      if (plan.lineEnd == nullptr && piece.endsLine && !(piece.startsLine && piece.size == 1))
        plan.lineEnd = piece.size - piece.text.size() == 2 ? "\r\n" : "\n";
      plan.size = at + piece.size;
      endsLine = piece.endsLine;
      if (!piece.endsLine && !piece.text.empty()) plan.lastByte = piece.text.back();
      return false;
    }
  } planner{plan, pieces, discId, EntryMatcher(discId), Entry{}};

  WalkEntries(reader, pieces, discId, planner);
  planner.Close(plan.size, true);
  plan.readOk = !reader.failed();
  plan.endsWithLineFeed = plan.size == 0 || planner.endsLine;
  if (plan.endsWithLineFeed) plan.lastByte = '\n';
  return plan;
}

bool CopyRewritten(platform::File& in, platform::File& out, const RewritePlan& plan, std::string_view discId,
                   std::string_view entry, const char* lineEnd) {
  // The bytes that stay are copied by the system from file to file, the
  // entries replaced are passed over.
  std::uint64_t position = 0;  // where the reading of in stands
  auto copy = [&](std::uint64_t until) {
    if (until <= position) return true;
    const long long n = out.CopyFrom(in, until - position);
    // Fewer bytes than planned: the file is shorter than it was.
    if (n < 0 || static_cast<std::uint64_t>(n) != until - position) return false;
    position = until;
    return true;
  };
  auto pass = [&](std::uint64_t until) {
    if (until <= position) return true;
    if (!in.Seek(until)) return false;
    position = until;
    return true;
  };
  // The byte at offset, which must be there.
  auto byteAt = [&](std::uint64_t offset, char& byte) { return in.Seek(offset) && in.Read(&byte, 1) == 1; };
  std::string marker = "#FILENAME=";
  marker.append(discId);
  marker += lineEnd;

  for (const EntrySpan& span : plan.spans) {
    if (!copy(span.start)) return false;
    if (!entry.empty()) {
      if (span.body > span.start) {
        if (!copy(span.body)) return false;
      } else {
        out.Write(marker);
      }
      out.Write(entry);
    }
    if (!pass(span.end)) return false;
  }
  if (!copy(plan.size)) return false;
  char last = plan.lastByte;
  // The last entry was passed over to the end: the end must still be there.
  if (position > 0 && !plan.spans.empty() && plan.spans.back().end == position && !byteAt(position - 1, last))
    return false;
  // Whatever the file holds beyond what was planned is copied too.
  const long long beyond = out.CopyFrom(in, UINT64_MAX);
  if (beyond < 0) return false;

  if (plan.spans.empty() && !entry.empty()) {
    if (beyond > 0 && !byteAt(plan.size + static_cast<std::uint64_t>(beyond) - 1, last)) return false;
    // A last line without its line end would swallow the marker. One that
    // ends in a carriage return keeps it: a line feed alone would make the
    // two a line end, and the line's text one character shorter.
    if (last == '\r') out.Write("\r\n");
    else if (last != '\n') out.Write(lineEnd);
    out.Write(marker);
    out.Write(entry);
  }
  return true;
}

}  // namespace vcddb
