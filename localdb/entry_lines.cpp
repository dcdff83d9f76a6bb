#include "localdb/entry_lines.h"

#include <cstring>

#include "core/disc_record.h"

namespace vcddb {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

LineKind KindOf(std::string_view line) {
  if (line.empty()) return LineKind::Blank;
  const char first = line.front();
  if (first == '#') {
    if (StartsWith(line, "# xmcd")) return LineKind::Header;
    if (StartsWith(line, "#FILENAME=")) return LineKind::Marker;
    return LineKind::Comment;
  }
  if (first == 'D' && StartsWith(line, "DISCID=")) return LineKind::DiscId;
  if (IsBlank(first)) {
    for (char c : line)
      if (!IsBlank(c)) return LineKind::Field;
    return LineKind::Blank;
  }
  return LineKind::Field;
}

bool IsWriterComment(std::string_view line) {
  std::size_t i = 1;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size()) return true;  // "#" and blanks
  // A frame offset, however the program that wrote it padded it.
  if (i > 1 && line[i] >= '0' && line[i] <= '9') {
    std::size_t j = i;
    while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
    while (j < line.size() && IsBlank(line[j])) ++j;
    if (j == line.size()) return true;
  }
  static constexpr std::string_view kOwn[] = {"# xmcd", "# Track frame offsets:", "# Disc length:", "# Revision:",
                                              "# Submitted via:", kNoticeComment};
  for (std::string_view own : kOwn)
    if (StartsWith(line, own)) return true;
  return false;
}

std::string_view LineText::Of(std::string_view piece) {
  if (cut_) return {};
  const void* nul = std::memchr(piece.data(), '\0', piece.size());
  if (nul == nullptr) return piece;
  cut_ = true;
  return piece.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - piece.data()));
}

void EntryMatcher::SetWanted(std::string_view wanted) {
  if (wanted == wanted_) return;
  wanted_.assign(wanted);
  // The list so far is searched again only from the next value on; a list
  // that held the old ID has matched already.
  tail_.clear();
}

void EntryMatcher::Reset() {
  NewEntry();
  previousDiscId_ = false;
  lineIsDiscId_ = false;
  listPiece_ = {};
}

void EntryMatcher::NewEntry() {
  header_ = false;
  data_ = false;
  run_ = false;
  matches_ = false;
  tail_.clear();
  listLength_ = 0;
}

bool EntryMatcher::AddToList(std::string_view value) {
  std::size_t room = listLength_ < kMaxRecordText ? kMaxRecordText - listLength_ : 0;
  value = value.substr(0, room);
  listPiece_ = value;
  listLength_ += value.size();
  // An empty wanted ID (no table of contents read) would be found in any list.
  if (matches_ || wanted_.empty() || value.empty()) return false;
  std::string joined = tail_;
  joined.append(value);
  if (joined.find(wanted_) != std::string::npos) {
    matches_ = true;
    return true;
  }
  std::size_t keep = wanted_.size() - 1;
  tail_ = joined.size() > keep ? joined.substr(joined.size() - keep) : joined;
  return false;
}

EntryMatcher::Line EntryMatcher::Next(std::string_view piece) {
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

bool EntryMatcher::More(std::string_view piece) {
  listPiece_ = {};
  if (!lineIsDiscId_) return false;
  return AddToList(text_.Of(piece));
}

}  // namespace vcddb
