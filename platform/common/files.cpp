// The files service on the system's own calls (common/file_system.h), the
// same on every platform: the write gathering of File, the error codes kept
// per thread, and the seam through which a test platform fails a chosen call.
#include "platform/files.h"

#include <algorithm>
#include <utility>

#include "platform/clock.h"
#include "platform/common/file_system.h"
#include "platform/common/seams.h"

namespace platform {

namespace {

thread_local int lastError = 0;

// Gathered writes go to the system once this much is waiting.
constexpr std::size_t kGatherSize = 64 * 1024;

using seams::FileOp;

bool Injected(FileOp op, std::string_view path, int& error) { return seams::FailFileOp(op, path, error); }

bool Failed(int error) {
  lastError = error;
  return false;
}

}  // namespace

int LastFileError() { return lastError; }

File::~File() { Release(); }

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      path_(std::move(other.path_)),
      pending_(std::move(other.pending_)),
      mirror_(std::exchange(other.mirror_, nullptr)),
      position_(other.position_),
      readThrough_(other.readThrough_),
      mirrorGap_(other.mirrorGap_),
      failed_(other.failed_),
      error_(other.error_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, kNoHandle);
    path_ = std::move(other.path_);
    pending_ = std::move(other.pending_);
    mirror_ = std::exchange(other.mirror_, nullptr);
    position_ = other.position_;
    readThrough_ = other.readThrough_;
    mirrorGap_ = other.mirrorGap_;
    failed_ = other.failed_;
    error_ = other.error_;
  }
  return *this;
}

void File::Release() {
  if (handle_ == kNoHandle) return;
  int error = 0;
  sys::Close(handle_, error);
  handle_ = kNoHandle;
  pending_.clear();
}

bool File::Fail(int error) {
  if (!failed_) error_ = error;
  failed_ = true;
  lastError = error;
  return false;
}

long File::Read(char* data, std::size_t size) {
  if (handle_ == kNoHandle) return -1;
  int error = 0;
  long n = Injected(FileOp::Read, path_, error) ? -1 : sys::Read(handle_, data, size, error);
  if (n < 0) {
    Fail(error);
    return n;
  }
  const std::uint64_t start = position_;
  position_ += static_cast<std::uint64_t>(n);
  if (position_ > readThrough_) {
    // Only what is read for the first time goes to the mirror.
    if (mirror_ != nullptr) {
      if (start > readThrough_) mirrorGap_ = true;
      const std::uint64_t fresh = start < readThrough_ ? readThrough_ - start : 0;
      mirror_->Write(std::string_view(data + fresh, static_cast<std::size_t>(static_cast<std::uint64_t>(n) - fresh)));
    }
    readThrough_ = position_;
  }
  return n;
}

bool File::Truncate(std::uint64_t size) {
  if (!Flush()) return false;
  int error = 0;
  if (Injected(FileOp::Write, path_, error) || !sys::Truncate(handle_, size, error)) return Fail(error);
  return true;
}

bool File::Seek(std::uint64_t offset) {
  if (handle_ == kNoHandle) return false;
  int error = 0;
  if (Injected(FileOp::Seek, path_, error) || !sys::Seek(handle_, offset, error)) return Fail(error);
  position_ = offset;
  return true;
}

long long File::CopyFrom(File& source, std::uint64_t length) {
  if (handle_ == kNoHandle || source.handle_ == kNoHandle || !Flush()) return -1;
  // In steps, each of them a read of source and a write of this file for the
  // seam: a test fails a copy as it fails the reads and writes of one made
  // through a buffer.
  constexpr std::uint64_t kStep = 1 << 20;
  std::uint64_t copied = 0;
  while (copied < length) {
    const std::uint64_t step = std::min(length - copied, kStep);
    int error = 0;
    bool targetFailed = false;
    long long n = -1;
    // An injected read fault is the source's, a write fault this file's.
    if (!Injected(FileOp::Read, source.path_, error)) {
      if (Injected(FileOp::Write, path_, error))
        targetFailed = true;
      else
        n = sys::Copy(source.handle_, handle_, step, targetFailed, error);
    }
    if (n < 0) {
      (targetFailed ? *this : source).Fail(error);
      return -1;
    }
    copied += static_cast<std::uint64_t>(n);
    source.position_ += static_cast<std::uint64_t>(n);
    if (source.position_ > source.readThrough_) source.readThrough_ = source.position_;
    if (static_cast<std::uint64_t>(n) < step) break;  // the end of source
  }
  return static_cast<long long>(copied);
}

bool File::Write(std::string_view bytes) {
  if (handle_ == kNoHandle || failed_) return false;
  if (pending_.size() + bytes.size() <= kGatherSize) {
    pending_.append(bytes);
    return true;
  }
  if (!Flush()) return false;
  if (bytes.size() <= kGatherSize) {
    pending_.append(bytes);
    return true;
  }
  int error = 0;
  if (Injected(FileOp::Write, path_, error) || !sys::Write(handle_, bytes.data(), bytes.size(), error)) return Fail(error);
  return true;
}

bool File::Flush() {
  if (handle_ == kNoHandle || failed_) return false;
  int error = 0;
  if (Injected(FileOp::Flush, path_, error)) return Fail(error);
  if (pending_.empty()) return true;
  if (Injected(FileOp::Write, path_, error) || !sys::Write(handle_, pending_.data(), pending_.size(), error))
    return Fail(error);
  pending_.clear();
  return true;
}

