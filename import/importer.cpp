// The import. Files are judged one by one as they are read (the lookup's own
// rules of where an entry is and what it lists), then stored:
//
// - Unix layout: in batches per category, each disc's file compared with
//   the stored one and written as a save writes it.
// - Windows layout: each entry is staged by category and the first byte of
//   its disc ID (memory, spilled to files beside the database past a
//   budget); when every source has been read, each range file is merged
//   once with what was staged for it and replaced as a save replaces it.
//
// One range file per first byte (00TO00 ... feTOfe), as the player's own save
// makes them: the finest cut that the names can say, so a lookup reads
// 1/256th of a category or so, and what the player saves afterwards goes
// into the same files. A range file that is there already keeps serving the
// bytes it covers; only bytes that no file covers get files of their own.
#include "import/importer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/categories.h"
#include "import/entry_pieces.h"
#include "import/import_source.h"
#include "localdb/local_lookup.h"
#include "localdb/local_store.h"
#include "platform/files.h"
#include "settings/settings.h"

namespace vcddb {

namespace {

using platform::File;
using platform::OpenMode;

// The staging of the Windows layout holds this much in memory before it
// spills the largest buckets to files.
constexpr std::size_t kStagingBudget = 48u * 1024 * 1024;
// A batch of database files written under one hold of their directory: a
// save of the player waits for the lock at most 5 seconds.
constexpr std::size_t kBatchBytes = 24u * 1024 * 1024;
constexpr std::size_t kBatchFiles = 256;
constexpr int kBuckets = kCategoryCount * 256;

constexpr std::string_view kStagingPrefix = ".vantrel-import-";

bool IsLowerHexId(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::uint32_t IdValue(std::string_view id) {
  std::uint32_t v = 0;
  for (char c : id) v = v * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  return v;
}

std::string IdText(std::uint32_t id) {
  static const char* digits = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, id >>= 4) text[static_cast<std::size_t>(i)] = digits[id & 15];
  return text;
}

std::string ByteText(int b) { return IdText(static_cast<std::uint32_t>(b)).substr(6); }

// The entry's bytes as a database file holds them: ending with a line end,
// so that a "#FILENAME=" line after it starts a line of its own. A last line
// that ends in a carriage return keeps it (as a save's rewrite does).
std::string WithLineEnd(std::string_view bytes) {
  std::string out(bytes);
  if (out.empty() || out.back() == '\n') return out;
  out += out.back() == '\r' ? "\r\n" : LineEndOf(bytes);
  return out;
}

// Appends what follows to text that may end without a line end.
void EndLine(std::string& text) {
  if (text.empty() || text.back() == '\n') return;
  text += text.back() == '\r' ? "\r\n" : LineEndOf(text);
}

enum class ReadResult { Read, Missing, Failed };

ReadResult ReadWhole(const std::string& path, std::string& text, std::string& failure) {
  text.clear();
  File in = platform::OpenFile(path, OpenMode::Read);
  if (!in.is_open()) {
    if (platform::IsNotFound(platform::LastFileError())) return ReadResult::Missing;
    failure = "cannot open " + path + ": " + platform::FileErrorText(platform::LastFileError());
    return ReadResult::Failed;
  }
  char buffer[1 << 16];
  for (;;) {
    const long n = in.Read(buffer, sizeof buffer);
    if (n == 0) return ReadResult::Read;
    if (n < 0) {
      failure = "cannot read " + path + ": " + platform::FileErrorText(in.error());
      return ReadResult::Failed;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// One entry taken from a source, as it is staged.
struct Staged {
  std::uint32_t id;
  std::int32_t revision;
  std::uint32_t listed;  // how many disc IDs its list holds
  std::string_view bytes;
};

void AppendStaged(std::string& out, std::uint32_t id, std::int32_t revision, std::uint32_t listed,
                  std::string_view bytes) {
  const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
  char head[16];
  std::memcpy(head, &id, 4);
  std::memcpy(head + 4, &revision, 4);
  std::memcpy(head + 8, &listed, 4);
  std::memcpy(head + 12, &length, 4);
  out.append(head, sizeof head);
  out.append(bytes);
}

// The records of staged text; false when it is cut short (a spill file that
// another program changed).
bool ParseStaged(std::string_view text, std::vector<Staged>& out) {
  while (!text.empty()) {
    if (text.size() < 16) return false;
    Staged s;
    std::uint32_t length;
    std::memcpy(&s.id, text.data(), 4);
    std::memcpy(&s.revision, text.data() + 4, 4);
    std::memcpy(&s.listed, text.data() + 8, 4);
    std::memcpy(&length, text.data() + 12, 4);
    text.remove_prefix(16);
    if (text.size() < length) return false;
    s.bytes = text.substr(0, length);
    text.remove_prefix(length);
    out.push_back(s);
  }
  return true;
}

// The entry the lookup reads for each disc ID: the first that lists it.
std::unordered_map<std::uint32_t, std::size_t> FirstListers(const std::vector<EntryPiece>& pieces) {
  std::unordered_map<std::uint32_t, std::size_t> firstOf;
  for (std::size_t k = 0; k < pieces.size(); ++k)
    if (pieces[k].hasDiscIds)
      for (std::uint32_t id : ListedIds(pieces[k].discIds)) firstOf.emplace(id, k);
  return firstOf;
}

// What one database file becomes: the stored entries that are answered by
// no newer one stay where they are, a newer entry takes the place of the
// stored one it replaces, and entries of discs the file did not hold follow
// at its end. Adds to counts; false when nothing changes.
bool MergeFile(std::string_view existing, const std::vector<Staged>& incoming, int low, int high, ImportCounts& counts,
               std::string& out) {
  const std::vector<EntryPiece> pieces = SplitEntries(existing);
  std::unordered_map<std::uint32_t, std::size_t> firstOf = FirstListers(pieces);

  // Every disc's best: the first to come, unless a later one has a higher
  // revision; the stored one counts as the first.
  struct Best {
    const Staged* staged;  // nullptr: the stored entry stays
    std::int32_t revision;
  };
  std::unordered_map<std::uint32_t, Best> best;
  for (const Staged& s : incoming) {
    auto it = best.find(s.id);
    if (it == best.end()) {
      auto stored = firstOf.find(s.id);
      if (stored == firstOf.end()) {
        best.emplace(s.id, Best{&s, s.revision});
        ++counts.added;
      } else if (s.revision > pieces[stored->second].revision) {
        best.emplace(s.id, Best{&s, s.revision});
        ++counts.replaced;
      } else {
        best.emplace(s.id, Best{nullptr, pieces[stored->second].revision});
        ++counts.kept;
      }
    } else if (s.revision > it->second.revision) {
      it->second = Best{&s, s.revision};
      ++counts.replaced;
    } else {
      ++counts.kept;
    }
  }

  // The entries to write, each once whatever number of its disc IDs it
  // is stored for.
  struct Group {
    std::string_view bytes;
    std::uint32_t listed;
    std::vector<std::uint32_t> ids;
    std::size_t at = SIZE_MAX;  // the stored entry it goes before; SIZE_MAX: at the end
    std::vector<std::size_t> replaces;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string_view, std::size_t> groupOf;
  for (const auto& [id, b] : best) {
    if (b.staged == nullptr) continue;
    auto [it, added] = groupOf.emplace(b.staged->bytes, groups.size());
    if (added) groups.push_back(Group{b.staged->bytes, b.staged->listed, {}, SIZE_MAX, {}});
    groups[it->second].ids.push_back(id);
  }
  if (groups.empty()) return false;
  for (Group& g : groups) {
    std::sort(g.ids.begin(), g.ids.end());
    for (std::uint32_t id : g.ids) {
      auto stored = firstOf.find(id);
      if (stored == firstOf.end()) continue;
      g.replaces.push_back(stored->second);
      g.at = std::min(g.at, stored->second);
    }
  }
  // A stored entry goes when every disc ID of this file that it answers
  // for is answered by the entries that replace it; otherwise it stays,
  // behind them, for the rest.
  std::vector<bool> dropped(pieces.size(), false);
  std::map<std::size_t, std::vector<const Group*>> replacers;
  for (const Group& g : groups)
    for (std::size_t k : g.replaces) replacers[k].push_back(&g);
  for (const auto& [k, by] : replacers) {
    std::vector<std::uint32_t> answered;
    for (const Group* g : by) {
      for (const EntryPiece& p : SplitEntries(g->bytes))
        if (p.hasDiscIds) {
          const std::vector<std::uint32_t> ids = ListedIds(p.discIds);
          answered.insert(answered.end(), ids.begin(), ids.end());
          break;
        }
    }
    bool all = true;
    for (std::uint32_t id : ListedIds(pieces[k].discIds)) {
      const int first = static_cast<int>(id >> 24);
      if (first < low || first > high || firstOf[id] != k) continue;
      if (std::find(answered.begin(), answered.end(), id) == answered.end()) all = false;
    }
    dropped[k] = all;
  }

  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    if (a.at != b.at) return a.at < b.at;
    // At the end, an entry of fewer disc IDs first: where another entry
    // lists one of them too, the disc's own entry is the one found.
    if (a.listed != b.listed) return a.listed < b.listed;
    return a.ids.front() < b.ids.front();
  });
  out.clear();
  out.reserve(existing.size() + 64 * groups.size());
  auto write = [&](const Group& g) {
    EndLine(out);
    out += "#FILENAME=";
    out += IdText(g.ids.front());
    out += LineEndOf(g.bytes);
    out += g.bytes;
  };
  std::size_t next = 0;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    for (; next < groups.size() && groups[next].at == k; ++next) write(groups[next]);
    if (!dropped[k]) out.append(existing.substr(pieces[k].start, pieces[k].end - pieces[k].start));
  }
  for (; next < groups.size(); ++next) write(groups[next]);
  return true;
}

class Importer {
 public:
  Importer(ImportProgress* progress) : progress_(progress) {}

  ImportReport Run(const std::vector<std::string>& sources) {
    report_.database = DriverSettings.Path;
    type_ = DriverSettings.Type;
    if (type_ != DBTYPE_WINDOWS && type_ != DBTYPE_UNIX)
      return Fail("Type=" + std::to_string(type_) + " names no database layout: set Type to 1 (Windows) or 2 (Unix)");
    if (report_.database.empty()) return Fail("Path is not set: set Path to the directory of the database");
    db_ = report_.database;
    if (!platform::MakeDirectories(db_))
      return Fail("cannot make the database directory " + db_ + ": " + platform::FileErrorText(platform::LastFileError()));
    bool timedOut = false;
    if (!platform::LockFile(db_ + ".vantrel-import-lock", 0, importLock_, timedOut))
      return Fail(timedOut ? "another import into " + db_ + " is running"
                           : "cannot lock " + db_ + ".vantrel-import-lock: " +
                                 platform::FileErrorText(platform::LastFileError()));
    if (!RemoveStaging() || !TidyCategories()) return report_;
    rejectedPath_ = db_ + std::string(kStagingPrefix) + "rejected";
    rejected_ = platform::OpenFile(rejectedPath_, OpenMode::Replace);
    if (!rejected_.is_open())
      return Fail("cannot write " + rejectedPath_ + ": " + platform::FileErrorText(platform::LastFileError()));
    if (type_ == DBTYPE_WINDOWS) buckets_.resize(kBuckets);
    else batches_.resize(kCategoryCount);

    bool readAll = true;
    for (const std::string& source : sources) {
      if (!ReadSource(source)) {
        readAll = false;
        break;
      }
    }
    // What was read before a source failed is stored all the same.
    const bool written = type_ == DBTYPE_WINDOWS ? WriteRangeFiles() : FlushAllBatches();
    const bool listed = FinishRejectedList();
    RemoveStaging();
    report_.done = readAll && written && listed;
    return report_;
  }

 private:
  ImportReport Fail(const std::string& why) {
    if (report_.failure.empty()) report_.failure = why;
    return report_;
  }
  bool Failed(const std::string& why) {
    if (report_.failure.empty()) report_.failure = why;
    return false;
  }
  // No file is written after a write failed (a full disk, say).
  bool WriteFailed(const std::string& why) {
    writeFailed_ = true;
    return Failed(why);
  }

  // What killed imports left beside the database.
  bool RemoveStaging() {
    std::vector<platform::DirEntry> entries;
    if (!platform::ListDirectory(db_, entries))
      return Failed("cannot list " + db_ + ": " + platform::FileErrorText(platform::LastFileError()));
    for (const platform::DirEntry& e : entries)
      if (!e.isDirectory && e.name.rfind(kStagingPrefix, 0) == 0 && e.name != ".vantrel-import-lock" &&
          !platform::RemoveFile(db_ + e.name))
        return Failed("cannot remove " + db_ + e.name + ": " + platform::FileErrorText(platform::LastFileError()));
    return true;
  }

  // A save's temporary files that a killed import left in a category's
  // directory go, as the next save there would take them.
  bool TidyCategories() {
    std::vector<platform::DirEntry> top;
    if (!platform::ListDirectory(db_, top)) return true;
    for (const char* category : CategoryTable) {
      const std::string name = type_ == DBTYPE_WINDOWS ? RangeDirectoryName(category) : std::string(category);
      bool there = false;
      for (const platform::DirEntry& e : top) there = there || (e.isDirectory && e.name == name);
      if (!there) continue;
      HeldDirectory held;
      std::string failure;
      if (!held.Hold(DatabasePath(name, ""), true, failure)) return Failed(failure);
    }
    return true;
  }

  bool ReadSource(const std::string& source) {
    std::error_code fsError;
    std::string error;
    std::unique_ptr<ImportSource> in;
    const bool directory = std::filesystem::is_directory(source, fsError);
    if (directory) {
      if (std::filesystem::equivalent(source, db_, fsError))
        return Failed(source + " is the database itself: import it into a database of another Path");
      in = OpenDirectorySource(source, error);
    } else {
      in = OpenArchiveSource(source, error);
    }
    if (!in) return Failed(error);
    SourceFile file;
    for (;;) {
      if (!in->Next(file)) {
        if (!in->error().empty()) return Failed(source + ": " + in->error());
        break;
      }
      Judge(source, file);
      if (!report_.failure.empty()) return false;
      if (progress_ != nullptr) progress_->Reading(source, report_.counts.entries, in->bytesRead(), in->bytesTotal());
    }
    return true;
  }

  // One line of the list each: a name from an archive may hold any byte,
  // and a control character in it is shown as "?".
  void Reject(const std::string& source, const std::string& what, const std::string& why) {
    ++report_.counts.rejected;
    std::string line = source + ": " + what + ": " + why;
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    rejected_.Write(line + "\n");
  }

  void Judge(const std::string& source, const SourceFile& file) {
    const std::size_t slash = file.path.find('/');
    if (slash == std::string::npos) return;  // COPYING, README: the dump's, not entries
    const std::string dir = file.path.substr(0, slash);
    const std::string name = file.path.substr(slash + 1);
    if (name.rfind(".vantrel-", 0) == 0) return;  // a database's lock or a save's leftover
    if (name.find('/') != std::string::npos)
      return Reject(source, file.path, "below a category's directory, where the lookup never looks");
    int unixCategory = -1, rangeCategory = -1;
    for (int c = 0; c < kCategoryCount; ++c) {
      if (dir == CategoryTable[c]) unixCategory = c;
      if (dir == RangeDirectoryName(CategoryTable[c])) rangeCategory = c;
    }
    if (unixCategory < 0 && rangeCategory < 0)
      return Reject(source, file.path, dir + " is not one of the eleven categories");
    if (file.tooLarge)
      return Reject(source, file.path, std::to_string(file.size) + " bytes, more than an entry or a range file holds");
    int low = 0, high = 0;
    if (name.size() == 8 && unixCategory >= 0) {
      if (!IsLowerHexId(name))
        return Reject(source, file.path, "the name is not a disc ID (8 lower-case hexadecimal digits)");
      return TakeEntryFile(source, file, unixCategory, name);
    }
    if (name.size() == 6 && rangeCategory >= 0 && ReadHexByte(std::string_view(name).substr(0, 2), low) &&
        ReadHexByte(std::string_view(name).substr(4, 2), high))
      return TakeRangeFile(source, file, rangeCategory, low, high);
    Reject(source, file.path,
           "the name is neither a disc ID (8 lower-case hexadecimal digits) nor a range file's (6 characters, as "
           "00to1f)");
  }

  void TakeEntryFile(const std::string& source, const SourceFile& file, int category, const std::string& name) {
    const std::vector<EntryPiece> pieces = SplitEntries(file.bytes);
    bool anyList = false;
    for (const EntryPiece& p : pieces) {
      anyList = anyList || p.hasDiscIds;
      if (p.hasDiscIds && p.Lists(name)) return Take(category, name, p, file.bytes);
    }
    Reject(source, file.path,
           file.bytes.empty() ? "empty"
           : anyList          ? "its DISCID= lines do not list " + name
                              : "no DISCID= line: not an xmcd entry");
  }

  // Each entry of a range file is taken for the disc IDs whose lookup
  // reads it: those it lists of the file's range, where the directory's
  // listing gives this file for them and no earlier entry of the file lists
  // them. Its "#FILENAME=" line does not count: the lookup never reads it.
  void TakeRangeFile(const std::string& source, const SourceFile& file, int category, int low, int high) {
    const std::vector<EntryPiece> pieces = SplitEntries(file.bytes);
    std::unordered_map<std::uint32_t, std::size_t> firstOf = FirstListers(pieces);
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const EntryPiece& p = pieces[k];
      if (!p.hasDiscIds && !p.hasMarker) continue;  // blank lines or comments before the first entry
      bool taken = false;
      std::vector<std::uint32_t> ids = ListedIds(p.discIds);
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      for (std::uint32_t id : ids) {
        const int first = static_cast<int>(id >> 24);
        if (first < low || first > high || !file.readFor[first] || firstOf[id] != k) continue;
        Take(category, IdText(id), p, file.bytes);
        taken = true;
      }
      if (taken) continue;
      const std::string what =
          file.path + " (" + (p.hasMarker ? "#FILENAME=" + p.marker : "entry " + std::to_string(k + 1)) + ")";
      const bool named = p.hasMarker && IsLowerHexId(p.marker);
      const int first = named ? static_cast<int>(IdValue(p.marker) >> 24) : -1;
      std::string why;
      if (!p.hasDiscIds)
        why = "no DISCID= line: not an xmcd entry";
      else if (named && (first < low || first > high))
        why = "its disc ID is outside the file's range: the lookup never reads it there";
      else if (named && !file.readFor[first])
        why = "another range file of the directory comes first for its disc ID: the lookup reads that one";
      else if (named && p.Lists(p.marker))
        why = "an earlier entry of the file lists " + p.marker + ": the lookup reads that one";
      else
        why = "the lookup reads it for none of the disc IDs it lists (an earlier entry or another file answers "
              "for each)";
      Reject(source, what, why);
    }
  }

  // An entry that a lookup of name in category would read, as bytes[body, end) of p.
  void Take(int category, const std::string& name, const EntryPiece& p, const std::string& bytes) {
    ++report_.counts.entries;
    const std::string entry = WithLineEnd(std::string_view(bytes).substr(p.body, p.end - p.body));
    const std::uint32_t listed = static_cast<std::uint32_t>(ListedIds(p.discIds).size());
    if (type_ == DBTYPE_WINDOWS) {
      // A dump holds each category's files together: once it has gone on to
      // the next, the last one's range files are written while the archive
      // goes on being read (should it come back to it, its files are merged
      // again).
      if (category != lastCategory_ && lastCategory_ >= 0 && !WriteCategory(lastCategory_)) return;
      lastCategory_ = category;
      const int byte = static_cast<int>(IdValue(name) >> 24);
      Bucket& bucket = buckets_[static_cast<std::size_t>(category * 256 + byte)];
      const std::size_t before = bucket.memory.size();
      AppendStaged(bucket.memory, IdValue(name), p.revision, listed, entry);
      staged_ += bucket.memory.size() - before;
      if (staged_ > kStagingBudget) Spill();
    } else {
      Batch& batch = batches_[static_cast<std::size_t>(category)];
      batch.bytes += entry.size();
      batch.entries.push_back({name, p.revision, entry});
      if (batch.entries.size() >= kBatchFiles || batch.bytes >= kBatchBytes) FlushBatch(category);
    }
  }

  // Windows layout: staging.
  struct Bucket {
    std::string memory;
    std::uint64_t spilled = 0;  // bytes in its staging file, all whole records
  };

  std::string SpillPath(std::size_t bucket) const {
    return db_ + std::string(kStagingPrefix) + std::to_string(bucket / 256) + "-" + ByteText(static_cast<int>(bucket % 256));
  }

  // The largest buckets go to their files until half the budget is free.
  void Spill() {
    std::vector<std::size_t> order;
    for (std::size_t b = 0; b < buckets_.size(); ++b)
      if (!buckets_[b].memory.empty()) order.push_back(b);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return buckets_[a].memory.size() > buckets_[b].memory.size(); });
    for (std::size_t b : order) {
      if (staged_ <= kStagingBudget / 2) break;
      Bucket& bucket = buckets_[b];
      File out = platform::OpenFile(SpillPath(b), OpenMode::Append);
      const int openError = out.is_open() ? 0 : platform::LastFileError();
      if (!out.is_open() || !out.Write(bucket.memory) || !out.Close()) {
        // The reading stops; what its file holds past its last whole
        // spill is never read.
        Failed("cannot write " + SpillPath(b) + ": " + platform::FileErrorText(openError != 0 ? openError : out.error()));
        return;
      }
      bucket.spilled += bucket.memory.size();
      staged_ -= bucket.memory.size();
      std::string().swap(bucket.memory);
    }
  }

