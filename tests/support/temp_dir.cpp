/*
 * Makes the test's directory under the system's temporary one and points the XDG variables into
 * it, and counts open descriptors through /proc.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vcddb::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vcddb-test-XXXXXX").string();
  // mkdtemp replaces the six X in place, so it needs the string's own writable buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  setenv("XDG_CONFIG_HOME", (path_ + "/config").c_str(), 1);
  setenv("XDG_STATE_HOME", (path_ + "/state").c_str(), 1);
}

int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count - 3;  // ".", ".." and the listing's own descriptor
}

}  // namespace vcddb::test
