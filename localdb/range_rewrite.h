// The rewrite of a range file: which bytes of a database file a save of one
// disc replaces, and the copy that replaces them. Every byte outside the
// replaced entries is copied as it is; the entries replaced are exactly those
// that the lookup would take for the disc, by the reader's own rule of where
// an entry begins and ends (EntryMatcher).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "localdb/block_reader.h"
#include "localdb/entry_lines.h"
#include "platform/files.h"

namespace vcddb {

// One entry of the file: its bytes from start to end, its "#FILENAME=" line
// (if it has one) from start to body.
struct EntrySpan {
  std::uint64_t start;
  std::uint64_t body;
  std::uint64_t end;
  bool lastOrBeforeMarker;  // the file ends with it, or a "#FILENAME=" line follows it
};

struct RewritePlan {
  bool readOk = true;
  // The entries to replace, in file order: the first that lists the disc ID
  // (the one the lookup reads) and every later one that lists it too and is
  // stored under "#FILENAME=" and the disc ID (an older copy of the same
  // disc). A later entry that lists the ID under another name is another
  // disc's, which also goes by that ID: it stays.
  std::vector<EntrySpan> spans;
  // The line end of the file's first line that is not empty; what the
  // rewrite writes its own lines with. nullptr when no line has one.
  const char* lineEnd = nullptr;
  std::uint64_t size = 0;
  bool endsWithLineFeed = true;  // or is empty
  char lastByte = '\n';          // the file's last (a line feed when it is empty)

  // Whether the planned entries can be taken out without changing how the
  // entries around them read: each is followed by a "#FILENAME=" line or by
  // the end. Otherwise the entry after one could join the entry before it
  // (a "DISCID=" line right after another, say).
  bool CanRemove() const {
    for (const EntrySpan& span : spans)
      if (!span.lastOrBeforeMarker) return false;
    return true;
  }
};

// Makes the plan from the pieces of a file given to Take in their order, all
// of them or all but the lines that WalkEntries (localdb/entry_search.h) may
// pass over while Passable() says so: the plan is the same.
class RewritePlanner {
 public:
  RewritePlanner(PieceReader& pieces, std::string_view discId);
  bool Passable() const;
  // The lines passed over tell the plan nothing: the search may run ahead.
  bool RunsAhead() const { return true; }
  void PassOver(const char*, std::size_t, const std::vector<std::size_t>&) {}
  // The piece that pieces gave last; never stops the walk (false).
  bool Take(const PieceReader::Piece& piece);
  // After the last piece; readOk false when reading the file failed.
  RewritePlan Finish(bool readOk);

 private:
  struct Entry {
    std::uint64_t start = 0;
    std::uint64_t body = 0;
    bool ours = false;     // stored under "#FILENAME=" and the disc ID
    bool matched = false;  // lists the disc ID
  };
  void Close(std::uint64_t end, bool beforeMarker);

  PieceReader& pieces_;
  std::string discId_;
  EntryMatcher matcher_;
  RewritePlan plan_;
  Entry entry_;
  bool inMarkerLine_ = false;
  bool firstTaken_ = false;
  std::uint64_t runStart_ = 0;
  bool endsLine_ = true;
};

// Reads in and plans the save of discId. Memory use does not depend on the
// file's size; the entries that cannot list discId are passed over unread.
RewritePlan PlanRewrite(platform::File& in, std::string_view discId);

// PlanRewrite taking every line of the file: the reference the tests hold
// PlanRewrite to.
RewritePlan PlanRewriteByLines(platform::File& in, std::string_view discId);

// Copies in (the file the plan was made from, read from its start) to out,
// each planned entry replaced by its "#FILENAME=" line (its own, or one made
// for discId when it had none) and entry; with an empty entry, the planned
// entries are removed, their "#FILENAME=" lines and all. Without a planned
// entry, a non-empty entry is added at the end under a "#FILENAME=" line for
// discId. entry holds its own line ends; lineEnd ends the lines made here.
// The bytes that stay go from file to file in the system (File::CopyFrom).
// False when in cannot be read, or turns out shorter than when planned, or
// out cannot be written (out.error() then tells why).
bool CopyRewritten(platform::File& in, platform::File& out, const RewritePlan& plan, std::string_view discId,
                   std::string_view entry, const char* lineEnd);

}  // namespace vcddb
