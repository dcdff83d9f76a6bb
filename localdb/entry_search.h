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
// file holds, within it, a "DISCID=" line that holds the ID's bytes or comes
// right after another: a "candidate". Only the starts of lines are looked
// at, so a long title costs no more than its line feed.
//
// The lines before a candidate are passed over from a "restart" on: a line
// from which the reading of every line goes on as it would have from the
// start of the file, for every entry that can still match. A "#FILENAME="
// line begins an entry afresh whatever came before it (EntryMatcher). So does,
// for every later entry, a "DISCID=" line that is neither continued nor a
// continuation and holds no candidate: after it the entry being read has had
// its disc IDs, whichever entry that was, so the next header, "DISCID=" line
// or comment after data begins the next entry's reading afresh; and its own
// entry cannot match. Files that other programs wrote have no "#FILENAME="
// lines; every entry has a "DISCID=" line.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "localdb/block_reader.h"

namespace vcddb {

inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// The bytes a candidate takes from its first, which must be in the data for
// it to be told: the line feed and "DISCID=" (the reading then takes the
// whole line).
inline std::size_t CandidateReach(std::string_view wanted) { return std::max<std::size_t>(8, wanted.size()); }

// The widths the search takes positions in, the widest the processor has
// (platform::ProcessorHas, which a test platform can narrow).
enum class SearchWidth { Words, Sse2, Avx2 };
SearchWidth ChosenSearchWidth();

// The restarts met by a search, as offsets into the data searched: the last
// "#FILENAME=" line, and the last two "DISCID=" lines that are not a
// continuation (kNotFound when there is none).
struct Restarts {
  std::size_t marker = kNotFound;
  std::size_t discId = kNotFound;
  std::size_t discIdBefore = kNotFound;

