// The lines of xmcd entry text and where one entry ends and the next begins.
// The reader and the rewrite of a database file both go by this, so that a
// save replaces exactly the lines that the lookup took for the entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vcddb {

// The notice that the writer puts on an entry's second line.
inline constexpr std::string_view kNoticeComment =
    "# This entry follows the xmcd CD database format; lines starting with # are comments.";

enum class LineKind : std::uint8_t {
  Blank,    // empty, or blanks and tabs only
  Comment,  // "#", other than the two below
  Header,   // "# xmcd": an entry's first line
  Marker,   // "#FILENAME=": introduces an entry of a range file
  DiscId,   // "DISCID="
  Field,    // anything else: a key and its value, or a line without "="
};

// The kind of a line, from its first piece (without its line end). Inline,
// as the next one: they run once a line, for files of millions.
[[gnu::always_inline]] inline LineKind KindOf(std::string_view line) {
  if (line.empty()) return LineKind::Blank;
  const char first = line.front();
  if (first == '#') {
    if (line.size() >= 6 && std::memcmp(line.data(), "# xmcd", 6) == 0) return LineKind::Header;
    if (line.size() >= 10 && std::memcmp(line.data(), "#FILENAME=", 10) == 0) return LineKind::Marker;
    return LineKind::Comment;
  }
  if (first == 'D' && line.size() >= 7 && std::memcmp(line.data(), "DISCID=", 7) == 0) return LineKind::DiscId;
  if (first == ' ' || first == '\t') {
    for (char c : line)
      if (c != ' ' && c != '\t') return LineKind::Field;
    return LineKind::Blank;
  }
  return LineKind::Field;
}

// A comment that the writer writes itself, from the record and the table of
// contents: "#" alone, a frame offset, the header, the notice and the lines
// "# Track frame offsets:", "# Disc length:", "# Revision:", "# Submitted
// via:". A save writes these anew; any other comment is the entry's own.
// Inline: a large file's comments are nearly all frame offsets.
[[gnu::always_inline]] inline bool IsWriterComment(std::string_view line) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t i = 1;
  while (i < line.size() && blank(line[i])) ++i;
  if (i == line.size()) return true;  // "#" and blanks
  // A frame offset, however the program that wrote it padded it.
  if (i > 1 && line[i] >= '0' && line[i] <= '9') {
    std::size_t j = i;
    while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
    while (j < line.size() && blank(line[j])) ++j;
    if (j == line.size()) return true;
  }
  if (line[1] != ' ') return false;
  auto starts = [&](std::string_view own) {
    return line.size() >= own.size() && std::memcmp(line.data(), own.data(), own.size()) == 0;
  };
  switch (line[2]) {
    case 'x': return starts("# xmcd");
    case 'T': return starts("# Track frame offsets:") || starts(kNoticeComment);
    case 'D': return starts("# Disc length:");
    case 'R': return starts("# Revision:");
    case 'S': return starts("# Submitted via:");
    default: return false;
  }
}

// A line's text as a C string holds it: the line ends at its first NUL byte,
// and what follows, in this piece and the later pieces of the line, was
// never part of it.
class LineText {
 public:
  void NewLine() { cut_ = false; }
  std::string_view Of(std::string_view piece);

 private:
  bool cut_ = false;
};

// Follows a stream of lines and tells where each entry begins and whether it
// lists the wanted disc ID.
//
// An entry is its header (comment lines, "# xmcd"), its "DISCID=" lines and
// its data. A new entry begins at a "#FILENAME=" line; at a "# xmcd" line when
// the entry being read has had its own header line or its disc IDs already;
// and at a "DISCID=" line that follows data rather than another "DISCID="
// line (an entry without a header). Comment and blank lines between data and
// such a "# xmcd" or "DISCID=" line are the new entry's header, not the end of
// the old one; before a "#FILENAME=" line they still belong to the old one.
//
// The disc ID list of an entry is the text of its "DISCID=" values joined,
// as the record holds it (the first kMaxRecordText characters); the entry
// lists the wanted disc ID when that text contains it.
class EntryMatcher {
 public:
  enum class Start : std::uint8_t {
    None,   // the line belongs to the entry being read
    Here,   // a new entry begins with this line
    AtRun,  // a new entry began with the first line of the comment run before this one
  };
  struct Line {
    LineKind kind;
    Start start;
    bool opensRun;  // this comment or blank line follows data: a new entry's header may begin here
    bool matched;   // this line made its entry list the wanted disc ID
  };

  explicit EntryMatcher(std::string_view wanted = {}) { SetWanted(wanted); }
  // A new wanted disc ID; the entry being read is judged again from its next
  // "DISCID=" value on. Empty: nothing matches.
  void SetWanted(std::string_view wanted);
  // Back to the start of a file.
  void Reset();
  // Reset, and the memory it holds freed as well.
  void Release();

  // The first piece of the next line.
  Line Next(std::string_view piece);
  // A later piece of the same line; true when it made the entry list the
  // wanted disc ID (the rest of a long "DISCID=" line).
  bool More(std::string_view piece);

  // What the last piece gave the disc ID list, as the line holds it (to a
  // NUL), also past the part of the list that is searched: empty unless it
  // was (part of) a "DISCID=" line.
  std::string_view listPiece() const { return listPiece_; }

  // Whether the last line was a "DISCID=" line: the next one, if it is one
  // too, goes on with the same list.
  bool afterDiscId() const { return previousDiscId_; }

 private:
  void NewEntry();
  bool AddToList(std::string_view value);

  std::string wanted_;
  std::string tail_;    // the list's last wanted_.size() - 1 characters
  std::string joined_;  // where tail_ and a new value are searched together
  std::size_t listLength_ = 0;
  bool matches_ = false;
  bool header_ = false;  // the entry has had its "# xmcd" line
  bool data_ = false;    // the entry has had its "DISCID=" lines
  bool run_ = false;     // comment and blank lines since the data's last line
  bool previousDiscId_ = false;
  bool lineIsDiscId_ = false;
  LineText text_;
  std::string_view listPiece_;
};

// Inline: it runs once a line.
[[gnu::always_inline]] inline EntryMatcher::Line EntryMatcher::Next(std::string_view piece) {
  Line line{KindOf(piece), Start::None, false, false};
  const bool afterDiscId = previousDiscId_;
  previousDiscId_ = line.kind == LineKind::DiscId;
  lineIsDiscId_ = false;
  listPiece_ = {};
  text_.NewLine();
  switch (line.kind) {
    case LineKind::Marker:
      line.start = Start::Here;
      NewEntry();
      break;
    case LineKind::Header:
      if (header_ || data_) {
        line.start = run_ ? Start::AtRun : Start::Here;
        NewEntry();
      }
      header_ = true;
      break;
    case LineKind::DiscId:
      if (data_ && !afterDiscId) {
        line.start = run_ ? Start::AtRun : Start::Here;
        NewEntry();
      }
      data_ = true;
      lineIsDiscId_ = true;
      line.matched = AddToList(text_.Of(piece.substr(7)));
      break;
    case LineKind::Comment:
    case LineKind::Blank:
      if (data_ && !run_) {
        run_ = true;
        line.opensRun = true;
      }
      break;
    case LineKind::Field:
      run_ = false;
      break;
  }
  return line;
}

}  // namespace vcddb
