// Reading a large database file for one disc without taking every line: the
// file is searched for the places where an entry could list the disc ID, and
// only the entries that hold one are taken line by line. The lookup and the
// save's rewrite both read this way; either reads exactly as it would line by
// line, only faster.
//
// Why that holds: an entry lists the wanted ID when the joined values of its
// "DISCID=" lines hold it, and those lines follow one another. A list of one
// line that holds the ID holds its bytes as they are in the file; a list that
// goes on over lines may hold it cut in two. So no entry can match unless the
// file holds, within it, the ID itself or a "DISCID=" line right after
// another: a "candidate". And a "#FILENAME=" line begins an entry afresh
// whatever came before it (EntryMatcher), so the lines between one that
// cannot change the outcome and such a line can be passed over unread.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "localdb/block_reader.h"

namespace vcddb {

inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The bytes a candidate takes from its first: the ID's, or the line feed and
// "DISCID=" of a continued list.
inline std::size_t CandidateReach(std::string_view wanted) { return std::max<std::size_t>(8, wanted.size()); }

// The first candidate that begins in [from, limit) of data[0, size), where
// data[0] begins a line: the first byte of the wanted ID (none when wanted is
// empty), or the line feed before a "DISCID=" line whose line before it is one
// too. kNotFound when there is none. Only bytes below size are looked at.
std::size_t FindCandidate(const char* data, std::size_t from, std::size_t limit, std::size_t size,
                          std::string_view wanted);

// The last line at or before upto in data[0, size) that begins with
// "#FILENAME=" (data[0] begins a line), or kNotFound.
std::size_t LastMarkerLine(const char* data, std::size_t upto, std::size_t size);

// Gives the pieces of the file behind pieces to walker in their order, as
// a line-by-line reading does, except the lines that are passed over:
// those from a line start where walker.Passable() is true up to a
// "#FILENAME=" line with no candidate among them. walker.Passable() says, at
// a line start, that the lines read so far cannot make an entry list the ID
// any more, except through a candidate that lies ahead: no entry has matched
// (or the one that matched has ended), and the last line was not a "DISCID="
// line. walker.Take(piece) returns true to stop. Returns true when the walker
// stopped, false at the end of the file (or a read error).
template <class Walker>
bool WalkEntries(BlockReader& in, PieceReader& pieces, std::string_view wanted, Walker& walker) {
  // A window of half a block at least: a refill then moves no more than half
  // a block to the front, however little was taken of it.
  constexpr std::size_t kWindow = BlockReader::kBlockSize / 2;
  const std::size_t reach = CandidateReach(wanted);
  std::uint64_t searched = 0;  // every candidate that begins before this has been found
  PieceReader::Piece piece;
  for (;;) {
    if (!pieces.atLineStart() || !walker.Passable()) {
      if (!pieces.Next(piece)) return false;
      if (walker.Take(piece)) return true;
      continue;
    }
    const std::size_t size = pieces.Window(kWindow);
    if (size == 0) return false;
    const char* data = in.data();
    const std::uint64_t at = pieces.position();
    const bool whole = in.atEnd();  // the file ends where the window does
    // A candidate must fit in the window to be seen; one that begins later
    // is searched for in the next window.
    const std::size_t limit = whole ? size : size > reach ? size - reach + 1 : 0;
    const std::size_t from = searched > at ? static_cast<std::size_t>(std::min<std::uint64_t>(searched - at, limit)) : 0;
    const std::size_t hit = FindCandidate(data, from, limit, size, wanted);
    const std::size_t upto = hit != kNotFound ? hit : limit;
    searched = at + (hit != kNotFound ? hit + 1 : limit);
    const std::size_t marker = LastMarkerLine(data, upto, size);
    const bool skipped = marker != kNotFound && marker > 0;
    if (skipped) pieces.Skip(marker);
    // The lines that begin up to here are taken one by one.
    std::uint64_t through;
    if (hit != kNotFound) {
      through = at + hit + reach;
    } else if (whole) {
      through = UINT64_MAX;  // the last entry: read to the end, which tells the file's size
    } else if (skipped) {
      continue;
    } else {
      // An entry longer than the window: its lines are taken until the
      // window can move on.
      through = at + size / 2;
    }
    for (;;) {
      if (!pieces.Next(piece)) return false;
      if (walker.Take(piece)) return true;
      if (piece.endsLine && pieces.position() > through) break;
    }
  }
}

}  // namespace vcddb