  bool LoadBucket(std::size_t b, std::string& text) {
    text.clear();
    Bucket& bucket = buckets_[b];
    if (bucket.spilled > 0) {
      std::string failure;
      if (ReadWhole(SpillPath(b), text, failure) != ReadResult::Read || text.size() < bucket.spilled)
        return Failed(failure.empty() ? "the staging file " + SpillPath(b) + " was changed by another program" : failure);
      text.resize(static_cast<std::size_t>(bucket.spilled));
    }
    text += bucket.memory;
    return true;
  }

  bool HasBucket(std::size_t b) const { return buckets_[b].spilled > 0 || !buckets_[b].memory.empty(); }

  // The range file that the lookup reads for each first byte, as the listing
  // gives it, or the one made for the byte alone.
  static std::string TargetOf(const std::vector<platform::DirEntry>& entries, int byte) {
    std::string name;
    if (FindRangeFile(entries, byte, name)) return name;
    return ByteText(byte) + "TO" + ByteText(byte);
  }

  bool WriteRangeFiles() {
    for (int c = 0; c < kCategoryCount; ++c)
      if (!WriteCategory(c)) return false;
    return true;
  }

  // The range files of one category merged with what is staged for them;
  // the staging of the category is empty afterwards.
  bool WriteCategory(int c) {
    if (writeFailed_) return false;
    const std::string dir = RangeDirectoryName(CategoryTable[c]);
    const std::string dirPath = DatabasePath(dir, "");
    std::vector<int> bytes;
    for (int w = 0; w < 256; ++w)
      if (HasBucket(static_cast<std::size_t>(c * 256 + w))) bytes.push_back(w);
    const std::uint64_t total = bytes.size();
    std::uint64_t done = 0;
    std::size_t next = 0;
    while (next < bytes.size()) {
      HeldDirectory held;
      std::string failure;
      if (!held.Hold(dirPath, true, failure)) return WriteFailed(failure);
      const std::vector<platform::DirEntry>& entries = held.entries();
      // This batch: the next bytes, grouped by the file the lookup reads
      // for them now that the directory is held.
      std::map<std::string, std::vector<int>> targets;
      std::size_t batchBytes = 0;
      while (next < bytes.size() && targets.size() < kBatchFiles && batchBytes < kBatchBytes) {
        const int w = bytes[next++];
        const Bucket& bucket = buckets_[static_cast<std::size_t>(c * 256 + w)];
        batchBytes += bucket.memory.size() + static_cast<std::size_t>(bucket.spilled);
        targets[TargetOf(entries, w)].push_back(w);
      }
      // A wide range file takes every byte it covers in this batch.
      for (auto& [name, ws] : targets)
        while (next < bytes.size() && TargetOf(entries, bytes[next]) == name) ws.push_back(bytes[next++]);
      std::vector<StoreFile> files;
      for (const auto& [name, ws] : targets) {
        const std::string path = DatabasePath(dir, name);
        std::string existing;
        if (ReadWhole(path, existing, failure) == ReadResult::Failed) return WriteFailed(failure);
        std::string staged, piece;
        for (int w : ws) {
          if (!LoadBucket(static_cast<std::size_t>(c * 256 + w), piece)) return WriteFailed(report_.failure);
          staged += piece;
        }
        std::vector<Staged> incoming;
        if (!ParseStaged(staged, incoming))
          return WriteFailed("the staging of " + path + " was changed by another program");
        int low = 0, high = 0;
        ReadHexByte(std::string_view(name).substr(0, 2), low);
        ReadHexByte(std::string_view(name).substr(4, 2), high);
        std::string text;
        if (MergeFile(existing, incoming, low, high, report_.counts, text)) files.push_back({path, std::move(text)});
        done += ws.size();
      }
      if (!files.empty() && !held.ReplaceFiles(files, failure)) return WriteFailed(failure);
      report_.counts.files += files.size();
      if (progress_ != nullptr) progress_->Writing(dirPath, done, total);
    }
    // Written: what was staged goes.
    for (int w : bytes) {
      Bucket& bucket = buckets_[static_cast<std::size_t>(c * 256 + w)];
      if (bucket.spilled > 0 && !platform::RemoveFile(SpillPath(static_cast<std::size_t>(c * 256 + w))))
        return WriteFailed("cannot remove " + SpillPath(static_cast<std::size_t>(c * 256 + w)) + ": " +
                           platform::FileErrorText(platform::LastFileError()));
      bucket.spilled = 0;
      staged_ -= bucket.memory.size();
      std::string().swap(bucket.memory);
    }
    return true;
  }

