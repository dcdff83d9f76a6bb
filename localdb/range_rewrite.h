// The rewrite of a range file: which bytes of a database file a save of one
// disc replaces, and the copy that replaces them. Every byte outside the
// replaced entries is copied as it is; the entries replaced are exactly those
// that the lookup would take for the disc, by the reader's own rule of where
// an entry begins and ends (EntryMatcher).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "localdb/block_reader.h"
#include "localdb/entry_digest.h"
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
  // The plan so far: each entry is in it once its end was taken.
  const RewritePlan& plan() const { return plan_; }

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

// The first entry of in from origin on (where a line begins) that the plan
// for discId would replace, its offsets from origin; false when there is
// none or in cannot be read. Reads no further than that entry's end.
bool FirstPlannedEntry(platform::File& in, std::string_view discId, EntrySpan& span, std::uint64_t origin = 0);

enum class RewriteStatus {
  Done,          // out holds the file with the planned entries replaced (or removed), or the entry added
  NothingToDo,   // a removal found no entry to remove
  Changed,       // the first planned entry is not the one expected, or there is none
  NotRemovable,  // an entry to remove is followed by one that would then join the entry before it
  ReadFailed,    // the file could not be read, or turned out shorter than it was
  WriteFailed,   // out could not be written: out.error() tells why
};

struct RewriteRequest {
  std::string_view discId;
  // Appends the new entry, its lines ended with lineEnd (the file's own);
  // empty: the planned entries are removed, their "#FILENAME=" lines and all.
  std::function<void(std::string& entry, const char* lineEnd)> writeEntry;
  // The entry that the lookup reads for the disc (the first planned) must
  // be this one, byte for byte; absent, none is checked.
  std::optional<EntryDigest> expected;
};

struct RewriteResult {
  RewriteStatus status = RewriteStatus::Done;
  RewritePlan plan;
  std::uint64_t entryAt = 0;  // where the first new entry begins in out (its "#FILENAME=" line)
};

// The rewrite in one reading of in, from its start: what in gives is written
// to out as it is read, and each planned entry, once its end is known, is
// cut from out again and its "#FILENAME=" line (its own, or one made for the
// disc when it had none) and the new entry written in its place; what had
// been read past its end is copied back from again, a second open of the
// same file, which also gives the bytes of the first planned entry for the
// check. Without a planned entry, the new one is added at the end under a
// "#FILENAME=" line for the disc. Every byte outside the planned entries
// stays as it is. Unless the status is Done, out is to be discarded.
RewriteResult RewriteRange(platform::File& in, platform::File& again, platform::File& out,
                           const RewriteRequest& request);

}  // namespace vcddb
