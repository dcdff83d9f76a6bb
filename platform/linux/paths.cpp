// Where the stand-ins for the Windows directory and drive C live.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/files.h"

namespace platform {

namespace {

std::string BaseDirectory(const char* xdgVariable, const char* fallbackUnderHome) {
  const char* xdg = std::getenv(xdgVariable);
  // The base directory specification ignores relative values.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/vantrel";
  const char* home = std::getenv("HOME");
  std::string base = (home != nullptr && home[0] != '\0') ? home : ".";
  return base + "/" + fallbackUnderHome + "/vantrel";
}

}  // namespace

std::string ConfigDirectory() { return BaseDirectory("XDG_CONFIG_HOME", ".config"); }
std::string StateDirectory() { return BaseDirectory("XDG_STATE_HOME", ".local/state"); }

bool MakeDirectories(const std::string& directory) {
  if (directory.empty()) return false;
  struct stat st {};
  if (stat(directory.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string::size_type slash = directory.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirectories(directory.substr(0, slash)))
    return false;
  // Owner-only: these hold the user's settings, log and scratch files.
  if (mkdir(directory.c_str(), 0700) == 0) return true;
  return errno == EEXIST && stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
