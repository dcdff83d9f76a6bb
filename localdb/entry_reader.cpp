#include "localdb/entry_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "localdb/block_reader.h"
#include "localdb/entry_lines.h"
#include "localdb/entry_search.h"
#include "platform/common/no_destructor.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"

namespace vcddb {

int entryMatched = 0;

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Where the pieces after a line's first one go: the field the line began.
enum class Target : std::uint8_t {
  None, DiscIds, Artist, DiscExtra, PlayOrder, TrackTitle, TrackExtra, Kept, HeaderComment,
  Dropped,        // a kept line that the record has no room for
  HeaderDropped,  // a header comment that the record has no room for
};

// The reader's state between lines: the entry boundaries, the comments of the
// header being read (an entry's own until its "DISCID=" line tells whether it
// is the one wanted), where the later pieces of the current line go, and
// where the next kept line stands.
struct ReaderState {
  EntryMatcher matcher;
  LineText text;
  bool ended = false;  // the matched entry has ended: no later line is taken
  bool fresh = true;   // ParseEntryLine's next line begins a new read (the last one was a file's)
  Target target = Target::None;
  std::size_t track = 0;
  std::vector<std::string> headerComments;
  std::size_t headerBytes = 0;
  std::uint64_t headerDropped = 0;  // the header's comments that did not fit
  std::uint64_t keptDropped = 0;    // the kept lines that did not fit
  KeptPlace place = KeptPlace::AfterDiscIds;
  std::size_t keptBytes = 0;
  std::size_t tentativeFrom = 0;  // kept lines from here on are of a comment run that may be the next entry's
  // Where in the file being read the entry being read began, and the last
  // comment run; where the matched entry begins and ends.
  std::uint64_t entryStart = 0;
  std::uint64_t runStart = 0;
  std::uint64_t matchedStart = 0;
  std::uint64_t matchedEnd = 0;
  bool extentKnown = false;
};

ReaderState& State() {
  static platform::NoDestructor<ReaderState> state;
  return state.get();
}

// Kept lines of one entry, all told, hold no more than a record text does.
bool Room(std::size_t used, std::size_t more) { return used + more <= kMaxRecordText; }

void StartHeader(ReaderState& s) {
  DiscEntry& r = DiscRecord;
  r.revision = 0;
  r.submittedVia[0] = '\0';
  s.headerComments.clear();
  s.headerBytes = 0;
  s.headerDropped = 0;
}

// A kept line, or a piece of one, that did not fit: the entry's kept lines
// are cut, and a save must not write them back so.
void DropKept(ReaderState& s, std::size_t size) {
  s.keptDropped += size;
  s.target = Target::Dropped;
  NoteCut(CutField::Field::OtherLines, 0, s.keptBytes + s.keptDropped);
}

void Keep(ReaderState& s, std::string_view text) {
  if (!Room(s.keptBytes, text.size())) {
    DropKept(s, text.size());
    return;
  }
  DiscRecord.keptLines.push_back({s.place, std::string(text)});
  s.keptBytes += text.size();
  s.target = Target::Kept;
}

void DropTentative(ReaderState& s) {
  std::vector<KeptLine>& kept = DiscRecord.keptLines;
  for (std::size_t i = s.tentativeFrom; i < kept.size(); ++i) s.keptBytes -= kept[i].text.size();
  if (s.tentativeFrom < kept.size()) kept.resize(s.tentativeFrom);
}

void Matched(ReaderState& s, const char* categoryName) {
  entryMatched = 1;
  s.matchedStart = s.entryStart;
  CopyToSlot(DiscRecord.category, categoryName);  // cut to 31 characters
  DiscRecord.keptLines.clear();
  for (std::string& comment : s.headerComments) DiscRecord.keptLines.push_back({KeptPlace::Header, std::move(comment)});
  s.keptBytes = s.headerBytes;
  s.keptDropped = 0;
  ForgetCut(CutField::Field::OtherLines);
  if (s.headerDropped > 0) DropKept(s, s.headerDropped);
  s.headerComments.clear();
  s.headerBytes = 0;
  s.headerDropped = 0;
  s.place = KeptPlace::AfterDiscIds;
  s.tentativeFrom = DiscRecord.keptLines.size();
}

void TrackField(ReaderState& s, std::vector<Text>& slots, std::string_view line, std::size_t keyLength, Target target,
                KeptPlace place, CutField::Field field) {
  std::string_view rest = line.substr(keyLength);
  std::size_t eq = rest.find('=');
  int index = eq == std::string_view::npos ? -1 : LeadingInteger(rest.substr(0, eq));
  if (index < 0 || index >= DiscRecord.trackCount || static_cast<std::size_t>(index) >= slots.size()) {
    // Not a track of this disc: kept as it is, like a key the driver does not know.
    Keep(s, line);
    return;
  }
  s.track = static_cast<std::size_t>(index);
  AppendField(slots[s.track], rest.substr(eq + 1), field, s.track);
  s.target = target;
  s.place = place;
}

// The writer's comments that the reader takes a value from.
bool SetsAField(std::string_view comment) {
  return comment.size() > 2 && comment[1] == ' ' && (comment[2] == 'R' || comment[2] == 'S');
}

// A comment of the header of an entry that has not matched: the revision
// and the submitter go to the record, another program's comment waits for
// the entry's disc IDs. Most are the writer's own (frame offsets), which
// are told apart before anything else is looked at.
void HeaderComment(ReaderState& s, std::string_view piece) {
  DiscEntry& r = DiscRecord;
  if (piece.size() > 2 && piece[1] == ' ') {
    // A NUL cannot be in the key; the value's reading stops at it.
    if (piece[2] == 'R' && StartsWith(piece, "# Revision: ")) {
      r.revision = LeadingInteger(piece.substr(12));
      return;
    }
    if (piece[2] == 'S' && StartsWith(piece, "# Submitted via: ")) {
      CopyToSlot(r.submittedVia, s.text.Of(piece).substr(17));  // cut to 79 characters
      return;
    }
  }
  if (IsWriterComment(piece)) return;
  std::string_view text = s.text.Of(piece);
  if (IsWriterComment(text)) return;
  if (!Room(s.headerBytes, text.size())) {
    s.headerDropped += text.size();
    s.target = Target::HeaderDropped;
    return;
  }
  s.headerComments.emplace_back(text);
  s.headerBytes += text.size();
  s.target = Target::HeaderComment;
}

// The first piece of a line, of the kind that line tells.
int ParseLine(ReaderState& s, std::string_view piece, const EntryMatcher::Line& line, const char* categoryName) {
  s.text.NewLine();
  s.target = Target::None;
  DiscEntry& r = DiscRecord;
  if (entryMatched != 0) {
    if (line.start != EntryMatcher::Start::None) {
      // The comment run before a next entry's header or disc IDs is its own.
      if (line.start == EntryMatcher::Start::AtRun) DropTentative(s);
      s.ended = true;
      return 1;
    }
    // A comment among the entry's data, or the start of the next entry's
    // header: the lines after it will tell.
    if (line.opensRun) s.tentativeFrom = r.keptLines.size();
  } else if (line.start != EntryMatcher::Start::None) {
    r.discIds.reset();
    ForgetCut(CutField::Field::DiscIds);
    // A run that began the new entry has begun its header already.
    if (line.start == EntryMatcher::Start::Here) StartHeader(s);
  } else if (line.opensRun) {
    // The entry read so far cannot list the wanted disc ID any more (its
    // "DISCID=" lines are over): what follows may be the next one's header.
    StartHeader(s);
  }

  switch (line.kind) {
    case LineKind::Header:
      WriteLog("Found new entry in file");
      return 0;
    case LineKind::Marker:
    case LineKind::Blank:
      return 0;
    case LineKind::Comment: {
      if (entryMatched == 0) {
        HeaderComment(s, piece);
        return 0;
      }
      // After the match, revision and submitter are the header's; the
      // writer writes its own.
      std::string_view text = s.text.Of(piece);
      if (!IsWriterComment(text)) Keep(s, text);
      return 0;
    }
    case LineKind::DiscId: {
      std::string_view value = s.matcher.listPiece();
      WriteLog("Found new discid: %.*s", static_cast<int>(value.size()), value.data());
      AppendField(r.discIds, value, CutField::Field::DiscIds);
      s.target = Target::DiscIds;
      if (entryMatched == 0 && line.matched) Matched(s, categoryName);
      return 0;
    }
    case LineKind::Field:
      break;
  }

  if (entryMatched == 0) return 0;
  std::string_view text = s.text.Of(piece);
  if (StartsWith(text, "DTITLE=")) {
    AppendField(r.artist, text.substr(7), CutField::Field::DiscTitle);
    s.target = Target::Artist;
    s.place = KeptPlace::AfterDiscTitle;
  } else if (StartsWith(text, "EXTD=")) {
    AppendField(r.discExtra, text.substr(5), CutField::Field::DiscExtra);
    s.target = Target::DiscExtra;
    s.place = KeptPlace::AfterDiscExtra;
  } else if (StartsWith(text, "PLAYORDER=")) {
    AppendField(r.playOrder, text.substr(10), CutField::Field::PlayOrder);
    s.target = Target::PlayOrder;
    s.place = KeptPlace::AfterPlayOrder;
  } else if (StartsWith(text, "TTITLE")) {
    TrackField(s, r.trackTitles, text, 6, Target::TrackTitle, KeptPlace::AfterTrackTitles,
               CutField::Field::TrackTitle);
  } else if (StartsWith(text, "EXTT")) {
    TrackField(s, r.trackExtras, text, 4, Target::TrackExtra, KeptPlace::AfterTrackExtras,
               CutField::Field::TrackExtra);
  } else {
    Keep(s, text);
  }
  return 0;
}

// A later piece of a line longer than a piece: it goes on with what the
// line's first piece began, and never starts a field of its own.
int ParseMore(ReaderState& s, std::string_view piece, const char* categoryName) {
  if (s.ended) return 1;
  const bool matched = s.matcher.More(piece);
  DiscEntry& r = DiscRecord;
  if (s.target == Target::DiscIds) {
    AppendField(r.discIds, s.matcher.listPiece(), CutField::Field::DiscIds);
    if (entryMatched == 0 && matched) Matched(s, categoryName);
    return 0;
  }
  std::string_view text = s.text.Of(piece);
  if (text.empty()) return 0;
  switch (s.target) {
    case Target::Artist: AppendField(r.artist, text, CutField::Field::DiscTitle); break;
    case Target::DiscExtra: AppendField(r.discExtra, text, CutField::Field::DiscExtra); break;
    case Target::PlayOrder: AppendField(r.playOrder, text, CutField::Field::PlayOrder); break;
    case Target::TrackTitle: AppendField(r.trackTitles[s.track], text, CutField::Field::TrackTitle, s.track); break;
    case Target::TrackExtra: AppendField(r.trackExtras[s.track], text, CutField::Field::TrackExtra, s.track); break;
    case Target::Kept:
      if (Room(s.keptBytes, text.size())) {
        r.keptLines.back().text.append(text);
        s.keptBytes += text.size();
      } else {
        DropKept(s, text.size());
      }
      break;
    case Target::Dropped:
      DropKept(s, text.size());
      break;
    case Target::HeaderComment:
      if (Room(s.headerBytes, text.size())) {
        s.headerComments.back().append(text);
        s.headerBytes += text.size();
      } else {
        s.headerDropped += text.size();
        s.target = Target::HeaderDropped;
      }
      break;
    case Target::HeaderDropped:
      s.headerDropped += text.size();
      break;
    case Target::None:
    case Target::DiscIds:
      break;
  }
  return 0;
}

// A new stream of lines (a file, or a server's answer after entryMatched was
// cleared), read for the current disc ID.
void BeginRead(ReaderState& s) {
  s.fresh = false;
  s.matcher.Reset();
  s.matcher.SetWanted(DiscToc.discId);
  s.ended = false;
  s.target = Target::None;
  s.entryStart = s.runStart = 0;
  s.extentKnown = false;
  StartHeader(s);
}

}  // namespace

