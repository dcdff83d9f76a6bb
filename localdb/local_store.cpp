// DBSave: the current record into the local database, in either layout.
//
// Every file is replaced, never rewritten in place: the new content goes into
// a temporary file in the target's own directory, which is written, synced to
// the disk, closed and renamed over the target, and then the directory is
// synced. The target is therefore always either its old self or the complete
// new file, after a crash or a power cut as well, and a range file holding the
// entries of many discs cannot be left cut short by a full disk or a failed
// copy. A save holds the directory's lock file from before it reads the file
// it replaces until after the rename, so that two programs saving into one
// range file at once cannot lose each other's entries; holding it, it also
// removes what saves that died before their rename left in the directory.
//
// Every way out tells the outcome record (core/outcome.h) what came of the
// save and why, beside the log line: saved, with the file; not saved, with
// the cause the user can mend; failed, when the file was written but the
// save could not be finished.
#include "localdb/local_store.h"

#include <chrono>
#include <string>
#include <vector>

#include "core/disc_record.h"
#include "core/identity.h"
#include "core/outcome.h"
#include "localdb/entry_writer.h"
#include "localdb/local_lookup.h"
#include "localdb/range_rewrite.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "settings/log.h"
#include "settings/settings.h"
#include "toc/disc_toc.h"

