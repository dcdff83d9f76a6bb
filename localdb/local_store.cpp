// DBSave: the current record into the local database, in either layout.
//
// Every file is replaced, never rewritten in place: the new content goes into
// a temporary file in the target's own directory, which is flushed, closed and
// renamed over the target. The target is therefore always either its old self
// or the complete new file, and a range file holding the entries of many discs
// cannot be left cut short by a full disk or a failed copy.
#include "localdb/local_store.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/identity.h"
#include "localdb/block_reader.h"
#include "localdb/entry_writer.h"
#include "localdb/local_lookup.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"

namespace vcddb {

namespace {

constexpr const char* kTempPrefix = ".vantrel-";  // never 6 characters: no lookup takes it for a range file

// A category becomes a directory name: it must name exactly one directory
// below Path. An empty one is allowed and means Path itself.
bool UsableCategory(std::string_view category) {
  if (category == "." || category == "..") return false;
  for (char c : category) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == platform::kPathSeparator || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

bool UsableDiscId(std::string_view id) {
  if (id.size() != 8) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

using platform::File;
using platform::OpenMode;

// Creates a new file next to the one it will replace (a rename never crosses a
// file system there). CreateNew makes the open fail rather than follow or
// reuse anything already at that name; the name only has to be new.
File CreateTemp(const std::string& directory, std::string& temp) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long n = seed * 2654435761ull + ++counter;
    std::string name = kTempPrefix;
    for (int i = 0; i < 6; ++i, n /= 36) name += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
    temp = directory + name;
    File file = platform::OpenFile(temp, OpenMode::CreateNew);
    if (file.is_open()) return file;
    if (!platform::IsNameTaken(platform::LastFileError())) break;
  }
  return File();
}

void DiscardTemp(const std::string& temp) {
  if (!platform::RemoveFile(temp)) WriteLog("DeleteFile failed: %d", platform::LastFileError());
}

// Deletes the temporary file when the save stops before the file was renamed
// or discarded: an out-of-memory thrown midway ends DBSave through its
// handler, and the file must not stay behind. Declared before the file's
// stream, so the stream is closed first.
class TempFileGuard {
 public:
  explicit TempFileGuard(const std::string& path) : path_(path) {}
  ~TempFileGuard() {
    if (armed_) platform::RemoveFile(path_);
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  // The file exists from here on.
  void Arm() { armed_ = true; }
  // CommitTemp or DiscardTemp has dealt with it.
  void Disarm() { armed_ = false; }

 private:
  const std::string& path_;
  bool armed_ = false;
};

// Flushes and closes the temporary file and renames it over target. On any
// failure the temporary file is deleted and target is left as it was.
bool CommitTemp(File file, const std::string& temp, const std::string& target) {
  if (!file.Close()) {
    WriteLog("Failed to write temporary file! (%s)", temp.c_str());
    DiscardTemp(temp);
    return false;
  }
  // The replacement keeps the access rights of the file it replaces (a new
  // file has none to keep).
  platform::CopyAccessRights(target, temp);
  if (!platform::RenameOver(temp, target)) {
    // The step that takes the place of copying the temporary file back.
    WriteLog("CopyFile failed: %d", platform::LastFileError());
    DiscardTemp(temp);
    return false;
  }
  return true;
}

void WriteMarkedEntry(File& file, const std::string& discId, const char* lineEnd) {
  std::string text = "#FILENAME=" + discId + lineEnd;
  WriteEntry(text, true, lineEnd);
  file.Write(text);
}

// The line end of the file's first line, which its rewrite keeps; the
// platform's own when the first block holds none.
const char* LineEndOf(BlockReader& reader) {
  std::size_t available = reader.Ensure(BlockReader::kBlockSize);
  const char* p = reader.data();
  const void* lf = std::memchr(p, '\n', available);
  if (lf == nullptr) return platform::kLineEnd;
  if (lf == p) return "\n";
  return static_cast<const char*>(lf)[-1] == '\r' ? "\r\n" : "\n";
}

// Copies the range file in to out, with each entry stored under discId (from
// its "#FILENAME=" line up to the next line that begins with "#FILENAME=", or
// the end of the file) replaced by the current record. Both markers count only
// at the start of a line, so a title that holds "#FILENAME=" and a disc ID
// cannot make the rewrite cut into another entry. All other bytes are copied
// unchanged. Returns false on a read error.
struct CopyOutcome {
  bool readOk = true;
  bool replaced = false;
  bool endsWithLineFeed = true;  // nothing copied yet, or the last byte was a line feed
};

// Where the first line in the n bytes at p begins with pattern, or npos;
// atLineStart tells whether p itself is the start of a line. A line whose
// start is in the block but whose pattern would run past its end cannot be
// told yet: npos, and the caller keeps the last pattern.size() bytes for the
// next block. Looking for the marker's second character with memchr passes
// over the bulk of the file at memory speed, as it is rare in entry text.
std::size_t FindLineStartingWith(const char* p, std::size_t n, std::string_view pattern, bool atLineStart) {
  std::size_t i = 1;
  while (i < n) {
    const void* hit = std::memchr(p + i, pattern[1], n - i);
    if (hit == nullptr) return std::string::npos;
    std::size_t start = static_cast<std::size_t>(static_cast<const char*>(hit) - p) - 1;
    if (p[start] == pattern[0] && (start == 0 ? atLineStart : p[start - 1] == '\n')) {
      if (start + pattern.size() > n) return std::string::npos;
      if (std::memcmp(p + start, pattern.data(), pattern.size()) == 0) return start;
    }
    i = start + 2;
  }
  return std::string::npos;
}

CopyOutcome CopyReplacing(BlockReader& reader, File& out, const std::string& discId, const char* lineEnd) {
  const std::string marker = "#FILENAME=" + discId;
  const std::string anyMarker = "#FILENAME=";
  CopyOutcome outcome;
  bool atLineStart = true;
  bool skipping = false;
  auto emit = [&](const char* data, std::size_t size) {
    if (size == 0) return;
    out.Write(std::string_view(data, size));
    outcome.endsWithLineFeed = data[size - 1] == '\n';
  };
  while (true) {
    std::size_t available = reader.Ensure(BlockReader::kBlockSize);
    if (available == 0) break;
    const char* p = reader.data();
    const std::string& wanted = skipping ? anyMarker : marker;
    std::size_t hit = FindLineStartingWith(p, available, wanted, atLineStart);
    if (hit == std::string::npos) {
      // The last bytes may begin a marker that the next block completes.
      std::size_t keep = reader.atEnd() ? 0 : std::min(available, wanted.size());
      std::size_t take = available - keep;
      if (take == 0) take = available;
      if (!skipping) emit(p, take);
      atLineStart = p[take - 1] == '\n';
      reader.Advance(take);
      continue;
    }
    if (!skipping) emit(p, hit);
    reader.Advance(hit);
    if (skipping) {
      skipping = false;  // this line introduces the next entry: it is kept
      atLineStart = true;
      continue;
    }
    WriteLog("Found entry in file!");
    WriteMarkedEntry(out, discId, lineEnd);
    outcome.replaced = true;
    outcome.endsWithLineFeed = true;
    skipping = true;
    reader.Advance(marker.size());
    atLineStart = false;
  }
  outcome.readOk = !reader.failed();
  return outcome;
}

// A range file that covers the disc but cannot be read: the entry can only be
// added at its end, as the file stands.
int AppendInPlace(const std::string& path, const std::string& discId) {
  WriteLog("Appending entry");
  File file = platform::OpenFile(path, OpenMode::Append);
  if (!file.is_open()) {
    WriteLog("Failed to open %s", path.c_str());
    return 0;
  }
  WriteMarkedEntry(file, discId, platform::kLineEnd);
  return file.Close() ? 0 : -1;
}

int SaveWindowsLayout(const std::string& category, const std::string& discId) {
  WriteLog("Windows format");
  const std::string prefix = discId.substr(0, 2);
  int wanted = 0;
  ReadHexByte(prefix, wanted);
  const std::string directory = RangeDirectoryName(category);
  const std::string directoryPath = DatabasePath(directory, "");
  platform::MakeDirectory(directoryPath);  // may exist already; a failure shows below

  WriteLog("Searching %s", DatabasePath(directory, "*.*").c_str());
  std::vector<platform::DirEntry> entries;
  platform::ListDirectory(directoryPath, entries);
  std::string name;
  if (FindRangeFile(entries, wanted, name)) {
    const std::string path = DatabasePath(directory, name);
    WriteLog("Found file %s", path.c_str());
    File in = platform::OpenFile(path, OpenMode::Read);
    if (!in.is_open()) {
      WriteLog("Failed to open %s for reading", path.c_str());
      return AppendInPlace(path, discId);
    }
    std::string temp;
    TempFileGuard guard(temp);
    File out = CreateTemp(directoryPath, temp);
    if (!out.is_open()) {
      WriteLog("Failed to open temporary file! (%s)", temp.c_str());
      return 0;
    }
    guard.Arm();
    BlockReader reader(in);
    const char* lineEnd = LineEndOf(reader);
    CopyOutcome copied = CopyReplacing(reader, out, discId, lineEnd);
    in.Close();
    if (!copied.readOk) {
      WriteLog("Failed to read %s", path.c_str());
      out = File();
      guard.Disarm();
      DiscardTemp(temp);
      return 0;
    }
    if (!copied.replaced) {
      WriteLog("Appending entry");
      // A last line without its line end would swallow the marker.
      if (!copied.endsWithLineFeed) out.Write(lineEnd);
      WriteMarkedEntry(out, discId, lineEnd);
    }
    bool committed = CommitTemp(std::move(out), temp, path);
    guard.Disarm();
    if (copied.replaced) return committed ? 1 : 0;
    return committed ? 0 : -1;  // as a failed close of the appended file
  }

  WriteLog("Create new file!");
  platform::MakeDirectory(directoryPath);
  const std::string path = DatabasePath(directory, prefix + "TO" + prefix);
  WriteLog("Creating file %s", path.c_str());
  std::string temp;
  TempFileGuard guard(temp);
  File out = CreateTemp(directoryPath, temp);
  if (!out.is_open()) {
    WriteLog("Failed to open %s", path.c_str());
    return 0;
  }
  guard.Arm();
  WriteMarkedEntry(out, discId, platform::kLineEnd);
  bool committed = CommitTemp(std::move(out), temp, path);
  guard.Disarm();
  return committed ? 0 : -1;
}

int SaveUnixLayout(const std::string& category, const std::string& discId) {
  WriteLog("Unix format");
  const std::string directoryPath = DatabasePath(category, "");
  platform::MakeDirectory(directoryPath);
  const std::string path = DatabasePath(category, discId);
  WriteLog("Writing file %s", path.c_str());
  std::string temp;
  TempFileGuard guard(temp);
  File out = CreateTemp(directoryPath, temp);
  if (!out.is_open()) return 0;
  guard.Arm();
  std::string entry;
  WriteEntry(entry, true);
  out.Write(entry);
  bool committed = CommitTemp(std::move(out), temp, path);
  guard.Disarm();
  return committed ? 0 : -1;
}

std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

}  // namespace

int SaveEntry() {
  WriteLog("DBSave()");
  if ((DriverSettings.Options & OPT_STORE_LOCAL) == 0) {
    WriteLog("Store local disabled");
    return platform::ShowMessageBox(0, "Store local disabled. Changes will not be saved", kCaption, platform::MB_OK);
  }
  const int type = DriverSettings.Type;
  if (type != DBTYPE_WINDOWS && type != DBTYPE_UNIX) return type;
  const std::string category = DiscRecord.category;
  if (!UsableCategory(category)) {
    WriteLog("Category %s is not a directory name! Entry not saved", Printable(category).c_str());
    return 0;
  }
  const std::string discId = DiscToc.discId;
  if (!UsableDiscId(discId)) {
    WriteLog("No disc ID to store the entry under!");
    return 0;
  }
  return type == DBTYPE_WINDOWS ? SaveWindowsLayout(category, discId) : SaveUnixLayout(category, discId);
}

}  // namespace vcddb
