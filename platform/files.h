// Files and directories. Every file the driver reads or writes (the local
// database, the log, the submission's scratch file) goes through here, so
// that a test platform can fail any chosen operation, and so that the
// modules above see one set of results whatever the system beneath.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The separator that ends Path and joins a directory and a file name.
extern const char kPathSeparator;
// The line end of the platform's own text files: LF here, CR LF on Windows.
// Files are opened as bytes; writers put this at the end of their lines, and
// readers take either.
extern const char* const kLineEnd;

struct DirEntry {
  std::string name;
  bool isDirectory;
};

// The entries of a directory (without "." and ".."), sorted by name byte by
// byte: the same order on every platform and file system, so that where two
// files would both do, every program on every system takes the same one.
// Returns false when the directory cannot be listed.
bool ListDirectory(const std::string& directory, std::vector<DirEntry>& entries);

// Makes one directory. Returns false when it exists already or cannot be made.
bool MakeDirectory(const std::string& path);

// Makes directory and any missing parents, owner-only. Returns true when the
// directory exists afterwards.
bool MakeDirectories(const std::string& directory);

enum class OpenMode {
  Read,       // an existing file, from its start
  Append,     // made when missing; every write goes to the end
  Replace,    // made when missing, emptied when it exists
  CreateNew,  // made; fails when anything has the name already (a file, a link)
};

// An open file. Writes are gathered here and handed to the system in large
// pieces; Flush hands over what is gathered, Sync waits until the system has
// it on the disk, Close flushes and closes. A file that goes out of scope
// unclosed is closed without handing over what it still gathers: a write
// abandoned on a failure path never reaches the disk half done.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return handle_ != kNoHandle; }

  // Up to size bytes into data: the number read, 0 at the end, -1 on failure.
  long Read(char* data, std::size_t size);
  // Where the next Read, or CopyFrom of this file, begins: offset bytes from
  // the start. false on failure.
  bool Seek(std::uint64_t offset);
  // Copies up to length bytes of source, from where its reading stands, after
  // what this file was given (its gathered writes first), inside the system
  // where it can: the bytes never pass through this process. Returns how many
  // were copied, fewer than length only when source ended; -1 when reading
  // source (source.error() tells why) or writing this file (error()) failed.
  long long CopyFrom(File& source, std::uint64_t length);
  // From here on, every byte of the file that Read gives for the first time
  // is also written to target (by target.Write), in the file's order: a copy
  // of the file made as it is read, in one reading, however often a part is
  // read again after a Seek back. A failed write shows in target.error();
  // a Seek past what was read leaves the copy with a gap (mirrorWhole()).
  // nullptr stops it.
  void MirrorReadsTo(File* target) { mirror_ = target; }
  // How far into the file Read has reached: the bytes before this have all
  // been read, and written to the mirror while there was one.
  std::uint64_t readThrough() const { return readThrough_; }
  bool mirrorWhole() const { return !mirrorGap_; }
  // false once any write of this file has failed, this one or an earlier one.
  bool Write(std::string_view bytes);
  // Cuts the file to size bytes (what is gathered is written first); the
  // next write goes at its new end.
  bool Truncate(std::uint64_t size);
  bool Flush();
  bool Sync();
  // Flushes and closes. false when this or any earlier write, flush or sync
  // of the file failed: only then may the caller count on what it wrote.
  bool Close();
  // The system's error code of the first failure; 0 while there is none.
  int error() const { return error_; }

  using Handle = std::intptr_t;
  static constexpr Handle kNoHandle = -1;

 private:
  friend File OpenFile(const std::string& path, OpenMode mode);
  File(Handle handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  bool Fail(int error);
  void Release();

  Handle handle_ = kNoHandle;
  std::string path_;
  std::string pending_;  // written and not yet handed to the system
  File* mirror_ = nullptr;
  std::uint64_t position_ = 0;     // where the next Read begins
  std::uint64_t readThrough_ = 0;  // the farthest Read has reached
  bool mirrorGap_ = false;
  bool failed_ = false;
  int error_ = 0;
};

