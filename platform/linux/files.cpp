// The system's file calls on Linux: descriptors, retried across signals.
#include "platform/common/file_system.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

const char kPathSeparator = '/';
const char* const kLineEnd = "\n";

bool IsNameTaken(int error) { return error == EEXIST; }

namespace sys {

const int kDiskFullError = ENOSPC;

Handle Open(const std::string& path, OpenMode mode, int& error) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    case OpenMode::Replace: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    // O_EXCL with O_CREAT also refuses a symbolic link at the name.
    case OpenMode::CreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
  }
  for (;;) {
    int fd = open(path.c_str(), flags, 0666);
    if (fd >= 0) return fd;
    if (errno != EINTR) {
      error = errno;
      return File::kNoHandle;
    }
  }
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

}  // namespace sys
}  // namespace platform
