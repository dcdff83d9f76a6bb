// The system's file calls on Linux: descriptors, retried across signals.
#include "platform/common/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

const char kPathSeparator = '/';
const char* const kLineEnd = "\n";

bool IsNameTaken(int error) { return error == EEXIST; }
bool IsNotFound(int error) { return error == ENOENT || error == ENOTDIR; }

namespace sys {

const int kDiskFullError = ENOSPC;

Handle Open(const std::string& path, OpenMode mode, int& error) {
  // O_NONBLOCK: an open of a FIFO waits for its other end, and a device's
  // for the device; neither may hold the host's thread.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case OpenMode::Replace: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    // O_EXCL with O_CREAT also refuses a symbolic link at the name.
    case OpenMode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
  }
  int fd = -1;
  do fd = open(path.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return File::kNoHandle;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    error = errno;
    close(fd);
    return File::kNoHandle;
  }
  if (!S_ISREG(st.st_mode)) {
    // Read, a FIFO would end at once or never, a device go on for ever.
    if (mode == OpenMode::Read) {
      error = kNotRegularFileError;
      close(fd);
      return File::kNoHandle;
    }
    // Written, what is there gets the bytes as it would without the flag.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  return fd;
}

long Read(Handle handle, char* data, std::size_t size, int& error) {
  for (;;) {
    ssize_t n = read(static_cast<int>(handle), data, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

bool Write(Handle handle, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    ssize_t n = write(static_cast<int>(handle), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool Sync(Handle handle, int& error) {
  if (fsync(static_cast<int>(handle)) == 0) return true;
  error = errno;
  return false;
}

bool Seek(Handle handle, std::uint64_t offset, int& error) {
  if (lseek(static_cast<int>(handle), static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
  error = errno;
  return false;
}

bool Truncate(Handle handle, std::uint64_t size, int& error) {
  const int fd = static_cast<int>(handle);
  int done = -1;
  do done = ftruncate(fd, static_cast<off_t>(size));
  while (done != 0 && errno == EINTR);
  if (done != 0 || lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0) {
    error = errno;
    return false;
  }
  return true;
}

namespace {

// The errors of a kernel copy that come from the file written.
bool WriteSideError(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS || error == EPIPE;
}

}  // namespace

long long Copy(Handle in, Handle out, std::uint64_t length, bool& targetFailed, int& error) {
  const int from = static_cast<int>(in);
  const int to = static_cast<int>(out);
  // copy_file_range copies between the files' pages in the kernel; where it
  // cannot (an older kernel, two file systems, a file system without it),
  // sendfile does the same through a pipe of its own, and where that cannot
  // either, read and write.
  enum class Way { Range, Send, Plain } way = Way::Range;
  std::unique_ptr<char[]> buffer;
  constexpr std::size_t kBuffer = 64 * 1024;
  std::uint64_t copied = 0;
  targetFailed = false;
  while (copied < length) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - copied, 1u << 30));
    ssize_t n = -1;
    if (way == Way::Range) {
      n = copy_file_range(from, nullptr, to, nullptr, want, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF)) {
        way = Way::Send;
        continue;
      }
    } else if (way == Way::Send) {
      n = sendfile(to, from, nullptr, want);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        way = Way::Plain;
        continue;
      }
    } else {
      if (!buffer) buffer.reset(new char[kBuffer]);
      n = read(from, buffer.get(), std::min(want, kBuffer));
      if (n > 0 && !Write(out, buffer.get(), static_cast<std::size_t>(n), error)) {
        targetFailed = true;
        return -1;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      targetFailed = way != Way::Plain && WriteSideError(error);
      return -1;
    }
    if (n == 0) break;  // the end of in
    copied += static_cast<std::uint64_t>(n);
  }
  return static_cast<long long>(copied);
}

bool Close(Handle handle, int& error) {
  // The descriptor is gone after close whatever it says; EINTR is not retried.
  if (close(static_cast<int>(handle)) == 0) return true;
  error = errno;
  return false;
}

bool Remove(const std::string& path, int& error) {
  if (unlink(path.c_str()) == 0) return true;
  error = errno;
  return false;
}

bool SyncDirectory(const std::string& path, int& error) {
  int fd = -1;
  do fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return false;
  }
  bool ok = fsync(fd) == 0;
  // A file system that cannot sync a directory (some network and FUSE ones
  // answer EINVAL) keeps its entries by its own means.
  if (!ok && (errno == EINVAL || errno == ENOTSUP)) ok = true;
  if (!ok) error = errno;
  close(fd);
  return ok;
}

bool IsReadOnly(const std::string& path, bool& readOnly, int& error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  // No write bit at all is read-only even for root, whom access() lets write
  // anything; otherwise access() judges for this process's own identity.
  readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (!readOnly && access(path.c_str(), W_OK) != 0) {
    if (errno != EACCES && errno != EROFS && errno != ETXTBSY) {
      error = errno;
      return false;
    }
    readOnly = true;
  }
  return true;
}

Handle OpenLock(const std::string& path, int& error) {
  // O_NOFOLLOW: a link at the name would have the lock made wherever it
  // points, anywhere the saving user may write.
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  int fd = -1;
  do fd = open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
  while (fd < 0 && errno == EINTR);
  // A lock file that exists and that this user may not write locks as well
  // when it is opened for reading. When there is none to open, it is the
  // making of it that was refused, and the first answer tells why.
  if (fd < 0 && errno == EACCES) {
    do fd = open(path.c_str(), O_RDONLY | kFlags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENOENT) errno = EACCES;
  }
  if (fd < 0) {
    error = errno == ELOOP || errno == EISDIR ? kNotRegularFileError : errno;
    return File::kNoHandle;
  }
  struct stat st {};
  const bool examined = fstat(fd, &st) == 0;
  if (!examined || !S_ISREG(st.st_mode)) {
    error = examined ? kNotRegularFileError : errno;
    close(fd);
    return File::kNoHandle;
  }
  return fd;
}

bool TryLock(Handle handle, bool& busy, int& error) {
  busy = false;
  // flock, not fcntl: its lock belongs to the open file, so two saves in one
  // process exclude each other too, and closing another descriptor of the
  // same file does not drop it.
  for (;;) {
    if (flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) break;
  }
  busy = errno == EWOULDBLOCK;
  error = errno;
  return false;
}

void Unlock(Handle handle) {
  // Closing the only descriptor of the open file lets go of its lock.
  close(static_cast<int>(handle));
}

bool Size(const std::string& path, std::uint64_t& size, int& error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool Rename(const std::string& source, const std::string& target, int& error) {
  if (rename(source.c_str(), target.c_str()) == 0) return true;
  error = errno;
  return false;
}

bool CopyAccessRights(const std::string& source, const std::string& target, int& error) {
  struct stat st {};
  if (stat(source.c_str(), &st) != 0 || chmod(target.c_str(), st.st_mode & 07777) != 0) {
    error = errno;
    return false;
  }
  return true;
}

bool MakeDirectory(const std::string& path, int& error) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  error = errno;
  return false;
}

bool List(const std::string& directory, std::vector<DirEntry>& entries, int& error) {
  // Closed also when an entry cannot be stored (out of memory).
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
  DIR* dir = listing.get();
  if (dir == nullptr) {
    error = errno;
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isDirectory = entry->d_type == DT_DIR;
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st {};
      std::string full = directory + "/" + name;
      isDirectory = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::move(name), isDirectory});
  }
  return true;
}

bool CreateUnique(const std::string& directory, const char* prefix, std::string& path, int& error) {
  std::string pattern = directory;
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  // mkstemp makes the name and the file in one step, mode 0600.
  int fd = mkstemp(pattern.data());
  if (fd < 0) {
    error = errno;
    return false;
  }
  close(fd);
  path.swap(pattern);
  return true;
}

bool Examine(const std::string& path, bool& isDirectory, int& error) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  isDirectory = S_ISDIR(st.st_mode);
  return true;
}

std::string ErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r, which returns its text (in buffer or a static one).
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace sys
}  // namespace platform