bool File::Sync() {
  if (!Flush()) return false;
  int error = 0;
  if (Injected(FileOp::Sync, path_, error) || !sys::Sync(handle_, error)) return Fail(error);
  return true;
}

bool File::Close() {
  if (handle_ == kNoHandle) return false;
  bool ok = Flush();
  int error = 0;
  bool closed = !Injected(FileOp::Close, path_, error);
  // The handle is given back to the system even when the close is made to
  // fail: a failing close leaves nothing open either.
  int systemError = 0;
  if (!sys::Close(handle_, systemError) && closed) {
    closed = false;
    error = systemError;
  }
  handle_ = kNoHandle;
  pending_.clear();
  if (!closed) Fail(error);
  return ok && closed && !failed_;
}

File OpenFile(const std::string& path, OpenMode mode) {
  int error = 0;
  if (Injected(FileOp::Open, path, error)) {
    Failed(error);
    return File();
  }
  // The copy of the path is made first: once the system has opened the
  // file, nothing may fail before File owns the handle.
  std::string kept = path;
  File::Handle handle = sys::Open(path, mode, error);
  if (handle == File::kNoHandle) Failed(error);
  return File(handle, std::move(kept));
}

bool ListDirectory(const std::string& directory, std::vector<DirEntry>& entries) {
  entries.clear();
  int error = 0;
  if (Injected(FileOp::List, directory, error) || !sys::List(directory, entries, error)) return Failed(error);
  // The system lists in an order of its own (the order of creation, a hash);
  // std::string compares its characters as unsigned bytes.
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return true;
}

bool MakeDirectory(const std::string& path) {
  int error = 0;
  if (Injected(FileOp::MakeDirectory, path, error) || !sys::MakeDirectory(path, error)) return Failed(error);
  return true;
}

bool RemoveFile(const std::string& path) {
  int error = 0;
  if (Injected(FileOp::Remove, path, error) || !sys::Remove(path, error)) return Failed(error);
  return true;
}

bool SyncDirectory(const std::string& directory) {
  int error = 0;
  if (Injected(FileOp::Sync, directory, error) || !sys::SyncDirectory(directory, error)) return Failed(error);
  return true;
}

bool IsReadOnly(const std::string& path, bool& readOnly) {
  readOnly = false;
  int error = 0;
  if (Injected(FileOp::Examine, path, error) || !sys::IsReadOnly(path, readOnly, error)) return Failed(error);
  return true;
}

bool FileSize(const std::string& path, std::uint64_t& size) {
  size = 0;
  int error = 0;
  if (Injected(FileOp::Examine, path, error) || !sys::Size(path, size, error)) return Failed(error);
  return true;
}

void FileLock::Release() {
  if (handle_ == File::kNoHandle) return;
  sys::Unlock(std::exchange(handle_, File::kNoHandle));
}

bool LockFile(const std::string& path, int waitMilliseconds, FileLock& lock, bool& timedOut) {
  lock.Release();
  timedOut = false;
  int error = 0;
  if (Injected(FileOp::Lock, path, error)) return Failed(error);
  File::Handle handle = sys::OpenLock(path, error);
  if (handle == File::kNoHandle) return Failed(error);
  // The wait is measured on the platform's clock, which a test can move.
  const std::uint32_t start = MonotonicMs();
  const std::uint32_t wait = waitMilliseconds > 0 ? static_cast<std::uint32_t>(waitMilliseconds) : 0;
  for (;;) {
    bool busy = false;
    if (sys::TryLock(handle, busy, error)) {
      lock.handle_ = handle;
      return true;
    }
    if (!busy) break;
    if (MonotonicMs() - start >= wait) {
      timedOut = true;
      break;
    }
    // Tried every millisecond: the lock is free only in the moments between
    // one holder's release and the next one's take, and a waiter that looked
    // less often would miss them behind a writer that saves again and again.
    SleepMs(1);
  }
  sys::Unlock(handle);
  return Failed(error);
}

bool IsNotRegularFile(int error) { return error == sys::kNotRegularFileError; }

std::string FileErrorText(int error) {
  if (error == sys::kNotRegularFileError) return "Not a regular file (a link, a FIFO, a device or a directory)";
  return sys::ErrorText(error);
}

bool RenameOver(const std::string& source, const std::string& target) {
  int error = 0;
  if (Injected(FileOp::Rename, target, error) || !sys::Rename(source, target, error)) return Failed(error);
  return true;
}

bool CopyAccessRights(const std::string& source, const std::string& target) {
  int error = 0;
  if (!sys::CopyAccessRights(source, target, error)) return Failed(error);
  return true;
}

bool CreateUniqueFile(const std::string& directory, const char* prefix, std::string& path) {
  int error = 0;
  if (Injected(FileOp::Open, directory, error) || !sys::CreateUnique(directory, prefix, path, error)) return Failed(error);
  return true;
}

PathKind KindOf(const std::string& path) {
  std::string plain = path;
  while (plain.size() > 1 && plain.back() == kPathSeparator) plain.pop_back();
  int error = 0;
  bool isDirectory = false;
  if (sys::Examine(plain, isDirectory, error)) return isDirectory ? PathKind::Directory : PathKind::Other;
  Failed(error);
  return IsNotFound(error) ? PathKind::Missing : PathKind::Unknown;
}

}  // namespace platform
