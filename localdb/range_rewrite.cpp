#include "localdb/range_rewrite.h"

#include "localdb/block_reader.h"
#include "localdb/entry_lines.h"

namespace vcddb {

namespace {

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

}  // namespace

RewritePlan PlanRewrite(platform::File& in, std::string_view discId) {
  RewritePlan plan;
  EntryMatcher matcher(discId);
  BlockReader reader(in);
  PieceReader pieces(reader);
  PieceReader::Piece piece;

  struct Entry {
    std::uint64_t start = 0;
    std::uint64_t body = 0;
    bool ours = false;     // stored under "#FILENAME=" and the disc ID
    bool matched = false;  // lists the disc ID
  } entry;
  bool inMarkerLine = false;
  bool firstTaken = false;
  std::uint64_t runStart = 0;
  std::uint64_t size = 0;
  bool endsLine = true;
  auto close = [&](std::uint64_t end, bool beforeMarker) {
    if (entry.matched && (!firstTaken || entry.ours)) {
      plan.spans.push_back({entry.start, entry.body, end, beforeMarker});
      firstTaken = true;
    }
  };

  while (pieces.Next(piece)) {
    const std::uint64_t at = pieces.offset();
    if (piece.startsLine) {
      const EntryMatcher::Line line = matcher.Next(piece.text);
      if (line.opensRun) runStart = at;
      if (line.start != EntryMatcher::Start::None) {
        const std::uint64_t boundary = line.start == EntryMatcher::Start::AtRun ? runStart : at;
        close(boundary, line.kind == LineKind::Marker);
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
    size = at + piece.size;
    endsLine = piece.endsLine;
  }
  close(size, true);
  plan.readOk = !reader.failed();
  plan.size = size;
  plan.endsWithLineFeed = size == 0 || endsLine;
  return plan;
}

bool CopyRewritten(platform::File& in, platform::File& out, const RewritePlan& plan, std::string_view discId,
                   std::string_view entry, const char* lineEnd) {
  BlockReader reader(in);
  std::uint64_t position = 0;
  char last = '\n';  // the last byte copied; a line feed before any
  // Copies (or, with keep false, passes over) the bytes up to until.
  auto through = [&](std::uint64_t until, bool keep) {
    while (position < until) {
      std::size_t available = reader.Ensure(BlockReader::kBlockSize);
      if (available == 0) return false;  // the file is shorter than planned, or unreadable
      std::size_t take = until - position < available ? static_cast<std::size_t>(until - position) : available;
      if (keep) {
        out.Write(std::string_view(reader.data(), take));
        last = reader.data()[take - 1];
      }
      reader.Advance(take);
      position += take;
    }
    return true;
  };
  std::string marker = "#FILENAME=";
  marker.append(discId);
  marker += lineEnd;

  for (const EntrySpan& span : plan.spans) {
    if (!through(span.start, true)) return false;
    if (!entry.empty()) {
      if (span.body > span.start) {
        if (!through(span.body, true)) return false;
      } else {
        out.Write(marker);
      }
      out.Write(entry);
      last = '\n';
    }
    if (!through(span.end, false)) return false;
  }
  if (!through(plan.size, true)) return false;
  // Whatever the file holds beyond what was planned is copied too.
  while (std::size_t available = reader.Ensure(BlockReader::kBlockSize)) {
    out.Write(std::string_view(reader.data(), available));
    last = reader.data()[available - 1];
    reader.Advance(available);
  }
  if (reader.failed()) return false;

  if (plan.spans.empty() && !entry.empty()) {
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
