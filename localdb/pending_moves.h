// The moves of entries out of a category's directory that a save began and
// has not finished. A move to another category stores the new copy first and
// takes the old one out after; a save records the move in the old
// directory's file of moves before its first step, so that whatever point a
// crash stops it at, the lookup that finds the old copy reads the new one in
// its place when it is there, and a later save finishes the move.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/disc_record.h"

namespace vcddb {

// In a category's directory; neither a range file's name (6 characters) nor
// a disc's (8).
inline constexpr const char* kMovesName = ".vantrel-moves";

struct PendingMove {
  std::string discId;
  std::string to;  // the category the new copy went to, as the table spells it
  std::optional<EntryDigest> old;  // the old copy as the move found it, when known
};

// The moves recorded in the directory (directoryPath ends with its
// separator); an empty list when it has none. false when the file is there
// and cannot be read. Lines that name no disc ID or no category of the table
// are passed over.
bool ReadPendingMoves(const std::string& directoryPath, std::vector<PendingMove>& moves);

// The file's text for moves.
std::string PendingMovesText(const std::vector<PendingMove>& moves);

// The category that a move of discId out of the directory went to, if one
// is recorded there.
std::optional<std::string> PendingMoveOf(const std::string& directoryPath, const std::string& discId);

}  // namespace vcddb
