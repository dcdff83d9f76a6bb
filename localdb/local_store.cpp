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
// A move to another category is recorded in the database before its first
// step, and a save finishes the moves that a crash cut short.
//
// An entry is replaced only while it is what the lookup read (its digest):
// an edit that another program stored meanwhile is not overwritten.
//
// Every way out tells the outcome record (core/outcome.h) what came of the
// save and why, beside the log line: saved, with the files; not saved, with
// the cause the user can mend; failed, when the file was written but the
// save could not be finished.
#include "localdb/local_store.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/categories.h"
#include "core/disc_record.h"
#include "core/identity.h"
#include "core/outcome.h"
#include "localdb/entry_digest.h"
#include "localdb/entry_writer.h"
#include "localdb/local_lookup.h"
#include "localdb/pending_moves.h"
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

// A save holds the directory's lock while its temporary file exists, so one
// name serves every save into the directory: one left behind is found by
// its name, without listing a directory of a million discs' files. None of
// these is ever taken for a range file (6 characters) or a disc's file (8).
constexpr const char* kLockName = ".vantrel-lock";
constexpr const char* kTempName = ".vantrel-new";
// Earlier saves named their temporary files ".vantrel-" and 6 characters;
// a directory that is listed anyway is swept of them.
constexpr std::string_view kOldTempPrefix = ".vantrel-";
constexpr std::size_t kOldTempSuffixLength = 6;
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

