#include "localdb/local_lookup.h"

#include "core/disc_record.h"
#include "localdb/entry_digest.h"
#include "localdb/entry_reader.h"
#include "localdb/pending_moves.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"

namespace vcddb {

const char CategoryTable[kCategoryCount][32] = {"blues", "classical", "country", "data", "folk", "jazz",
                                                 "misc",  "newage",    "reggae",  "rock", "soundtrack"};

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

platform::File OpenEntryFile(const std::string& path) {
  platform::File file = platform::OpenFile(path, platform::OpenMode::Read);
  if (!file.is_open()) {
    // A FIFO or a device at the name would be read for ever, or as nothing.
    const int error = platform::LastFileError();
    if (platform::IsNotRegularFile(error)) WriteLog("Skipped %s: %s", path.c_str(), platform::FileErrorText(error).c_str());
  }
  return file;
}

int ReadOpenFile(platform::File& file, const char* category) {
  int found = ReadEntryFile(file, category);
  if (found != 1) return found;
  // A save that moves the entry to another category takes it out of this
  // one, and replaces it only while it is what was read here.
  EntrySource& source = DiscRecord.source;
  source = EntrySource{DriverSettings.Type, Text(DriverSettings.Path), Text(category), std::nullopt, std::nullopt};
  std::uint64_t start = 0, end = 0;
  EntryDigest digest;
  if (MatchedEntryExtent(start, end) && DigestBytes(file, start, end, digest)) source.digest = digest;
  return found;
}

int ReadFile(const std::string& path, const char* category) {
  platform::File file = OpenEntryFile(path);
  if (!file.is_open()) return -1;
  return ReadOpenFile(file, category);
}

// The entry file of category c is there: a move of the disc out of c that a
// crash cut short has its new copy read in its place, when it is there.
bool ReadMovedCopy(const std::string& directory, const char* category) {
  const std::optional<std::string> to = PendingMoveOf(DatabasePath(directory, ""), DiscToc.discId);
  if (!to) return false;
  const char* moved = TableCategory(*to);
  const std::string path = EntryFileOf(DriverSettings.Type, moved, DiscToc.discId);
  WriteLog("The move of %s from %s to %s did not finish: reading %s", DiscToc.discId, category, moved,
           path.empty() ? "nothing" : path.c_str());
  if (path.empty() || ReadFile(path, moved) != 1) return false;
  DiscRecord.source.movedFrom = category;
  return true;
}

int QueryUnixLayout() {
  for (const char* category : CategoryTable) {
    // A file that does not open is simply not there for this category.
    platform::File file = OpenEntryFile(DatabasePath(category, DiscToc.discId));
    if (!file.is_open()) continue;
    if (ReadMovedCopy(category, category)) return 1;
    if (ReadOpenFile(file, category) == 1) return 1;
  }
  return 0;
}

int QueryWindowsLayout() {
  int wanted = 0;
  ReadHexByte(DiscToc.discId, wanted);
  std::vector<platform::DirEntry> entries;
  for (const char* category : CategoryTable) {
    std::string directory = RangeDirectoryName(category);
    WriteLog("Scanning %s", DatabasePath(directory, "*.*").c_str());
    if (!platform::ListDirectory(DatabasePath(directory, ""), entries)) continue;
    std::string name;
    if (!FindRangeFile(entries, wanted, name)) continue;
    std::string path = DatabasePath(directory, name);
    WriteLog("Found file %s", path.c_str());
    platform::File file = OpenEntryFile(path);
    if (!file.is_open()) {
      WriteLog("Failed to open file!");
      continue;
    }
    if (ReadMovedCopy(directory, category)) return 1;
    if (ReadOpenFile(file, category) == 1) return 1;  // the full name, not the directory's
  }
  return 0;
}

}  // namespace

std::string DatabasePath(std::string_view directory, std::string_view name) {
  std::string path = DriverSettings.Path;
  path += directory;
  if (!directory.empty()) path += platform::kPathSeparator;
  path += name;
  return path;
}

const char* TableCategory(std::string_view name) {
  for (const char* category : CategoryTable)
    if (EqualNoCase(name, category)) return category;
  return nullptr;
}

std::string RangeDirectoryName(std::string_view category) { return std::string(category.substr(0, 8)); }

bool ReadHexByte(std::string_view text, int& value) {
  if (text.empty() || HexDigit(text[0]) < 0) return false;
  value = HexDigit(text[0]);
  if (text.size() > 1 && HexDigit(text[1]) >= 0) value = value * 16 + HexDigit(text[1]);
  return true;
}

bool FindRangeFile(const std::vector<platform::DirEntry>& entries, int wanted, std::string& name) {
  for (const platform::DirEntry& entry : entries) {
    if (entry.isDirectory || entry.name.size() != 6) continue;
    int low = 0;
    int high = 0;
    std::string_view n = entry.name;
    if (!ReadHexByte(n.substr(0, 2), low) || !ReadHexByte(n.substr(4, 2), high)) continue;
    if (low <= wanted && wanted <= high) {
      name = entry.name;
      return true;
    }
  }
  return false;
}

std::string EntryFileIn(int type, const std::string& category, const std::vector<platform::DirEntry>& entries,
                        const std::string& discId) {
  if (type == DBTYPE_UNIX) return DatabasePath(category, discId);
  int wanted = 0;
  ReadHexByte(discId, wanted);
  std::string name;
  if (!FindRangeFile(entries, wanted, name)) return "";
  return DatabasePath(RangeDirectoryName(category), name);
}

std::string EntryFileOf(int type, const std::string& category, const std::string& discId) {
  std::vector<platform::DirEntry> entries;
  if (type == DBTYPE_WINDOWS && !platform::ListDirectory(DatabasePath(RangeDirectoryName(category), ""), entries))
    return "";
  return EntryFileIn(type, category, entries, discId);
}

int QueryLocalDatabase() {
  WriteLog("Query local");
  if (DriverSettings.Type == DBTYPE_UNIX) return QueryUnixLayout();
  if (DriverSettings.Type == DBTYPE_WINDOWS) return QueryWindowsLayout();
  return 0;
}

}  // namespace vcddb
