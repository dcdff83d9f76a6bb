#include "localdb/local_lookup.h"

#include "core/categories.h"
#include "core/disc_record.h"
#include "core/outcome.h"
#include "localdb/entry_digest.h"
#include "localdb/entry_reader.h"
#include "localdb/pending_moves.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"

namespace vcddb {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Why the lookup may have missed an entry that is there: unreadable keeps
// the first file or directory of the database that could not be read, other
// than one that is simply not there.
void NoteUnreadable(std::string& unreadable, const std::string& what) {
  if (unreadable.empty() && !platform::IsNotFound(platform::LastFileError()))
    unreadable = what + ": " + platform::FileErrorText(platform::LastFileError());
}

int ReadFile(const std::string& path, const char* category, std::string& unreadable) {
  platform::File file = platform::OpenFile(path, platform::OpenMode::Read);
  if (!file.is_open()) {
    // A FIFO or a device at the name would be read for ever, or as nothing.
    const int error = platform::LastFileError();
    if (platform::IsNotRegularFile(error)) WriteLog("Skipped %s: %s", path.c_str(), platform::FileErrorText(error).c_str());
    NoteUnreadable(unreadable, path + " cannot be read");
    return -1;
  }
  int found = ReadEntryFile(file, category);
  if (found != 1) return found;
  // A save that moves the entry to another category takes it out of this
  // one, and replaces it only while it is what was read here.
  EntrySource& source = DiscRecord.source;
  source = EntrySource{DriverSettings.Type, Text(DriverSettings.Path), Text(category), std::nullopt};
  std::uint64_t start = 0, end = 0;
  EntryDigest digest;
  if (MatchedEntryExtent(start, end) && DigestBytes(file, start, end, digest)) source.digest = digest;
  return found;
}

// Looks for the disc in one category; 1 when its entry was read.
int QueryCategory(const char* category, std::string& unreadable) {
  if (DriverSettings.Type == DBTYPE_UNIX) {
    // A file that does not open is simply not there for this category.
    return ReadFile(DatabasePath(category, DiscToc.discId), category, unreadable) == 1 ? 1 : 0;
  }
  int wanted = 0;
  ReadHexByte(DiscToc.discId, wanted);
  std::vector<platform::DirEntry> entries;
  std::string directory = RangeDirectoryName(category);
  WriteLog("Scanning %s", DatabasePath(directory, "*.*").c_str());
  if (!platform::ListDirectory(DatabasePath(directory, ""), entries)) {
    NoteUnreadable(unreadable, "the directory " + DatabasePath(directory, "") + " cannot be listed");
    return 0;
  }
  std::string name;
  if (!FindRangeFile(entries, wanted, name)) return 0;
  std::string path = DatabasePath(directory, name);
  WriteLog("Found file %s", path.c_str());
  int found = ReadFile(path, category, unreadable);  // the full name, not the directory's
  if (found < 0) WriteLog("Failed to open file!");
  return found == 1 ? 1 : 0;
}

}  // namespace

std::string DatabasePath(std::string_view directory, std::string_view name) {
  // No separator is put after Path, so Path must end with its own to name a directory.
  std::string path = DriverSettings.Path;
  path += directory;
  if (!directory.empty()) path += platform::kPathSeparator;
  path += name;
  return path;
}

// "soundtrack" becomes "soundtra"; shorter names stay whole.
std::string RangeDirectoryName(std::string_view category) { return std::string(category.substr(0, 8)); }

bool ReadHexByte(std::string_view text, int& value) {
  if (text.empty() || HexDigit(text[0]) < 0) return false;
  value = HexDigit(text[0]);
  // "1f" gives 1 * 16 + 15 = 31, while "1x" gives 1.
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
    // Both bounds are inclusive: "10TO1f" spans 16 to 31, so a disc ID beginning "1a" (26) falls
    // in it.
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

namespace {

// Why nothing of the database could answer, as far as the settings and the
// database directory tell; empty when the database was asked and has no
// entry for the disc.
std::string MissReason(const std::string& unreadable) {
  std::vector<std::string> reasons;
  const std::string path = DriverSettings.Path;
  if (path.empty()) {
    reasons.push_back("Options asks the local database, but Path is not set");
  } else if (platform::PathKind kind = platform::KindOf(path); kind == platform::PathKind::Missing) {
    reasons.push_back("the database directory " + path + " (Path) does not exist");
  } else if (kind == platform::PathKind::Other) {
    reasons.push_back(path + " (Path) is a file, not a directory");
  }
  const int type = DriverSettings.Type;
  if (type != DBTYPE_WINDOWS && type != DBTYPE_UNIX)
    reasons.push_back("Type=" + std::to_string(type) + " names no database layout (1 Windows, 2 Unix)");
  std::string reason;
  for (const std::string& r : reasons) reason += (reason.empty() ? "" : "; ") + r;
  if (!reason.empty()) return reason + " (" + SettingsPlace() + ")";
  return unreadable;
}

int QueryLayout(std::string& unreadable) {
  if (DriverSettings.Type != DBTYPE_UNIX && DriverSettings.Type != DBTYPE_WINDOWS) return 0;
  // A move of the disc's entry that a crash cut short: its new copy, when
  // it is there, is the entry, wherever the old one comes in the table.
  if (std::optional<PendingMove> move = PendingMoveOf(DiscToc.discId)) {
    WriteLog("The move of %s from %s to %s did not finish", DiscToc.discId, move->from.c_str(), move->to.c_str());
    if (QueryCategory(move->to.c_str(), unreadable) == 1) return 1;
  }
  for (const char* category : CategoryTable)
    if (QueryCategory(category, unreadable) == 1) return 1;
  return 0;
}

}  // namespace

int QueryLocalDatabase() {
  WriteLog("Query local");
  std::string unreadable;
  const int found = QueryLayout(unreadable);
  if (found == 1)
    SetOutcome(OutcomeWord::FoundLocal, "");
  else
    SetOutcome(OutcomeWord::NoEntry, MissReason(unreadable));
  return found;
}

}  // namespace vcddb