// A file that is not open when it cannot be opened; LastFileError tells why.
// The open never waits (for a FIFO's writer, say), and OpenMode::Read opens
// only a regular file, a link to one included: a FIFO, a device or a
// directory at the name is refused (IsNotRegularFile).
File OpenFile(const std::string& path, OpenMode mode);

// Deletes a file. Returns false and sets the error code on failure.
bool RemoveFile(const std::string& path);

// Hands the directory's own changes (a name made, renamed into it or deleted)
// to the disk, as File::Sync does for a file's content: after a rename over a
// file and this, a power cut leaves the new file under the name. Returns
// false and sets the error code on failure.
bool SyncDirectory(const std::string& directory);

// Whether the file at path may not be written by this process: its access
// rights give no one, or not this process, the right to write, or (Windows)
// it bears the read-only attribute. False, with the error code set, when the
// file cannot be examined (IsNotFound tells a missing one).
bool IsReadOnly(const std::string& path, bool& readOnly);

// An exclusive advisory lock on a lock file, held until Release or the end
// of the object. Advisory: it keeps out only those who take it too.
class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, File::kNoHandle)) {}
  FileLock& operator=(FileLock&& other) noexcept {
    if (this != &other) {
      Release();
      handle_ = std::exchange(other.handle_, File::kNoHandle);
    }
    return *this;
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return handle_ != File::kNoHandle; }
  void Release();

 private:
  friend bool LockFile(const std::string& path, int waitMilliseconds, FileLock& lock, bool& timedOut);
  File::Handle handle_ = File::kNoHandle;
};

// Takes the lock of the file at path (made, empty, when missing), waiting at
// most waitMilliseconds while someone else holds it. Only a regular file is
// taken: a link at the name is neither followed nor replaced. Returns false when it
// cannot be had: timedOut is then true when the wait ran out, and otherwise
// the error code tells why the file could not be made or locked.
bool LockFile(const std::string& path, int waitMilliseconds, FileLock& lock, bool& timedOut);

// The size in bytes of the file at path. False, with the error code set,
// when it cannot be examined (IsNotFound tells a missing one).
bool FileSize(const std::string& path, std::uint64_t& size);

// Renames source over target in one step: target is afterwards either its old
// self or the complete source. Returns false and sets the error code on failure.
bool RenameOver(const std::string& source, const std::string& target);

// Gives target the access rights of source, so that a file written anew and
// renamed over an old one keeps the old one's. False when source has none to
// give (it does not exist) or they cannot be set.
bool CopyAccessRights(const std::string& source, const std::string& target);

// Creates a new, empty file with a unique, unguessable name in directory,
// readable and writable by the owner only, and puts its path into path.
// Returns false (path untouched) when no such file can be created.
bool CreateUniqueFile(const std::string& directory, const char* prefix, std::string& path);

// The directory that stands in for the Windows directory (CDPLAYER.INI) and the
// one that stands in for drive C (the log, temporary files). Neither is created.
std::string ConfigDirectory();
std::string StateDirectory();

// What is at path (a trailing separator aside): nothing, a directory, or
// something else, a file say; Unknown, with the error code set, when it
// cannot be examined. For telling why a directory could not be used, after
// the failure: the test platform's seams do not count it.
enum class PathKind { Missing, Directory, Other, Unknown };
PathKind KindOf(const std::string& path);

// The system error code of the last failed call of this service in this thread.
int LastFileError();

// Whether error is the system's answer to a CreateNew of a name already taken.
bool IsNameTaken(int error);

// Whether error is the system's answer for a file or directory that is not there.
bool IsNotFound(int error);

// Whether error is the answer of an open that found something other than a
// regular file at the name.
bool IsNotRegularFile(int error);

// The system's own words for an error code of this service ("No space left on
// device"), for the log.
std::string FileErrorText(int error);

}  // namespace platform
