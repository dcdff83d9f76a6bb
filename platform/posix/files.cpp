/*
 * Wraps the POSIX directory and file calls. A failure reported to the caller first copies errno
 * into a per-thread variable, which LastFileError returns. Success does not clear it, so its value
 * means something only right after a failure on the same thread.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

const char kPathSeparator = '/';

namespace {
thread_local int lastError = 0;

bool Fail() {
  lastError = errno;
  return false;
}
}  // namespace

int LastFileError() { return lastError; }

bool ListDirectory(const std::string& directory, std::vector<DirEntry>& entries) {
  entries.clear();
  // Closed also when an entry cannot be stored (out of memory).
  std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
  DIR* dir = listing.get();
  if (dir == nullptr) return Fail();
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isDirectory = entry->d_type == DT_DIR;
    // Some file systems give no type, and a symbolic link's type is that of the link itself. stat
    // follows the link, so a link to a directory counts as one; a dangling link fails stat and is
    // listed as a non-directory.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st {};
      std::string full = directory + "/" + name;
      isDirectory = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::move(name), isDirectory});
  }
  return true;
}

bool MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  return Fail();
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) lastError = errno;
  return file;
}

bool RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) == 0) return true;
  return Fail();
}

bool RenameOver(const std::string& source, const std::string& target) {
  if (rename(source.c_str(), target.c_str()) == 0) return true;
  return Fail();
}

bool CreateUniqueFile(const std::string& directory, const char* prefix, std::string& path) {
  std::string pattern = directory;
  // An empty directory gets no slash, which would otherwise turn a relative name into one under
  // the root.
  if (!pattern.empty() && pattern.back() != '/') pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  // mkstemp makes the name and the file in one step, mode 0600.
  int fd = mkstemp(pattern.data());
  if (fd < 0) return Fail();
  close(fd);
  // mkstemp has replaced the X's in place, so pattern now names the new file. On failure path
  // keeps its old value.
  path = pattern;
  return true;
}

}  // namespace platform