int LeadingInteger(std::string_view text) {
  std::size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

bool MatchedEntryExtent(std::uint64_t& start, std::uint64_t& end) {
  const ReaderState& s = State();
  if (!s.extentKnown) return false;
  start = s.matchedStart;
  end = s.matchedEnd;
  return true;
}

void ReleaseReader() {
  ReaderState& s = State();
  s.matcher.Release();
  std::vector<std::string>().swap(s.headerComments);
  s.headerBytes = 0;
  s.fresh = true;
}

int ParseEntryLine(char* line, const char* categoryName) {
  ReaderState& s = State();
  // A caller that clears entryMatched after a match starts a new read, and so
  // does the first line after a file was read.
  if (s.fresh || (entryMatched == 0 && s.ended)) BeginRead(s);
  s.matcher.SetWanted(DiscToc.discId);
  if (s.ended) return 1;
  std::string_view piece(line);
  return ParseLine(s, piece, s.matcher.Next(piece), categoryName);
}

namespace {

// One piece of a file, at offset at, for the reader; 1 when the matched
// entry has ended.
int TakePiece(ReaderState& s, const PieceReader::Piece& piece, std::uint64_t at, const char* categoryName) {
  if (!piece.startsLine) return ParseMore(s, piece.text, categoryName);
  const EntryMatcher::Line line = s.matcher.Next(piece.text);
  // Where entries begin and end, as the rewrite of the file takes them
  // (RewritePlanner).
  if (line.opensRun) s.runStart = at;
  if (line.start != EntryMatcher::Start::None) {
    const std::uint64_t boundary = line.start == EntryMatcher::Start::AtRun ? s.runStart : at;
    if (entryMatched != 0)
      s.matchedEnd = boundary;
    else
      s.entryStart = boundary;
  }
  // Before the match most lines change nothing but the matcher's state:
  // the data of other discs' entries and the writer's own comments (the
  // frame offsets above all). They are passed over here, without a call.
  if (entryMatched == 0 && line.start == EntryMatcher::Start::None && !line.opensRun &&
      (line.kind == LineKind::Field || line.kind == LineKind::Blank ||
       (line.kind == LineKind::Comment && IsWriterComment(piece.text) && !SetsAField(piece.text)))) {
    s.target = Target::None;
    return 0;
  }
  return ParseLine(s, piece.text, line, categoryName);
}

// The log's lines of the lines passed over (bytes holds whole lines; lines,
// the starts of its "# xmcd" and "DISCID=" lines and perhaps of later ones),
// as the reading of every line writes them: a line for each "# xmcd" line,
// and one for each "DISCID=" line with the first piece's value up to a NUL.
// Those are the lines that log whatever came before them; none of them
// passed over lists the wanted ID, nor goes on with a list.
void LogPassedLines(const char* bytes, std::size_t n, const std::vector<std::size_t>& lines) {
  if (DriverSettings.LOGFILE == 0) return;
  LogLines log(n / 8);  // the driver's own entries log about a sixteenth of their bytes
  for (std::size_t k : lines) {
    if (k >= n) break;
    const char* line = bytes + k;
    if (line[0] == '#') {
      log.Add("Found new entry in file");
      continue;
    }
    // The line's first piece, as PieceReader takes it.
    constexpr std::size_t kPiece = PieceReader::kPieceLength;
    const char* lineFeed = FindLineFeed(line, std::min(n - k, kPiece + 1));
    std::size_t length = kPiece;
    if (lineFeed != nullptr) {
      const std::size_t lf = static_cast<std::size_t>(lineFeed - line);
      const std::size_t text = lf > 0 && line[lf - 1] == '\r' ? lf - 1 : lf;
      length = std::min(text, kPiece);
    }
    std::string_view value(line + 7, length - 7);
    value = value.substr(0, value.find('\0'));
    log.Add("Found new discid: ", value);
  }
  log.Write();
}

// Reads a file, line by line or through WalkEntries.
template <class Read>
int ReadFile(platform::File& file, Read read) {
  entryMatched = 0;
  ReaderState& s = State();
  // A file without the entry leaves the record as it found it (but for the
  // disc IDs, which go): the revision and submitter of the last header read
  // were another disc's. So a miss does not depend on which lines were read.
  DiscEntry& r = DiscRecord;
  const std::int32_t revision = r.revision;
  char submittedVia[sizeof r.submittedVia];
  std::memcpy(submittedVia, r.submittedVia, sizeof submittedVia);
  BeginRead(s);
  // What a server's answer gives ParseEntryLine next is another read.
  struct Done {
    ReaderState& s;
    ~Done() { s.fresh = true; }
  } done{s};
  BlockReader in(file);
  PieceReader pieces(in);
  if (read(s, in, pieces)) {
    s.extentKnown = true;
    return 1;
  }
  // A read error ends the file as its end does.
  if (entryMatched != 0) {
    s.matchedEnd = pieces.position();
    s.extentKnown = !in.failed();
    return 1;
  }
  r.discIds.reset();
  ForgetCut(CutField::Field::DiscIds);
  r.revision = revision;
  std::memcpy(r.submittedVia, submittedVia, sizeof submittedVia);
  return 0;
}

}  // namespace

int ReadEntryFileByLines(platform::File& file, const char* categoryName) {
  return ReadFile(file, [categoryName](ReaderState& s, BlockReader&, PieceReader& pieces) {
    PieceReader::Piece piece;
    while (pieces.Next(piece))
      if (TakePiece(s, piece, pieces.offset(), categoryName) == 1) return true;
    return false;
  });
}

int ReadEntryFile(platform::File& file, const char* categoryName) {
  return ReadFile(file, [categoryName](ReaderState& s, BlockReader& in, PieceReader& pieces) {
    struct Walker {
      ReaderState& s;
      PieceReader& pieces;
      const char* categoryName;
      bool Passable() const { return entryMatched == 0 && !s.matcher.afterDiscId(); }
      bool Take(const PieceReader::Piece& piece) { return TakePiece(s, piece, pieces.offset(), categoryName) == 1; }
      // With the log on, every entry passed over has its lines in the log:
      // the search goes no further than the lines it can log.
      bool RunsAhead() const { return DriverSettings.LOGFILE == 0; }
      void PassOver(const char* bytes, std::size_t n, const std::vector<std::size_t>& lines) {
        LogPassedLines(bytes, n, lines);
      }
    } walker{s, pieces, categoryName};
    return WalkEntries(in, pieces, DiscToc.discId, walker);
  });
}

}  // namespace vcddb
