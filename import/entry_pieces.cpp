/*
 * Cuts a text into entries in one forward pass and turns the disc IDs in their lists into numbers.
 * A line may arrive in several pieces: SplitEntries hands its first to the matcher's Next and the
 * others to More, in order, since one matcher follows the whole text. The entry being built is
 * pushed when the next one starts or the text ends.
 */
#include "import/entry_pieces.h"

#include <cstring>

#include "localdb/block_reader.h"
#include "localdb/entry_lines.h"
#include "localdb/entry_reader.h"

namespace vcddb {

namespace {

std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

bool IsRevisionLine(std::string_view line) { return line.size() >= 12 && std::memcmp(line.data(), "# Revision: ", 12) == 0; }

// Upper-case letters give -1, so they break a run of digits in ListedIds.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::vector<EntryPiece> SplitEntries(std::string_view text) {
  std::vector<EntryPiece> pieces;
  BlockReader reader(text);
  PieceReader lines(reader);
  EntryMatcher matcher;
  EntryPiece entry;
  bool inMarkerLine = false;
  bool listGoesOn = false;   // the line being read is a "DISCID=" line
  bool dataSeen = false;     // the entry has had its "DISCID=" lines: later revisions are not its header's
  std::size_t runStart = 0;  // where the comment run after the entry's data began
  int runRevision = 0;       // the revision that run gives, should it be the next entry's header
  PieceReader::Piece piece;
  while (lines.Next(piece)) {
    const std::size_t at = static_cast<std::size_t>(lines.offset());
    if (piece.startsLine) {
      const EntryMatcher::Line line = matcher.Next(piece.text);
      // These comments may prove to be the next entry's header, so their offset is kept for the
      // boundary to go back to.
      if (line.opensRun) {
        runStart = at;
        runRevision = 0;
      }
      if (line.start != EntryMatcher::Start::None) {
        const bool atRun = line.start == EntryMatcher::Start::AtRun;
        const std::size_t boundary = atRun ? runStart : at;
        entry.end = boundary;
        // Nothing is pushed when the first entry starts at offset 0.
        if (entry.end > entry.start) pieces.push_back(std::move(entry));
        entry = EntryPiece{};
        entry.start = entry.body = boundary;
        // The run's revision line was read while the previous entry was still open, so it is
        // carried over here.
        entry.revision = atRun ? runRevision : 0;
        dataSeen = false;
      }
      listGoesOn = line.kind == LineKind::DiscId;
      if (line.kind == LineKind::Marker) {
        entry.hasMarker = true;
        entry.marker = TrimEnd(piece.text.substr(10));
        inMarkerLine = true;
      } else if (line.kind == LineKind::DiscId) {
        entry.hasDiscIds = true;
        entry.discIds.append(matcher.listPiece());
        dataSeen = true;
      } else if (line.kind == LineKind::Comment && IsRevisionLine(piece.text)) {
        const int revision = LeadingInteger(piece.text.substr(12));
        if (!dataSeen) entry.revision = revision;
        runRevision = revision;
      }
    } else {
      matcher.More(piece.text);
      if (listGoesOn) entry.discIds.append(matcher.listPiece());
      if (inMarkerLine) entry.marker = TrimEnd(entry.marker + std::string(piece.text));
    }
    if (inMarkerLine) {
      // Moves on with each piece of the marker line; without such a line, body stays at start.
      entry.body = at + piece.size;
      inMarkerLine = !piece.endsLine;
    }
  }
  entry.end = text.size();
  if (entry.end > entry.start) pieces.push_back(std::move(entry));
  return pieces;
}

std::vector<std::uint32_t> ListedIds(std::string_view discIds) {
  std::vector<std::uint32_t> ids;
  std::size_t run = 0;  // hexadecimal digits in a row up to here
  for (std::size_t i = 0; i < discIds.size(); ++i) {
    if (HexValue(discIds[i]) < 0) {
      run = 0;
      continue;
    }
    // The run is not reset after a match, so IDs may overlap: "0d012c023" gives 0d012c02 and
    // d012c023. Repeated IDs are kept.
    if (++run < 8) continue;
    std::uint32_t id = 0;
    for (std::size_t j = i - 7; j <= i; ++j) id = id * 16 + static_cast<std::uint32_t>(HexValue(discIds[j]));
    ids.push_back(id);
  }
  return ids;
}

const char* LineEndOf(std::string_view text) {
  const std::size_t lf = text.find('\n');
  // The lf > 0 test keeps a text that begins with "\n" from being read before its start.
  return lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
}

}  // namespace vcddb