namespace vcddb {

namespace {

using platform::File;
using platform::OpenMode;

// Neither name is ever taken for a range file (6 characters) or a disc's file
// (8), nor for each other: temporary files have 6 characters after the prefix.
constexpr std::string_view kTempPrefix = ".vantrel-";
constexpr std::size_t kTempSuffixLength = 6;
constexpr const char* kLockName = ".vantrel-lock";
// A save holds the lock for the time it takes to copy its range file; a
// writer that holds it longer than this has hung, and the user is told.
constexpr int kLockWaitMilliseconds = 5000;

constexpr int kFailed = -1;

std::string ErrorText() { return platform::FileErrorText(platform::LastFileError()); }

// Tells the record that nothing was saved, and why; the save's result.
int NotSaved(const std::string& reason) {
  SetOutcome(OutcomeWord::NotSaved, reason);
  return kFailed;
}

// Why a directory of the database could not be used, as the user can mend
// it: a Path that is missing or no directory, a file where the category's
// directory should be; otherwise what the system said (a read-only file
// system, no permission).
std::string DirectoryProblem(const std::string& directory, const std::string& systemText) {
  const std::string path = DriverSettings.Path;
  if (!path.empty()) {
    const platform::PathKind kind = platform::KindOf(path);
    if (kind == platform::PathKind::Missing)
      return "the database directory " + path + " (Path) does not exist: set Path " + SettingsPlace();
    if (kind == platform::PathKind::Other)
      return path + " (Path) is a file, not a directory: set Path " + SettingsPlace();
  }
  if (platform::KindOf(directory) == platform::PathKind::Other)
    return directory.substr(0, directory.size() - 1) + " is a file, not a directory: the category's directory "
                                                       "cannot be made there";
  return "the directory " + directory + " cannot be written: " + systemText;
}

// A category becomes a directory name: it must name exactly one directory
// below Path.
bool UsableCategory(std::string_view category) {
  if (category == "." || category == "..") return false;
  for (char c : category) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == platform::kPathSeparator || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}


std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

bool IsTempName(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempSuffixLength || name.substr(0, kTempPrefix.size()) != kTempPrefix)
    return false;
  for (char c : name.substr(kTempPrefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// Creates a new file next to the one it will replace (a rename never crosses a
// file system there). CreateNew makes the open fail rather than follow or
// reuse anything already at that name; the name only has to be new. A
// failure is logged: in a directory that may not be written, a file that
// may be is still not saved.
File CreateTemp(const std::string& directory, std::string& temp) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto seed = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long n = seed * 2654435761ull + ++counter;
    std::string name(kTempPrefix);
    for (std::size_t i = 0; i < kTempSuffixLength; ++i, n /= 36) name += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
    temp = directory + name;
    File file = platform::OpenFile(temp, OpenMode::CreateNew);
    if (file.is_open()) return file;
    if (!platform::IsNameTaken(platform::LastFileError())) break;
  }
  const std::string why = ErrorText();
  WriteLog("Failed to open temporary file! (%s): %s (a save writes the new file beside the old one, which needs "
           "a directory it can write)",
           temp.c_str(), why.c_str());
  NotSaved(DirectoryProblem(directory, why) + " (a save writes the new file beside the old one)");
  return File();
}

void DiscardTemp(const std::string& temp) {
  if (!platform::RemoveFile(temp))
    WriteLog("DeleteFile failed: %d (%s)", platform::LastFileError(), ErrorText().c_str());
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
  // Commit or DiscardTemp has dealt with it.
  void Disarm() { armed_ = false; }

 private:
  const std::string& path_;
  bool armed_ = false;
};

// Makes the temporary file the target: its content on the disk, then its
// name, then the directory that holds the name. On a failure before the
// rename the temporary file is deleted and target is left as it was; a
// failure of the last sync leaves the new file in place, but not safe from a
// power cut, and is reported as the failure it is.
bool Commit(File file, const std::string& temp, const std::string& target, const std::string& directory) {
  const bool synced = file.Sync();
  const bool closed = file.Close();
  if (!synced || !closed) {
    const std::string why = platform::FileErrorText(file.error());
    WriteLog("Failed to write temporary file! (%s): %s", temp.c_str(), why.c_str());
    DiscardTemp(temp);
    NotSaved("the new " + target + " could not be written: " + why);
    return false;
  }
  // The replacement keeps the access rights of the file it replaces (a new
  // file has none to keep).
  platform::CopyAccessRights(target, temp);
  if (!platform::RenameOver(temp, target)) {
    // The step that takes the place of copying the temporary file back.
    const std::string why = ErrorText();
    WriteLog("CopyFile failed: %d (%s)", platform::LastFileError(), why.c_str());
    DiscardTemp(temp);
    NotSaved(target + " could not be replaced: " + why);
    return false;
  }
  if (!platform::SyncDirectory(directory)) {
    const std::string why = ErrorText();
    WriteLog("Failed to sync %s: %s; %s may not survive a power cut", directory.c_str(), why.c_str(),
             target.c_str());
    SetOutcome(OutcomeWord::Failed,
               target + " was written, but " + directory + " could not be synced to the disk (" + why +
                   "): the entry may not survive a power cut",
               {{false, target}});
    return false;
  }
  SetOutcome(OutcomeWord::Saved, "in " + target, {{false, target}});
  return true;
}

// The directory a save writes into; made when missing, and then made safe in
// its parent, as the file renamed into it is made safe in it.
bool EnsureDirectory(const std::string& directory) {
  if (!platform::MakeDirectory(directory)) return true;  // there already, or the lock below tells why not
  const std::string parent = DriverSettings.Path[0] != '\0' ? std::string(DriverSettings.Path) : std::string(".");
  if (platform::SyncDirectory(parent)) return true;
  const std::string why = ErrorText();
  WriteLog("Failed to sync %s: %s", parent.c_str(), why.c_str());
  NotSaved("the new directory " + directory + " could not be synced to the disk: " + why);
  return false;
}

bool LockDirectory(const std::string& directory, platform::FileLock& lock) {
  const std::string path = directory + kLockName;
  bool timedOut = false;
  if (platform::LockFile(path, kLockWaitMilliseconds, lock, timedOut)) return true;
  if (timedOut) {
    WriteLog("Another save holds %s; gave up after %d seconds", path.c_str(), kLockWaitMilliseconds / 1000);
    NotSaved("another program is saving into " + directory + " (it holds " + path + "); waited " +
             std::to_string(kLockWaitMilliseconds / 1000) + " seconds: try again");
  } else {
    const std::string why = ErrorText();
    WriteLog("Failed to make or lock %s: %s (a save needs a directory it can write)", path.c_str(), why.c_str());
    NotSaved(DirectoryProblem(directory, why));
  }
  return false;
}

// With the directory's lock held, every temporary file in it is a leftover:
// a save that made it died before its rename.
void RemoveLeftovers(const std::string& directory, const std::vector<platform::DirEntry>& entries) {
  for (const platform::DirEntry& entry : entries) {
    if (entry.isDirectory || !IsTempName(entry.name)) continue;
    const std::string path = directory + entry.name;
    if (platform::RemoveFile(path))
      WriteLog("Removed %s, left by a save that did not finish", path.c_str());
    else
      WriteLog("DeleteFile failed: %d (%s)", platform::LastFileError(), ErrorText().c_str());
  }
}

// Locks the directory and tidies it; entries is its listing. A directory
// that cannot be listed could hide the range file to replace.
bool EnterDirectory(const std::string& directory, platform::FileLock& lock, std::vector<platform::DirEntry>& entries) {
  if (!LockDirectory(directory, lock)) return false;
  if (!platform::ListDirectory(directory, entries)) {
    const std::string why = ErrorText();
    WriteLog("Failed to list %s: %s", directory.c_str(), why.c_str());
    NotSaved("the directory " + directory + " cannot be listed: " + why);
    return false;
  }
  RemoveLeftovers(directory, entries);
  return true;
}

// A file the user made read-only is not replaced (a rename needs only the
// directory's rights, and would replace it all the same): true, after
// logging and telling why, when path must be left alone. A missing file may
// be made.
bool Untouchable(const std::string& path) {
  bool readOnly = false;
  if (platform::IsReadOnly(path, readOnly)) {
    if (readOnly) {
      WriteLog("%s is read-only!", path.c_str());
      NotSaved(path + " is read-only: a save replaces it only when it may be written");
    }
    return readOnly;
  }
  if (platform::IsNotFound(platform::LastFileError())) return false;
  const std::string why = ErrorText();
  WriteLog("Failed to examine %s: %s", path.c_str(), why.c_str());
  NotSaved(path + " cannot be examined: " + why);
  return true;
}

// The range file at path rewritten through a temporary file: its entries of
// the disc replaced by the current record (removed, when removing), or the
// record added at its end when it holds none. Returns 1 when entries were
// replaced, 0 when the record was added (or there was nothing to remove),
// kFailed when the file is left as it was (or, the last sync failing, is new
// but not yet safe).
int RewriteRangeFile(const std::string& directory, const std::string& path, const std::string& discId, bool removing) {
  if (Untouchable(path)) return kFailed;
  // Two readers of the one file: the first finds the entries to replace, the
  // second copies around them. Opened together, they read the same file.
  File planned = platform::OpenFile(path, OpenMode::Read);
  File copied = planned.is_open() ? platform::OpenFile(path, OpenMode::Read) : File();
  if (!copied.is_open()) {
    // A file that cannot be read cannot be rewritten, and an entry added to
    // it blindly is one the lookup could never read back.
    const std::string why = ErrorText();
    WriteLog("Failed to open %s for reading: %s", path.c_str(), why.c_str());
    return NotSaved(path + " cannot be read: " + why);
  }
  const RewritePlan plan = PlanRewrite(planned, discId);
  if (!plan.readOk) {
    const std::string why = platform::FileErrorText(planned.error());
    WriteLog("Failed to read %s: %s", path.c_str(), why.c_str());
    return NotSaved(path + " cannot be read: " + why);
  }
  planned.Close();
  if (removing && plan.spans.empty()) return 0;
  if (removing && !plan.CanRemove()) {
    WriteLog("An entry after the old one in %s has no \"#FILENAME=\" line: the old one stays", path.c_str());
    return NotSaved("the entry after the old one in " + path +
                    " has no \"#FILENAME=\" line, so the old one cannot be taken out without joining the two");
  }
  const char* lineEnd = plan.lineEnd != nullptr ? plan.lineEnd : platform::kLineEnd;
  std::string entry;
  if (!removing) {
    WriteLog(plan.spans.empty() ? "Appending entry" : "Found entry in file!");
    WriteEntry(entry, true, lineEnd);
  }

  std::string temp;
  TempFileGuard guard(temp);
  File out = CreateTemp(directory, temp);
  if (!out.is_open()) return kFailed;
  guard.Arm();
  if (!CopyRewritten(copied, out, plan, discId, entry, lineEnd)) {
    // No error of the system's: the file came to an end before its planned end.
    const int error = copied.error();
    std::string reason;
    if (out.error() != 0) {
      const std::string why = platform::FileErrorText(out.error());
      WriteLog("Failed to write temporary file! (%s): %s", temp.c_str(), why.c_str());
      reason = "the new " + path + " could not be written: " + why;
    } else {
      const std::string why = error != 0 ? platform::FileErrorText(error) : "it was cut short while it was read";
      WriteLog("Failed to read %s: %s", path.c_str(), why.c_str());
      reason = path + " cannot be read: " + why;
    }
    out = File();
    guard.Disarm();
    DiscardTemp(temp);
    return NotSaved(reason);
  }
  copied.Close();
  const bool committed = Commit(std::move(out), temp, path, directory);
  guard.Disarm();
  if (!committed) return kFailed;
  return plan.spans.empty() ? 0 : 1;
}

// A file written whole through a temporary file: a disc's file of the Unix
// layout, or a new range file.
int WriteNewFile(const std::string& directory, const std::string& path, const std::string& text) {
  if (Untouchable(path)) return kFailed;
  std::string temp;
  TempFileGuard guard(temp);
  File out = CreateTemp(directory, temp);
  if (!out.is_open()) return kFailed;
  guard.Arm();
  out.Write(text);
  const bool committed = Commit(std::move(out), temp, path, directory);
  guard.Disarm();
  return committed ? 0 : kFailed;
}

int SaveWindowsLayout(const std::string& category, const std::string& discId) {
  WriteLog("Windows format");
  const std::string prefix = discId.substr(0, 2);
  int wanted = 0;
  ReadHexByte(prefix, wanted);
  const std::string directory = RangeDirectoryName(category);
  const std::string directoryPath = DatabasePath(directory, "");
  if (!EnsureDirectory(directoryPath)) return kFailed;
  platform::FileLock lock;
  std::vector<platform::DirEntry> entries;
  if (!EnterDirectory(directoryPath, lock, entries)) return kFailed;

  WriteLog("Searching %s", DatabasePath(directory, "*.*").c_str());
  std::string name;
  if (FindRangeFile(entries, wanted, name)) {
    const std::string path = DatabasePath(directory, name);
    WriteLog("Found file %s", path.c_str());
    return RewriteRangeFile(directoryPath, path, discId, false);
  }

  WriteLog("Create new file!");
  const std::string path = DatabasePath(directory, prefix + "TO" + prefix);
  WriteLog("Creating file %s", path.c_str());
  std::string text = "#FILENAME=" + discId + platform::kLineEnd;
  WriteEntry(text, true);
  return WriteNewFile(directoryPath, path, text);
}

int SaveUnixLayout(const std::string& category, const std::string& discId) {
  WriteLog("Unix format");
  const std::string directoryPath = DatabasePath(category, "");
  if (!EnsureDirectory(directoryPath)) return kFailed;
  platform::FileLock lock;
  std::vector<platform::DirEntry> entries;
  if (!EnterDirectory(directoryPath, lock, entries)) return kFailed;
  const std::string path = DatabasePath(category, discId);
  WriteLog("Writing file %s", path.c_str());
  std::string entry;
  WriteEntry(entry, true);
  return WriteNewFile(directoryPath, path, entry);
}

// The file of the category that holds the disc's entry, as the lookup finds
// it in entries, the listing of the category's directory; empty when there
// is none.
std::string EntryFileIn(int type, const std::string& category, const std::vector<platform::DirEntry>& entries,
                        const std::string& discId) {
  if (type == DBTYPE_UNIX) return DatabasePath(category, discId);
  int wanted = 0;
  ReadHexByte(discId, wanted);
  std::string name;
  if (!FindRangeFile(entries, wanted, name)) return "";
  return DatabasePath(RangeDirectoryName(category), name);
}

// The same, listing the directory; empty also when it cannot be listed.
std::string EntryFileOf(int type, const std::string& category, const std::string& discId) {
  std::vector<platform::DirEntry> entries;
  if (type == DBTYPE_WINDOWS && !platform::ListDirectory(DatabasePath(RangeDirectoryName(category), ""), entries))
    return "";
  return EntryFileIn(type, category, entries, discId);
}

// The second step of a move to another category: the entry the lookup read
// is taken out of its old category. Entries of the same disc ID in other
// categories are other discs' and stay. removed names the file the entry
// was taken out of, when there was one; on failure the outcome record holds
// why.
bool RemoveFromCategory(int type, const std::string& category, const std::string& discId, std::string& removed) {
  const std::string directory = type == DBTYPE_UNIX ? category : RangeDirectoryName(category);
  const std::string directoryPath = DatabasePath(directory, "");
  std::vector<platform::DirEntry> entries;
  if (!platform::ListDirectory(directoryPath, entries)) {
    if (platform::IsNotFound(platform::LastFileError())) return true;  // gone with its directory
    const std::string why = ErrorText();
    WriteLog("Failed to list %s: %s", directoryPath.c_str(), why.c_str());
    NotSaved("the directory " + directoryPath + " cannot be listed: " + why);
    return false;
  }
  platform::FileLock lock;
  if (!EnterDirectory(directoryPath, lock, entries)) return false;
  // Found in the listing taken under the lock.
  const std::string path = EntryFileIn(type, category, entries, discId);
  if (path.empty()) return true;
  if (type == DBTYPE_WINDOWS) {
    WriteLog("Removing the entry from %s", path.c_str());
    const int result = RewriteRangeFile(directoryPath, path, discId, true);
    if (result == 1) removed = path;  // 0: it held no entry of the disc
    return result >= 0;
  }
  if (Untouchable(path)) return false;
  WriteLog("Removing %s", path.c_str());
  if (!platform::RemoveFile(path)) {
    if (platform::IsNotFound(platform::LastFileError())) return true;
    const std::string why = ErrorText();
    WriteLog("DeleteFile failed: %d (%s)", platform::LastFileError(), why.c_str());
    NotSaved(path + " could not be deleted: " + why);
    return false;
  }
  removed = path;
  if (!platform::SyncDirectory(directoryPath)) {
    const std::string why = ErrorText();
    WriteLog("Failed to sync %s: %s", directoryPath.c_str(), why.c_str());
    NotSaved(path + " was deleted, but " + directoryPath + " could not be synced to the disk (" + why +
             "): the old copy may come back after a power cut");
    return false;
  }
  return true;
}

}  // namespace

bool HoldDirectory(const std::string& directoryPath, platform::FileLock& lock,
                   std::vector<platform::DirEntry>& entries) {
  return EnsureDirectory(directoryPath) && EnterDirectory(directoryPath, lock, entries);
}

bool ReplaceFiles(const std::string& directoryPath, const std::vector<StoreFile>& files, std::string& failure) {
  struct Written {
    std::string temp;
    File file;
  };
  std::vector<Written> written;
  written.reserve(files.size());
  // Whatever stops the work (a failure, an exception), the temporary files
  // not yet renamed go; the streams close first.
  struct Tidy {
    std::vector<Written>& written;
    ~Tidy() {
      for (Written& w : written) {
        w.file = File();
        if (!w.temp.empty()) platform::RemoveFile(w.temp);
      }
    }
  } tidy{written};
  auto fail = [&](const std::string& what, int error) {
    failure = what + ": " + platform::FileErrorText(error);
    WriteLog("%s", failure.c_str());
    return false;
  };
  for (const StoreFile& f : files) {
    if (Untouchable(f.path)) {
      failure = "cannot replace " + f.path + " (read-only, or it cannot be examined)";
      return false;
    }
    written.push_back({});
    Written& w = written.back();
    w.file = CreateTemp(directoryPath, w.temp);
    if (!w.file.is_open()) {
      const int error = platform::LastFileError();
      w.temp.clear();
      return fail("cannot make a temporary file in " + directoryPath, error);
    }
    w.file.Write(f.text);
  }
  // All are written before the first is synced: the system then hands the
  // lot to the disk together, not one file a turn.
  for (Written& w : written) {
    const bool synced = w.file.Sync();
    const bool closed = w.file.Close();
    if (!synced || !closed) return fail("cannot write " + w.temp, w.file.error());
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    platform::CopyAccessRights(files[i].path, written[i].temp);
    if (!platform::RenameOver(written[i].temp, files[i].path))
      return fail("cannot rename " + written[i].temp + " to " + files[i].path, platform::LastFileError());
    written[i].temp.clear();
  }
  if (!platform::SyncDirectory(directoryPath)) return fail("cannot sync " + directoryPath, platform::LastFileError());
  return true;
}

int SaveEntry() {
  LogSession logSession;
  WriteLog("DBSave()");
  if ((DriverSettings.Options & OPT_STORE_LOCAL) == 0) {
    WriteLog("Store local disabled");
    SetOutcome(OutcomeWord::NotSaved, "storing changes is off: add 4 to Options " + SettingsPlace());
    return platform::ShowMessageBox(0, "Store local disabled. Changes will not be saved", kCaption, platform::MB_OK);
  }
  const int type = DriverSettings.Type;
  if (type != DBTYPE_WINDOWS && type != DBTYPE_UNIX) {
    WriteLog("No local database layout (Type %d)! Entry not saved", type);
    SetOutcome(OutcomeWord::NotSaved, "Type=" + std::to_string(type) +
                                          " names no database layout: set Type to 1 (Windows) or 2 (Unix) " +
                                          SettingsPlace());
    return type;
  }
  // A database that is not there is the first thing to mend.
  if (const std::string path = DriverSettings.Path; !path.empty()) {
    const platform::PathKind kind = platform::KindOf(path);
    if (kind == platform::PathKind::Missing || kind == platform::PathKind::Other) {
      WriteLog("No database directory %s! Entry not saved", path.c_str());
      return NotSaved(DirectoryProblem(path, ""));
    }
  }
  // The lookup reads the eleven categories of the table and no other, under
  // the table's spelling: a save anywhere else could never be read back.
  const std::string given = DiscRecord.category;
  const char* category = TableCategory(given);
  if (category == nullptr) {
    if (given.empty())
      WriteLog("No category! Entry not saved");
    else if (!UsableCategory(given))
      WriteLog("Category %s is not a directory name! Entry not saved", Printable(given).c_str());
    else
      WriteLog("Category %s is not a CDDB category! Entry not saved", Printable(given).c_str());
    std::string names;
    for (const char* name : CategoryTable) names += (names.empty() ? "" : ", ") + std::string(name);
    const std::string what = given.empty()
                                 ? std::string("the entry has no category")
                                 : "the category \"" + Printable(given) + "\" is not one of the eleven a lookup reads";
    return NotSaved(what + ": set CATEGORY to " + names);
  }
  const std::string discId = DiscToc.discId;
  if (!IsDiscId(discId)) {
    WriteLog("No disc ID to store the entry under!");
    return NotSaved("there is no disc ID to store the entry under: look a disc up first");
  }

  // An entry the lookup read from another category moves: stored in the new
  // one, then taken out of the old one, which would otherwise go on being
  // found first or shadow it. A file there that may not be changed stops the
  // save before anything is written.
  const EntrySource& source = DiscRecord.source;
  const std::string from = source.category.value_or("");
  const bool moving = !from.empty() && from != category && source.type == type && source.path == DriverSettings.Path;
  if (moving) {
    const std::string old = EntryFileOf(type, from, discId);
    if (!old.empty() && Untouchable(old)) {
      WriteLog("Entry not moved from %s", from.c_str());
      return NotSaved("the entry moves from " + from + " to " + category + ", and its old copy cannot be taken out: " +
                      LastOutcome.reason);
    }
  }

  const int result = type == DBTYPE_WINDOWS ? SaveWindowsLayout(category, discId) : SaveUnixLayout(category, discId);
  if (result == kFailed || !moving) return result;
  std::vector<FileChange> files = LastOutcome.files;  // where the entry went
  std::string removed;
  if (!RemoveFromCategory(type, from, discId, removed)) {
    WriteLog("Entry stored in %s, but its old copy in %s is still there", category, from.c_str());
    SetOutcome(OutcomeWord::Failed,
               std::string("the entry was stored in ") + category + ", but its old copy in " + from +
                   " is still there: " + LastOutcome.reason,
               files);
    return kFailed;
  }
  std::string reason = "in " + files.front().path + ", moved from " + from;
  if (!removed.empty()) {
    files.push_back({true, removed});
    reason += " (taken out of " + removed + ")";
  }
  SetOutcome(OutcomeWord::Saved, reason, files);
  DiscRecord.source.category = category;
  return result;
}

}  // namespace vcddb
