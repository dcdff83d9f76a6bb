/*
 * Turns the record of unfinished moves between its text form, one move a line, and PendingMove
 * values. ReadPendingMoves loads the text and hands each line to ParseLine, and PendingMovesText
 * writes lines that ParseLine reads back. Nothing is cached: PendingMoveOf reads the file again at
 * each call.
 */
#include "localdb/pending_moves.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "core/categories.h"
#include "localdb/local_lookup.h"
#include "platform/files.h"
#include "toc/disc_toc.h"

namespace vcddb {

namespace {

std::string MovesPath() { return DatabasePath("", kMovesName); }

// "DISCID FROM TO [LENGTH HASH]", one move a line.
bool ParseLine(std::string_view line, PendingMove& move) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = line.find_first_of(" \t\r", at);
    const std::size_t stop = end == std::string_view::npos ? line.size() : end;
    if (stop > at) words.emplace_back(line.substr(at, stop - at));
    // Steps over one separator; a run of blanks gives empty words, which the test above drops.
    at = stop + 1;
  }
  if (words.size() < 3 || !IsDiscId(words[0])) return false;
  const char* from = TableCategory(words[1]);
  const char* to = TableCategory(words[2]);
  if (from == nullptr || to == nullptr) return false;
  move = PendingMove{words[0], from, to, std::nullopt};
  // The digest is optional: with a length or hash that does not parse to its end, the move still
  // counts and old stays empty.
  if (words.size() >= 5) {
    char* end = nullptr;
    const std::uint64_t length = std::strtoull(words[3].c_str(), &end, 10);
    const bool lengthOk = end != nullptr && *end == '\0';
    const std::uint64_t hash = std::strtoull(words[4].c_str(), &end, 16);
    if (lengthOk && end != nullptr && *end == '\0') move.old = EntryDigest{length, hash};
  }
  return true;
}

}  // namespace

bool ReadPendingMoves(std::vector<PendingMove>& moves) {
  moves.clear();
  platform::File file = platform::OpenFile(MovesPath(), platform::OpenMode::Read);
  // A missing file means no moves and is a success; any other failure to open is reported.
  if (!file.is_open()) return platform::IsNotFound(platform::LastFileError());
  std::string text;
  char block[4096];
  long got;
  // A few lines: one for each move that a crash cut short.
  while ((got = file.Read(block, sizeof block)) > 0 && text.size() < (1u << 20))
    text.append(block, static_cast<std::size_t>(got));
  if (got < 0) return false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // The last line counts even without its line feed.
    if (end == std::string::npos) end = text.size();
    PendingMove move;
    if (ParseLine(std::string_view(text).substr(start, end - start), move)) moves.push_back(std::move(move));
    start = end + 1;
  }
  return true;
}

std::string PendingMovesText(const std::vector<PendingMove>& moves) {
  std::string text;
  for (const PendingMove& move : moves) {
    text += move.discId + " " + move.from + " " + move.to;
    if (move.old) {
      char digest[64];
      // Decimal length and hexadecimal hash, the bases ParseLine reads: length 300 and hash 0xab
      // give " 300 00000000000000ab".
      std::snprintf(digest, sizeof digest, " %" PRIu64 " %016" PRIx64, move.old->length, move.old->hash);
      text += digest;
    }
    text += platform::kLineEnd;
  }
  return text;
}

bool HasPendingMoves() {
  bool readOnly = false;
  // Only whether the query succeeds matters, not readOnly. An error other than "not found" counts
  // as present, so a file that cannot be examined is not taken for none.
  return platform::IsReadOnly(MovesPath(), readOnly) || !platform::IsNotFound(platform::LastFileError());
}

std::optional<PendingMove> PendingMoveOf(const std::string& discId) {
  std::vector<PendingMove> moves;
  if (!ReadPendingMoves(moves)) return std::nullopt;
  // The first line for the disc wins.
  for (PendingMove& move : moves)
    if (move.discId == discId) return std::move(move);
  return std::nullopt;
}

}  // namespace vcddb