  // Unix layout: batches of disc files per category.
  struct Pending {
    std::string name;
    int revision;
    std::string bytes;
  };
  struct Batch {
    std::vector<Pending> entries;
    std::size_t bytes = 0;
  };

  bool FlushBatch(int category) {
    Batch& batch = batches_[static_cast<std::size_t>(category)];
    if (batch.entries.empty()) return true;
    if (writeFailed_) return false;
    const std::string dirPath = DatabasePath(CategoryTable[category], "");
    HeldDirectory held;
    std::string failure;
    if (!held.Hold(dirPath, false, failure)) return WriteFailed(failure);
    // Each disc's best: as in a range file, the stored entry counts first.
    std::map<std::string, std::pair<int, const Pending*>> best;
    for (const Pending& p : batch.entries) {
      auto it = best.find(p.name);
      if (it == best.end()) {
        std::string stored;
        const ReadResult read = ReadWhole(DatabasePath(CategoryTable[category], p.name), stored, failure);
        if (read == ReadResult::Failed) return WriteFailed(failure);
        const EntryPiece* found = nullptr;
        const std::vector<EntryPiece> pieces = SplitEntries(stored);
        for (const EntryPiece& e : pieces)
          if (e.hasDiscIds && e.Lists(p.name)) {
            found = &e;
            break;
          }
        if (found == nullptr) {
          best[p.name] = {p.revision, &p};
          ++report_.counts.added;
        } else if (p.revision > found->revision) {
          best[p.name] = {p.revision, &p};
          ++report_.counts.replaced;
        } else {
          best[p.name] = {found->revision, nullptr};
          ++report_.counts.kept;
        }
      } else if (p.revision > it->second.first) {
        it->second = {p.revision, &p};
        ++report_.counts.replaced;
      } else {
        ++report_.counts.kept;
      }
    }
    std::vector<StoreFile> files;
    for (const auto& [name, b] : best)
      if (b.second != nullptr) files.push_back({DatabasePath(CategoryTable[category], name), b.second->bytes});
    const bool ok = files.empty() || held.ReplaceFiles(files, failure);
    if (ok) report_.counts.files += files.size();
    batch.entries.clear();
    batch.bytes = 0;
    return ok || WriteFailed(failure);
  }

