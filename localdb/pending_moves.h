// The moves of entries from one category to another that a save began and
// has not finished. A move stores the new copy first and takes the old one
// out after; a save records the move in the database's file of moves before
// its first step, so that whatever point a crash stops it at, the lookup of
// the disc reads the new copy when it is there (and the old one when it is
// not), and the next save finishes the move.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/disc_record.h"

namespace vcddb {

// In Path, beside the category directories.
inline constexpr const char* kMovesName = ".vantrel-moves";

struct PendingMove {
  std::string discId;
  std::string from;  // the categories, as the table spells them
  std::string to;
  std::optional<EntryDigest> old;  // the old copy as the move found it, when known
};

// The moves recorded in the database; an empty list when it has none. false
// when the file is there and cannot be read. Lines that name no disc ID or
// no category of the table are passed over.
bool ReadPendingMoves(std::vector<PendingMove>& moves);

// Whether the database's file of moves is there (it is only while a move is
// unfinished).
bool HasPendingMoves();

// The file's text for moves.
std::string PendingMovesText(const std::vector<PendingMove>& moves);

// The unfinished move of discId, if one is recorded.
std::optional<PendingMove> PendingMoveOf(const std::string& discId);

}  // namespace vcddb
