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

bool FirstPlannedEntry(platform::File& in, std::string_view discId, EntrySpan& span, std::uint64_t origin) {
  if (!in.Seek(origin)) return false;
  BlockReader reader(in, origin);
  PieceReader pieces(reader);
  RewritePlanner planner(pieces, discId);
  struct Walker {
    RewritePlanner& planner;
    bool Passable() const { return planner.Passable(); }
    bool RunsAhead() const { return planner.RunsAhead(); }
    void PassOver(const char*, std::size_t, const std::vector<std::size_t>&) {}
    bool Take(const PieceReader::Piece& piece) {
      planner.Take(piece);
      return !planner.plan().spans.empty();
    }
  } walker{planner};
  WalkEntries(reader, pieces, discId, walker);
  if (reader.failed()) return false;
  const RewritePlan& plan = planner.plan().spans.empty() ? planner.Finish(true) : planner.plan();
  if (plan.spans.empty()) return false;
  span = plan.spans.front();
  return true;
}

namespace {

// Splices the new entry into out at each planned entry, as the planner
// closes it.
class Splicer {
 public:
  Splicer(platform::File& in, platform::File& again, platform::File& out, const RewriteRequest& request,
          RewriteResult& result)
      : in_(in), again_(again), out_(out), request_(request), result_(result) {}

  // Deals with the entries the plan has closed since the last call; false
  // (result.status saying why) when the rewrite must stop.
  bool Catch(const RewritePlan& plan) {
    for (; handled_ < plan.spans.size(); ++handled_)
      if (!Splice(plan, plan.spans[handled_])) return false;
    return true;
  }

  // At the end of the file, with no entry planned: the new one goes last.
  void Append(const RewritePlan& plan) {
    // A last line without its line end would swallow the marker. One that
    // ends in a carriage return keeps it: a line feed alone would make the
    // two a line end, and the line's text one character shorter.
    std::string tail;
    if (plan.lastByte == '\r') tail = "\r\n";
    else if (plan.lastByte != '\n') tail = LineEnd(plan);
    result_.entryAt = plan.size + tail.size();
    tail += Marker(plan);
    request_.writeEntry(tail, LineEnd(plan));
    out_.Write(tail);
  }

 private:
  static const char* LineEnd(const RewritePlan& plan) {
    return plan.lineEnd != nullptr ? plan.lineEnd : platform::kLineEnd;
  }
  std::string Marker(const RewritePlan& plan) const {
    return "#FILENAME=" + std::string(request_.discId) + LineEnd(plan);
  }
  bool Stop(RewriteStatus status) {
    result_.status = status;
    return false;
  }

  bool Splice(const RewritePlan& plan, const EntrySpan& span) {
    const bool removing = !request_.writeEntry;
    if (handled_ == 0 && request_.expected) {
      EntryDigest found;
      if (!DigestBytes(again_, span.start, span.end, found)) return Stop(RewriteStatus::ReadFailed);
      if (found != *request_.expected) return Stop(RewriteStatus::Changed);
    }
    if (removing && !span.lastOrBeforeMarker) return Stop(RewriteStatus::NotRemovable);
    // The entry's own "#FILENAME=" line stays where it has one.
    const std::uint64_t keep = !removing && span.body > span.start ? span.body : span.start;
    const std::uint64_t read = in_.readThrough();
    if (!out_.Truncate(static_cast<std::uint64_t>(static_cast<std::int64_t>(keep) + delta_)))
      return Stop(RewriteStatus::WriteFailed);
    std::string text;
    if (!removing) {
      if (span.body == span.start) text = Marker(plan);
      request_.writeEntry(text, LineEnd(plan));
    }
    if (handled_ == 0) result_.entryAt = static_cast<std::uint64_t>(static_cast<std::int64_t>(span.start) + delta_);
    if (!out_.Write(text)) return Stop(RewriteStatus::WriteFailed);
    // What was read past the entry's end before its end was known.
    if (read > span.end) {
      if (!again_.Seek(span.end)) return Stop(RewriteStatus::ReadFailed);
      const long long n = out_.CopyFrom(again_, read - span.end);
      if (n < 0) return Stop(out_.error() != 0 ? RewriteStatus::WriteFailed : RewriteStatus::ReadFailed);
      // Fewer bytes than read: the file is shorter than it was.
      if (static_cast<std::uint64_t>(n) != read - span.end) return Stop(RewriteStatus::ReadFailed);
    }
    delta_ += static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(span.end - keep);
    return true;
  }

  platform::File& in_;
  platform::File& again_;
  platform::File& out_;
  const RewriteRequest& request_;
  RewriteResult& result_;
  std::size_t handled_ = 0;
  std::int64_t delta_ = 0;  // where a byte of in stands in out, less where it stands in in
};

}  // namespace

RewriteResult RewriteRange(platform::File& in, platform::File& again, platform::File& out,
                           const RewriteRequest& request) {
  RewriteResult result;
  BlockReader reader(in);
  PieceReader pieces(reader);
  RewritePlanner planner(pieces, request.discId);
  Splicer splicer(in, again, out, request, result);
  in.MirrorReadsTo(&out);
  struct Unmirror {
    platform::File& in;
    ~Unmirror() { in.MirrorReadsTo(nullptr); }
  } unmirror{in};
  // The search may run ahead and read a part of the file again from a line
  // behind it: the mirror takes each byte once, the first time.
  struct Walker {
    RewritePlanner& planner;
    Splicer& splicer;
    bool Passable() const { return planner.Passable(); }
    bool RunsAhead() const { return planner.RunsAhead(); }
    void PassOver(const char*, std::size_t, const std::vector<std::size_t>&) {}
    bool Take(const PieceReader::Piece& piece) {
      planner.Take(piece);
      return !splicer.Catch(planner.plan());
    }
  } walker{planner, splicer};
  const bool stopped = WalkEntries(reader, pieces, request.discId, walker);
  in.MirrorReadsTo(nullptr);
  if (stopped) return result;
  result.plan = planner.Finish(!reader.failed() && in.mirrorWhole());
  if (!result.plan.readOk) {
    result.status = RewriteStatus::ReadFailed;
    return result;
  }
  if (!splicer.Catch(result.plan)) return result;
  if (result.plan.spans.empty() && request.expected) {
    // The entry expected is not there any more.
    result.status = RewriteStatus::Changed;
    return result;
  }
  if (result.plan.spans.empty()) {
    if (!request.writeEntry) {
      result.status = RewriteStatus::NothingToDo;
      return result;
    }
    splicer.Append(result.plan);
  }
  if (out.error() != 0) result.status = RewriteStatus::WriteFailed;
  return result;
}

}  // namespace vcddb