  bool FlushAllBatches() {
    for (int c = 0; c < kCategoryCount; ++c)
      if (!FlushBatch(c)) return false;
    return true;
  }

  // The list of rejected files, in Path: in place once it is whole and on
  // the disk (or an old one removed when nothing was rejected).
  bool FinishRejectedList() {
    const std::string list = db_ + kRejectedListName;
    const bool synced = rejected_.Sync();
    const bool closed = rejected_.Close();
    if (report_.counts.rejected == 0) {
      if (!platform::RemoveFile(list) && !platform::IsNotFound(platform::LastFileError()))
        return Failed("cannot remove the old " + list + ": " + platform::FileErrorText(platform::LastFileError()));
      return true;
    }
    if (!synced || !closed)
      return Failed("cannot write the list of rejected files " + rejectedPath_ + ": " +
                    platform::FileErrorText(rejected_.error()));
    if (!platform::RenameOver(rejectedPath_, list) || !platform::SyncDirectory(db_))
      return Failed("cannot put the list of rejected files in place as " + list + ": " +
                    platform::FileErrorText(platform::LastFileError()));
    report_.rejectedList = list;
    return true;
  }

  ImportProgress* progress_;
  ImportReport report_;
  int type_ = 0;
  std::string db_;
  platform::FileLock importLock_;
  std::string rejectedPath_;
  File rejected_;
  std::vector<Bucket> buckets_;
  std::size_t staged_ = 0;
  std::vector<Batch> batches_;
  bool writeFailed_ = false;
  int lastCategory_ = -1;  // of the last entry staged
};

}  // namespace

ImportReport ImportSources(const std::vector<std::string>& sources, ImportProgress* progress) {
  Importer importer(progress);
  return importer.Run(sources);
}

}  // namespace vcddb