bool IsOldTempName(std::string_view name) {
  if (name.size() != kOldTempPrefix.size() + kOldTempSuffixLength ||
      name.substr(0, kOldTempPrefix.size()) != kOldTempPrefix)
    return false;
  for (char c : name.substr(kOldTempPrefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// The one place where a save is refused for what it would do to an entry
// (rather than for a failing system): the reason, as the user is to read it.
int Refuse(const std::string& reason) {
  WriteLog("Entry not saved: %s", reason.c_str());
  return NotSaved(reason);
}

constexpr const char* kChangedElsewhere =
    "the entry was changed by another program since it was read: look the disc up again to edit it as it is now";

// A category's directory, locked for a save.
struct Directory {
  int type;
  std::string category;  // as the table spells it
  std::string path;      // ending with the separator
  platform::FileLock lock;
  std::vector<platform::DirEntry> entries;  // listed in the Windows layout

  Directory(int layout, const std::string& name)
      : type(layout), category(name),
        path(DatabasePath(layout == DBTYPE_UNIX ? name : RangeDirectoryName(name), "")) {}
  // Path itself, which holds the record of moves.
  static Directory Root(int layout) {
    Directory root(layout, "");
    root.path = DatabasePath("", "");
    return root;
  }
};

// Creates the directory's temporary file, next to the one it will replace (a
// rename never crosses a file system there). CreateNew makes the open fail
// rather than follow or reuse anything already at that name. A failure is
// logged: in a directory that may not be written, a file that may be is
// still not saved.
File CreateTemp(const Directory& d, std::string& temp) {
  temp = d.path + kTempName;
  if (platform::RemoveFile(temp)) {
    WriteLog("Removed %s, left by a save that did not finish", temp.c_str());
  } else if (!platform::IsNotFound(platform::LastFileError())) {
    const std::string why = ErrorText();
    WriteLog("DeleteFile failed: %d (%s)", platform::LastFileError(), why.c_str());
    NotSaved(temp + ", left by a save that did not finish, could not be deleted: " + why);
    return File();
  }
  File file = platform::OpenFile(temp, OpenMode::CreateNew);
  if (!file.is_open()) {
    const std::string why = ErrorText();
    WriteLog("Failed to open temporary file! (%s): %s (a save writes the new file beside the old one, which needs "
             "a directory it can write)",
             temp.c_str(), why.c_str());
    NotSaved(DirectoryProblem(d.path, why) + " (a save writes the new file beside the old one)");
  }
  return file;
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

// A file written whole through the directory's temporary file.
bool WriteWholeFile(const Directory& d, const std::string& path, const std::string& text) {
  std::string temp;
  TempFileGuard guard(temp);
  File out = CreateTemp(d, temp);
  if (!out.is_open()) return false;
  guard.Arm();
  out.Write(text);
  const bool committed = Commit(std::move(out), temp, path, d.path);
  guard.Disarm();
  return committed;
}

// The directory a save writes into; made when missing, and then made safe in
// its parent, as the file renamed into it is made safe in it.
bool EnsureDirectory(const Directory& d) {
  if (!platform::MakeDirectory(d.path)) return true;  // there already, or the lock below tells why not
  const std::string parent = DriverSettings.Path[0] != '\0' ? std::string(DriverSettings.Path) : std::string(".");
  if (platform::SyncDirectory(parent)) return true;
  const std::string why = ErrorText();
  WriteLog("Failed to sync %s: %s", parent.c_str(), why.c_str());
  NotSaved("the new directory " + d.path + " could not be synced to the disk: " + why);
  return false;
}

bool LockDirectory(Directory& d) {
  const std::string path = d.path + kLockName;
  bool timedOut = false;
  if (platform::LockFile(path, kLockWaitMilliseconds, d.lock, timedOut)) return true;
  if (timedOut) {
    WriteLog("Another save holds %s; gave up after %d seconds", path.c_str(), kLockWaitMilliseconds / 1000);
    NotSaved("another program is saving into " + d.path + " (it holds " + path + "); waited " +
             std::to_string(kLockWaitMilliseconds / 1000) + " seconds: try again");
  } else {
    const std::string why = ErrorText();
    WriteLog("Failed to make or lock %s: %s (a save needs a directory it can write)", path.c_str(), why.c_str());
    NotSaved(DirectoryProblem(d.path, why));
  }
  return false;
}

// A file the user made read-only is not replaced (a rename needs only the
// directory's rights, and would replace it all the same): true, after
// logging why, when path must be left alone. A missing file may be made.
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

enum class Found { Entry, None, Unreadable };

// The entry of the disc that a lookup reads in the file at path, as it is
// now.
Found CurrentEntry(const std::string& path, const std::string& discId, EntryDigest& digest) {
  File file = platform::OpenFile(path, OpenMode::Read);
  if (!file.is_open()) {
    if (platform::IsNotFound(platform::LastFileError())) return Found::None;
    const std::string why = ErrorText();
    WriteLog("Failed to open %s for reading: %s", path.c_str(), why.c_str());
    NotSaved(path + " cannot be read: " + why);
    return Found::Unreadable;
  }
  EntrySpan span{};
  const bool found = FirstPlannedEntry(file, discId, span);
  if (file.error() == 0 && !found) return Found::None;
  if (file.error() != 0 || !DigestBytes(file, span.start, span.end, digest)) {
    const std::string why = platform::FileErrorText(file.error());
    WriteLog("Failed to read %s: %s", path.c_str(), why.c_str());
    NotSaved(path + " cannot be read: " + why);
    return Found::Unreadable;
  }
  return Found::Entry;
}

// The digest of the entry of the disc that begins at offset of the file at
// path, as the next lookup will take it.
std::optional<EntryDigest> DigestAt(const std::string& path, std::uint64_t offset, const std::string& discId) {
  File file = platform::OpenFile(path, OpenMode::Read);
  EntrySpan span{};
  EntryDigest digest;
  if (!file.is_open() || !FirstPlannedEntry(file, discId, span, offset) ||
      !DigestBytes(file, offset + span.start, offset + span.end, digest))
    return std::nullopt;
  return digest;
}

// What a save of the disc into a file did.
struct Stored {
  int result;  // what DBSave returns: 1 replaced, 0 added, kFailed
  std::optional<EntryDigest> digest;  // the entry as it now is in the file
  bool changed = false;  // failed because the entry is not the one expected
};

Stored Saved(int result, const std::string& path, std::uint64_t offset, const std::string& discId);

// The range file at path rewritten through the directory's temporary file:
// its entries of the disc replaced by the current record (removed, when
// removing), or the record added at its end when it holds none. The entry
// that the lookup reads must be expected, when given. Returns 1 when entries
// were replaced, 0 when the record was added (or there was nothing to
// remove), kFailed when the file is left as it was (or, the last sync
// failing, is new but not yet safe).
Stored RewriteRangeFile(const Directory& d, const std::string& path, const std::string& discId, bool removing,
                        const std::optional<EntryDigest>& expected) {
  if (Untouchable(path)) return {kFailed, {}};
  // Read once to copy and to find the entries; opened twice, for the few
  // bytes read again (ahead of an entry's end, and for its digest).
  File in = platform::OpenFile(path, OpenMode::Read);
  if (!in.is_open() && removing && platform::IsNotFound(platform::LastFileError())) return {0, {}};
  File again = in.is_open() ? platform::OpenFile(path, OpenMode::Read) : File();
  if (!again.is_open()) {
    // A file that cannot be read cannot be rewritten, and an entry added to
    // it blindly is one the lookup could never read back.
    const std::string why = ErrorText();
    WriteLog("Failed to open %s for reading: %s", path.c_str(), why.c_str());
    NotSaved(path + " cannot be read: " + why);
    return {kFailed, {}};
  }
  std::string temp;
  TempFileGuard guard(temp);
  File out = CreateTemp(d, temp);
  if (!out.is_open()) return {kFailed, {}};
  guard.Arm();
  RewriteRequest request{discId, nullptr, expected};
  if (!removing) request.writeEntry = [](std::string& entry, const char* lineEnd) { WriteEntry(entry, true, lineEnd); };
  const RewriteResult rewrite = RewriteRange(in, again, out, request);
  in.Close();
  again.Close();
  int result = kFailed;
  switch (rewrite.status) {
    case RewriteStatus::Done:
      result = rewrite.plan.spans.empty() ? 0 : 1;
      break;
    case RewriteStatus::NothingToDo:
      result = 0;
      break;
    case RewriteStatus::Changed:
      break;  // the caller tells what it means for its step
    case RewriteStatus::NotRemovable:
      WriteLog("An entry after the old one in %s has no \"#FILENAME=\" line: the old one stays", path.c_str());
      NotSaved("the entry after the old one in " + path +
               " has no \"#FILENAME=\" line, so the old one cannot be taken out without joining the two");
      break;
    case RewriteStatus::ReadFailed: {
      // No error of the system's: the file came to an end before its planned end.
      const int error = in.error() != 0 ? in.error() : again.error();
      const std::string why = error != 0 ? platform::FileErrorText(error) : "it was cut short while it was read";
      WriteLog("Failed to read %s: %s", path.c_str(), why.c_str());
      NotSaved(path + " cannot be read: " + why);
      break;
    }
    case RewriteStatus::WriteFailed: {
      const std::string why = platform::FileErrorText(out.error());
      WriteLog("Failed to write temporary file! (%s): %s", temp.c_str(), why.c_str());
      NotSaved("the new " + path + " could not be written: " + why);
      break;
    }
  }
  if (result == kFailed || rewrite.status == RewriteStatus::NothingToDo) {
    out = File();
    guard.Disarm();
    DiscardTemp(temp);
    return {result, {}, rewrite.status == RewriteStatus::Changed};
  }
  if (!removing) {
    // Once for each entry that the new one takes the place of.
    for (std::size_t i = 0; i < rewrite.plan.spans.size(); ++i) WriteLog("Found entry in file!");
    if (rewrite.plan.spans.empty()) WriteLog("Appending entry");
  }
  const bool committed = Commit(std::move(out), temp, path, d.path);
  guard.Disarm();
  if (!committed) return {kFailed, {}};
  if (removing) return {result, {}};
  return Saved(result, path, rewrite.entryAt, discId);
}

// The entry just stored at offset of the file at path.
Stored Saved(int result, const std::string& path, std::uint64_t offset, const std::string& discId) {
  return {result, DigestAt(path, offset, discId)};
}

// Locks the directory and tidies it of what saves that died left in it. A
// directory of the Windows layout is listed: one that cannot be listed could
// hide the range file to replace.
bool EnterDirectory(Directory& d) {
  if (!LockDirectory(d)) return false;
  if (d.type != DBTYPE_WINDOWS) return true;
  if (!platform::ListDirectory(d.path, d.entries)) {
    const std::string why = ErrorText();
    WriteLog("Failed to list %s: %s", d.path.c_str(), why.c_str());
    NotSaved("the directory " + d.path + " cannot be listed: " + why);
    return false;
  }
  for (const platform::DirEntry& entry : d.entries) {
    if (entry.isDirectory || !IsOldTempName(entry.name)) continue;
    const std::string path = d.path + entry.name;
    if (platform::RemoveFile(path))
      WriteLog("Removed %s, left by a save that did not finish", path.c_str());
    else
      WriteLog("DeleteFile failed: %d (%s)", platform::LastFileError(), ErrorText().c_str());
  }
  return true;
}

// The current record stored under discId in the locked directory, the
// entry there replaced only while it is expected (when given).
Stored SaveInto(const Directory& d, const std::string& discId, const std::optional<EntryDigest>& expected) {
  if (d.type == DBTYPE_WINDOWS) {
    WriteLog("Searching %s", DatabasePath(RangeDirectoryName(d.category), "*.*").c_str());
    const std::string path = EntryFileIn(d.type, d.category, d.entries, discId);
    if (!path.empty()) {
      WriteLog("Found file %s", path.c_str());
      Stored stored = RewriteRangeFile(d, path, discId, false, expected);
      if (stored.changed) Refuse(kChangedElsewhere);
      return stored;
    }
    if (expected) return {Refuse(kChangedElsewhere), {}};
    WriteLog("Create new file!");
    const std::string prefix = discId.substr(0, 2);
    const std::string created = d.path + prefix + "TO" + prefix;
    WriteLog("Creating file %s", created.c_str());
    std::string text = "#FILENAME=" + discId + platform::kLineEnd;
    WriteEntry(text, true);
    if (Untouchable(created) || !WriteWholeFile(d, created, text)) return {kFailed, {}};
    return Saved(0, created, 0, discId);
  }
  const std::string path = d.path + discId;
  WriteLog("Writing file %s", path.c_str());
  if (Untouchable(path)) return {kFailed, {}};
  if (expected) {
    EntryDigest now;
    const Found found = CurrentEntry(path, discId, now);
    if (found == Found::Unreadable) return {kFailed, {}};
    if (found == Found::None || now != *expected) return {Refuse(kChangedElsewhere), {}};
  }
  std::string entry;
  WriteEntry(entry, true);
  if (!WriteWholeFile(d, path, entry)) return {kFailed, {}};
  return Saved(0, path, 0, discId);
}

enum class Removal { Removed, NotThere, Changed, Failed };

// Takes the disc's entry out of the locked directory while it is still
// expected (when given); removed then names the file it was taken out of.
Removal RemoveEntry(const Directory& d, const std::string& discId, const std::optional<EntryDigest>& expected,
                    std::vector<FileChange>& removed) {
  const std::string path = EntryFileIn(d.type, d.category, d.entries, discId);
  if (path.empty()) return Removal::NotThere;
  if (d.type == DBTYPE_WINDOWS) {
    WriteLog("Removing the entry from %s", path.c_str());
    const Stored rewritten = RewriteRangeFile(d, path, discId, true, expected);
    if (rewritten.changed) {
      WriteLog("Its entry in %s was changed by another program: it stays", path.c_str());
      return Removal::Changed;
    }
    if (rewritten.result == kFailed) return Removal::Failed;
    if (rewritten.result == 1) removed.push_back({true, path});  // 0: it held no entry of the disc
    return Removal::Removed;
  }
  if (expected) {
    EntryDigest now;
    const Found found = CurrentEntry(path, discId, now);
    if (found == Found::None) return Removal::NotThere;
    if (found == Found::Unreadable) return Removal::Failed;
    if (now != *expected) {
      WriteLog("Its entry in %s was changed by another program: it stays", path.c_str());
      return Removal::Changed;
    }
  }
  if (Untouchable(path)) return Removal::Failed;
  WriteLog("Removing %s", path.c_str());
  if (!platform::RemoveFile(path)) {
    if (platform::IsNotFound(platform::LastFileError())) return Removal::NotThere;
    const std::string why = ErrorText();
    WriteLog("DeleteFile failed: %d (%s)", platform::LastFileError(), why.c_str());
    NotSaved(path + " could not be deleted: " + why);
    return Removal::Failed;
  }
  removed.push_back({true, path});
  if (!platform::SyncDirectory(d.path)) {
    const std::string why = ErrorText();
    WriteLog("Failed to sync %s: %s", d.path.c_str(), why.c_str());
    NotSaved(path + " was deleted, but " + d.path + " could not be synced to the disk (" + why +
             "): the old copy may come back after a power cut");
    return Removal::Failed;
  }
  return Removal::Removed;
}

// The database's record of moves made to hold moves (the database's lock
// held); removed when none is left.
bool WriteMoves(const Directory& root, const std::vector<PendingMove>& moves) {
  const std::string path = root.path + kMovesName;
  if (!moves.empty()) return WriteWholeFile(root, path, PendingMovesText(moves));
  if (!platform::RemoveFile(path) && !platform::IsNotFound(platform::LastFileError())) {
    const std::string why = ErrorText();
    WriteLog("DeleteFile failed: %d (%s)", platform::LastFileError(), why.c_str());
    NotSaved(path + " could not be deleted: " + why);
    return false;
  }
  if (platform::SyncDirectory(root.path)) return true;
  const std::string why = ErrorText();
  WriteLog("Failed to sync %s: %s", root.path.c_str(), why.c_str());
  NotSaved(path + " was deleted, but " + root.path + " could not be synced to the disk: " + why);
  return false;
}

// Whether the new copy of a move is where the move put it.
bool NewCopyThere(int type, const std::string& category, const std::string& discId) {
  const std::string path = EntryFileOf(type, category, discId);
  EntryDigest digest;
  return !path.empty() && CurrentEntry(path, discId, digest) == Found::Entry;
}

// Whether a lookup, which reads the categories in the table's order, reads
// category a before category b.
bool ReadBefore(std::string_view a, std::string_view b) {
  for (const char* category : CategoryTable) {
    if (a == category) return true;
    if (b == category) return false;
  }
  return false;
}

// Whether the directory is there; false, after logging why, when that
// cannot be told.
bool DirectoryThere(const Directory& d, bool& there) {
  bool readOnly = false;
  there = platform::IsReadOnly(d.path, readOnly);
  if (there || platform::IsNotFound(platform::LastFileError())) return true;
  const std::string why = ErrorText();
  WriteLog("Failed to examine %s: %s", d.path.c_str(), why.c_str());
  NotSaved(d.path + " cannot be examined: " + why);
  return false;
}

// One recorded move finished: where its new copy is there, the old one
// goes; where it is not, the move never stored it, and the old copy stays
// the entry. An old copy that another program changed since the move began
// stays too, as that program's entry; changed then names its category.
// false when the old copy could not be taken out (the move stays on record).
bool FinishMove(const PendingMove& move, int type, std::vector<FileChange>& removed,
                std::vector<std::string>& changed) {
  Directory from(type, move.from);
  bool there = false;
  if (!DirectoryThere(from, there)) return false;
  if (!there) return true;  // gone with its directory
  if (!NewCopyThere(type, move.to, move.discId)) {
    WriteLog("The move of %s from %s to %s stored no new copy: the old one stays", move.discId.c_str(),
             move.from.c_str(), move.to.c_str());
    return true;
  }
  WriteLog("Finishing the move of %s from %s to %s", move.discId.c_str(), move.from.c_str(), move.to.c_str());
  if (!EnterDirectory(from)) return false;
  const Removal removal = RemoveEntry(from, move.discId, move.old, removed);
  if (removal == Removal::Changed) changed.push_back(move.from);
  return removal != Removal::Failed;
}

// Finishes the moves on record (only the disc's, when only is given), the
// database's lock held, and then each directory's in turn; removed names the
// files old copies were taken out of, changed the categories of those that
// another program changed meanwhile. false when one of them (of the disc's,
// when only is given) is still on record.
bool FinishMoves(int type, const std::string* only, std::vector<FileChange>& removed,
                 std::vector<std::string>& changed) {
  if (!HasPendingMoves()) return true;
  Directory root = Directory::Root(type);
  if (!LockDirectory(root)) return false;
  std::vector<PendingMove> moves;
  if (!ReadPendingMoves(moves)) {
    const std::string why = ErrorText();
    WriteLog("Failed to read %s%s: %s", root.path.c_str(), kMovesName, why.c_str());
    NotSaved(root.path + kMovesName + " cannot be read: " + why);
    return false;
  }
  std::vector<PendingMove> left;
  bool finished = true;
  for (PendingMove& move : moves) {
    const bool asked = only == nullptr || move.discId == *only;
    if (!asked || !FinishMove(move, type, removed, changed)) {
      finished = finished && !asked;
      left.push_back(std::move(move));
    }
  }
  if (left.size() != moves.size() && !WriteMoves(root, left)) return false;
  return finished;
}

// The first step of a move of the disc's entry from one category to
// another: the old copy must still be what the lookup read, and the move is
// recorded before anything is stored. moved is false when there is no old
// copy to move (its directory has gone).
bool BeginMove(int type, const std::string& from, const std::string& to, const std::string& discId,
               const std::optional<EntryDigest>& expected, bool& moved) {
  Directory d(type, from);
  bool there = false;
  if (!DirectoryThere(d, there)) return false;
  moved = there;
  if (!there) {
    if (!expected) return true;
    Refuse(kChangedElsewhere);
    return false;
  }
  if (!EnterDirectory(d)) return false;
  const std::string old = EntryFileIn(type, from, d.entries, discId);
  // A file there that may not be changed stops the save before anything
  // is written.
  if (!old.empty() && Untouchable(old)) {
    WriteLog("Entry not moved from %s", from.c_str());
    NotSaved("the entry moves from " + from + " to " + to + ", and its old copy cannot be taken out: " +
             LastOutcome.reason);
    return false;
  }
  if (expected) {
    EntryDigest now;
    const Found found = old.empty() ? Found::None : CurrentEntry(old, discId, now);
    if (found == Found::Unreadable) return false;
    if (found == Found::None || now != *expected) {
      Refuse(kChangedElsewhere);
      return false;
    }
  }
  d.lock.Release();
  Directory root = Directory::Root(type);
  std::vector<PendingMove> moves;
  if (!LockDirectory(root)) return false;
  if (!ReadPendingMoves(moves)) {
    const std::string why = ErrorText();
    WriteLog("Failed to read %s%s: %s", root.path.c_str(), kMovesName, why.c_str());
    NotSaved(root.path + kMovesName + " cannot be read: " + why);
    return false;
  }
  std::erase_if(moves, [&](const PendingMove& m) { return m.discId == discId; });
  moves.push_back({discId, from, to, expected});
  return WriteMoves(root, moves);
}

// The move's record taken back: its first step stored nothing. What the
// outcome record says of the save stays.
void CancelMove(int type, const std::string& discId) {
  const CallOutcome kept = CopyOutcome();
  Directory root = Directory::Root(type);
  std::vector<PendingMove> moves;
  if (LockDirectory(root) && ReadPendingMoves(moves) &&
      std::erase_if(moves, [&](const PendingMove& m) { return m.discId == discId; }) > 0)
    WriteMoves(root, moves);
  SetOutcome(kept.word, kept.reason, kept.files);
}

}  // namespace

struct HeldDirectory::State {
  Directory d{DBTYPE_WINDOWS, ""};
};

HeldDirectory::HeldDirectory() = default;
HeldDirectory::~HeldDirectory() = default;

bool HeldDirectory::Hold(const std::string& directoryPath, bool listed, std::string& failure) {
  state_ = std::make_unique<State>();
  Directory& d = state_->d;
  // EnterDirectory lists, and sweeps, the Windows layout's directories.
  d.type = listed ? DBTYPE_WINDOWS : DBTYPE_UNIX;
  d.path = directoryPath;
  if (EnsureDirectory(d) && EnterDirectory(d)) return true;
  failure = LastOutcome.reason.empty() ? "cannot write in " + directoryPath : LastOutcome.reason;
  state_.reset();
  return false;
}

const std::vector<platform::DirEntry>& HeldDirectory::entries() const { return state_->d.entries; }

namespace {

// The batch's temporary files bear the names of the saves before one name
// served them all (".vantrel-" and 6 characters): a save or an import that
// holds the directory and lists it takes what a killed import left.
File CreateBatchTemp(const std::string& directory, std::size_t index, std::string& temp) {
  std::string name(kOldTempPrefix);
  name += 'b';
  char digits[5];
  for (char& digit : digits) {
    digit = "0123456789abcdefghijklmnopqrstuvwxyz"[index % 36];
    index /= 36;
  }
  name.append(digits, sizeof digits);
  temp = directory + name;
  File file = platform::OpenFile(temp, OpenMode::CreateNew);
  // Taken: with the directory held, a leftover of an import that died.
  if (!file.is_open() && platform::IsNameTaken(platform::LastFileError()) && platform::RemoveFile(temp))
    file = platform::OpenFile(temp, OpenMode::CreateNew);
  return file;
}

}  // namespace

bool HeldDirectory::ReplaceFiles(const std::vector<StoreFile>& files, std::string& failure) {
  const std::string& directoryPath = state_->d.path;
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
      failure = LastOutcome.reason.empty() ? "cannot replace " + f.path : LastOutcome.reason;
      return false;
    }
    written.push_back({});
    Written& w = written.back();
    w.file = CreateBatchTemp(directoryPath, written.size() - 1, w.temp);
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
  // A text the record holds cut would be written back cut: the entry stays
  // as it is, whole, until the host sets the field anew.
  if (!DiscRecord.cuts.empty()) return Refuse("its " + CutText(DiscRecord.cuts.front()) + "; saving would cut it");

  // An entry the lookup read from this database replaces what it read
  // there only while that is unchanged; one read from another category
  // moves: stored in the new one, then taken out of the old one, which would
  // otherwise go on being found first or shadow it.
  const EntrySource source = DiscRecord.source;
  const bool fromHere = source.category && source.type == type && source.path == DriverSettings.Path;
  const std::string from = fromHere ? *source.category : "";
  const std::optional<EntryDigest> expected = fromHere ? source.digest : std::nullopt;
  // Moves that a crash cut short are finished first: the disc's own among
  // them, whose new copy the lookup may have read.
  std::vector<FileChange> removed;
  // Old copies that another program changed meanwhile stay, as that
  // program's entries; of a move a crash cut short, nothing more is told.
  std::vector<std::string> changed;
  FinishMoves(type, nullptr, removed, changed);
  bool moving = fromHere && from != category;
  if (moving && !BeginMove(type, from, category, discId, expected, moving)) return kFailed;

  WriteLog(type == DBTYPE_WINDOWS ? "Windows format" : "Unix format");
  Directory d(type, category);
  if (!EnsureDirectory(d) || !EnterDirectory(d)) {
    if (moving) CancelMove(type, discId);
    return kFailed;
  }
  // What the lookup read is gone from the file once the new one is renamed
  // over it: should the save run out of memory after that, the record must
  // not hold the old digest, or its next save would be refused as changed.
  // A save that fails keeps it.
  DiscRecord.source.digest.reset();
  const Stored stored = SaveInto(d, discId, moving ? std::nullopt : expected);
  d.lock.Release();
  if (stored.result == kFailed) {
    DiscRecord.source.digest = source.digest;
    if (moving) CancelMove(type, discId);
    return kFailed;
  }
  std::vector<FileChange> files = LastOutcome.files;  // where the entry went
  std::string reason = LastOutcome.reason;
  DiscRecord.source = EntrySource{type, Text(DriverSettings.Path), Text(category), stored.digest};
  if (moving) {
    // The old copy goes now that the new one is stored.
    changed.clear();
    if (!FinishMoves(type, &discId, removed, changed)) {
      WriteLog("Entry stored in %s, but its old copy in %s is still there", category, from.c_str());
      SetOutcome(OutcomeWord::Failed,
                 std::string("the entry was stored in ") + category + ", but its old copy in " + from +
                     " is still there: " + LastOutcome.reason,
                 files);
      return kFailed;
    }
    if (changed.empty()) {
      reason += ", moved from " + from;
    } else if (ReadBefore(from, category)) {
      // Another program changed the old copy after the move had checked it:
      // it stays, and a lookup reads it before the one just stored.
      WriteLog("Entry stored in %s, but its old copy in %s, which a lookup reads first, was changed by another "
               "program meanwhile",
               category, from.c_str());
      SetOutcome(OutcomeWord::Failed,
                 std::string("the entry was stored in ") + category + ", but another program changed its old copy in " +
                     from + " while it moved, and that copy stays: a lookup reads " + from +
                     " first and shows that program's entry; look the disc up again to edit it as it is now",
                 files);
      // Saved again as it stands, the record would go on moving from what
      // the lookup read there, and be refused as changed, as it was.
      DiscRecord.source = source;
      return kFailed;
    } else {
      reason += std::string(", not taken out of ") + from + ": another program changed the copy there meanwhile (a " +
                "lookup reads " + category + " first)";
    }
  }
  // Old copies taken out, of this move or of one that a crash cut short.
  for (const FileChange& change : removed) {
    reason += " (taken out of " + change.path + ")";
    files.push_back(change);
  }
  SetOutcome(OutcomeWord::Saved, reason, files);
  return stored.result;
}

}  // namespace vcddb
