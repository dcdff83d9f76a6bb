#include "localdb/range_rewrite.h"

#include <utility>

#include "localdb/entry_search.h"

namespace vcddb {

namespace {

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

RewritePlanner::RewritePlanner(PieceReader& pieces, std::string_view discId)
    : pieces_(pieces), discId_(discId), matcher_(discId) {}

void RewritePlanner::Close(std::uint64_t end, bool beforeMarker) {
  if (entry_.matched && (!firstTaken_ || entry_.ours)) {
    plan_.spans.push_back({entry_.start, entry_.body, end, beforeMarker});
    firstTaken_ = true;
  }
}

bool RewritePlanner::Passable() const {
  // The lines of an entry that has matched are all taken, to find its end;
  // the first lines until one tells the file's line end.
  return plan_.lineEnd != nullptr && !entry_.matched && !matcher_.afterDiscId();
}

bool RewritePlanner::Take(const PieceReader::Piece& piece) {
  const std::uint64_t at = pieces_.offset();
  if (piece.startsLine) {
    const EntryMatcher::Line line = matcher_.Next(piece.text);
    if (line.opensRun) runStart_ = at;
    if (line.start != EntryMatcher::Start::None) {
      const std::uint64_t boundary = line.start == EntryMatcher::Start::AtRun ? runStart_ : at;
      Close(boundary, line.kind == LineKind::Marker);
      entry_ = Entry{boundary, boundary, false, false};
    }
    if (line.kind == LineKind::Marker) {
      entry_.ours = piece.endsLine && TrimEnd(piece.text.substr(10)) == discId_;
      inMarkerLine_ = true;
    }
    if (line.matched) entry_.matched = true;
  } else if (matcher_.More(piece.text)) {
    entry_.matched = true;
  }
  if (inMarkerLine_) {
    entry_.body = at + piece.size;
    inMarkerLine_ = !piece.endsLine;
  }
  // An empty line of a bare line feed tells nothing: a CR LF file may begin
  // with one that another program wrote.
  if (plan_.lineEnd == nullptr && piece.endsLine && !(piece.startsLine && piece.size == 1))
    plan_.lineEnd = piece.size - piece.text.size() == 2 ? "\r\n" : "\n";
  plan_.size = at + piece.size;
  endsLine_ = piece.endsLine;
  if (!piece.endsLine && !piece.text.empty()) plan_.lastByte = piece.text.back();
  return false;
}

RewritePlan RewritePlanner::Finish(bool readOk) {
  Close(plan_.size, true);
  plan_.readOk = readOk;
  plan_.endsWithLineFeed = plan_.size == 0 || endsLine_;
  if (plan_.endsWithLineFeed) plan_.lastByte = '\n';
  return std::move(plan_);
}

RewritePlan PlanRewrite(platform::File& in, std::string_view discId) {
  BlockReader reader(in);
  PieceReader pieces(reader);
  RewritePlanner planner(pieces, discId);
  WalkEntries(reader, pieces, discId, planner);
  return planner.Finish(!reader.failed());
}

RewritePlan PlanRewriteByLines(platform::File& in, std::string_view discId) {
  BlockReader reader(in);
  PieceReader pieces(reader);
  RewritePlanner planner(pieces, discId);
  PieceReader::Piece piece;
  while (pieces.Next(piece)) planner.Take(piece);
  return planner.Finish(!reader.failed());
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