  // The last restart in data that holds for a candidate at candidate (or
  // for the end of the data searched, when there is none): a "DISCID=" line
  // only when its own line ends before it. kNotFound when there is none.
  std::size_t Before(const char* data, std::size_t candidate) const {
    std::size_t disc = discIdBefore;
    if (discId != kNotFound && discId < candidate && std::memchr(data + discId, '\n', candidate - discId) != nullptr)
      disc = discId;
    if (marker == kNotFound) return disc;
    if (disc == kNotFound) return marker;
    return std::max(marker, disc);
  }
};

// The first candidate that begins in [from, limit) of data[0, size), where
// data[0] begins a line: the line feed before a "DISCID=" line that holds
// the wanted ID's bytes (none when wanted is empty), runs past size, or
// whose line before it is one too; or data[0] itself, when from is 0 and it
// begins a "DISCID=" line that holds them. kNotFound when there is none.
// Only bytes below size are looked at.
// The restarts that begin after a line feed in [from, limit) and before the
// candidate are noted in restarts (those whose first bytes run past size may
// be missed: a restart is only a short cut). With logged, so are, in their
// order, the starts of the lines that a reading logs whether it takes them or
// not ("# xmcd" and "DISCID=" lines, data[0] among them when from is 0), up
// to the candidate's line and including it.
std::size_t FindCandidate(const char* data, std::size_t from, std::size_t limit, std::size_t size,
                          std::string_view wanted, Restarts& restarts, std::vector<std::size_t>* logged = nullptr);
inline std::size_t FindCandidate(const char* data, std::size_t from, std::size_t limit, std::size_t size,
                                 std::string_view wanted) {
  Restarts restarts;
  return FindCandidate(data, from, limit, size, wanted, restarts);
}

// The last line feed among the n bytes at p, or kNotFound.
std::size_t LastLineFeed(const char* p, std::size_t n);

// Gives the pieces of the file behind pieces to walker in their order, as a
// line-by-line reading does, except the lines that are passed over: those
// from a line start where walker.Passable() is true up to a restart before
// the next candidate, or to the end of the file when no candidate follows;
// the file's last line is always given. walker.Passable() says, at a line
// start, that the lines read so far cannot make an entry list the ID any
// more, except through a candidate that lies ahead: no entry has matched (or
// the one that matched has ended), and the last line was not a "DISCID="
// line. walker.Take(piece) returns true to stop. Returns true when the walker
// stopped, false at the end of the file (or a read error).
//
// When walker.RunsAhead(), the search runs ahead of the reading, through as
// many blocks as it takes to meet a candidate; when no restart lies between
// where the reading stands and the candidate (an entry's header longer than
// a block, say), the file is read again from there. Otherwise the search
// stays in the block at hand, and walker.PassOver(bytes, n, lines) is given
// every run of lines passed over before the lines after it are taken, with
// the starts of those of them that a reading logs whether it takes them or
// not (a reading that logs the lines it passes over).
template <class Walker>
bool WalkEntries(BlockReader& in, PieceReader& pieces, std::string_view wanted, Walker& walker) {
  // A window of half a block at least: a refill then moves no more than half
  // a block to the front, however little was taken of it.
  constexpr std::size_t kWindow = BlockReader::kBlockSize / 2;
  const std::size_t reach = CandidateReach(wanted);
  std::uint64_t searched = 0;  // every candidate that begins before this has been found
  std::vector<std::size_t> logged;  // in the window, for PassOver
  PieceReader::Piece piece;
  for (;;) {
    if (!pieces.atLineStart() || !walker.Passable()) {
      if (!pieces.Next(piece)) return false;
      if (walker.Take(piece)) return true;
      continue;
    }
    // The reading stands at a line start, from which the search goes ahead.
    const std::uint64_t reading = pieces.position();
    std::uint64_t restart = reading;  // the last restart met, or where the reading stands
    std::uint64_t through;            // the reading takes the lines that begin up to here
    bool searchOn = false;            // from the restart, without taking a line
    for (;;) {
      const std::size_t size = pieces.Window(kWindow);
      if (size == 0) {
        if (in.failed() || pieces.position() == reading) return false;
        // Nothing lies ahead: the window ended at the end of the file
        // exactly. Its last line is read from where the reading stands.
        through = UINT64_MAX;
        break;
      }
      const char* data = in.data();
      const std::uint64_t at = pieces.position();
      const bool whole = in.atEnd();  // the file ends where the window does
      // A candidate must fit in the window to be seen; one that begins later
      // is searched for in the next window.
      const std::size_t limit = whole ? size : size > reach ? size - reach + 1 : 0;
      // A walker that is told what is passed over has the window searched
      // from its start, for the lines it logs.
      const std::size_t from = searched > at && walker.RunsAhead()
                                   ? static_cast<std::size_t>(std::min<std::uint64_t>(searched - at, limit))
                                   : 0;
      Restarts met;
      logged.clear();
      const std::size_t hit =
          FindCandidate(data, from, limit, size, wanted, met, walker.RunsAhead() ? nullptr : &logged);
      searched = at + (hit != kNotFound ? hit + 1 : limit);
      const std::size_t last = met.Before(data, hit != kNotFound ? hit : limit);
      if (last != kNotFound && at + last > restart) restart = at + last;
      if (hit != kNotFound) {
        through = at + hit + reach;
        break;
      }
      if (whole) {
        // No candidate lies ahead: nothing after the reading can match.
        // The file's last line is read, which tells its size and its last
        // byte, from the restart that stands nearest before it.
        // The window begins a line: without a line feed before its last
        // byte, that line is the last one.
        const std::size_t lastLine = size > 1 ? LastLineFeed(data, size - 1) : kNotFound;
        restart = at + (lastLine != kNotFound ? lastLine + 1 : 0);
        through = UINT64_MAX;
        break;
      }
      if (!walker.RunsAhead()) {
        // From the restart the search goes on in the next window; without
        // one, the lines are read until the window can move on.
        searchOn = restart > reading;
        through = at + size / 2;
        break;
      }
      // On to the next window, from the last line start in this one.
      const std::size_t lineFeed = limit > 0 ? LastLineFeed(data, limit) : kNotFound;
      if (lineFeed == kNotFound) {
        // A line longer than the window: its pieces are read until the
        // window can move on.
        through = at + size / 2;
        break;
      }
      pieces.Skip(lineFeed + 1);
    }
    // To the restart, which may lie behind the window that the search has
    // moved to.
    const std::uint64_t window = pieces.position();
    if (restart >= window) {
      if (restart > window) {
        if (!walker.RunsAhead()) walker.PassOver(in.data(), static_cast<std::size_t>(restart - window), logged);
        pieces.Skip(static_cast<std::size_t>(restart - window));
      }
    } else if (!pieces.Restart(restart)) {
      return false;
    }
    if (searchOn) continue;
    for (;;) {
      if (!pieces.Next(piece)) return false;
      if (walker.Take(piece)) return true;
      if (piece.endsLine && pieces.position() > through) break;
    }
  }
}

}  // namespace vcddb
