// Where CDPLAYER.INI, the log and the temporary files live on Windows: the
// profile in the Windows directory, the log and scratch files on drive C, as
// the player's own programs keep them, or in the user's local application
// data folder when drive C's root is not writable for the user.
//
// VANTREL_WINDOWS_DIR and VANTREL_STATE_DIR, when set, take the place of the
// two, so that tests (and a user who wants them elsewhere) can move them.
//
// Both are asked for while DllMain runs (the banner of the log), under the
// loader lock: only kernel32 is called here. The local application data
// folder is therefore taken from the LOCALAPPDATA variable the system sets
// for every session since Windows Vista, not from shell32, which may load
// other DLLs and start threads. Without the variable (an older system, a
// stripped environment) the log stays on drive C, as when the folder cannot
// be found at all.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/win32/paths.h"

namespace platform {

namespace {

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

namespace win32 {

std::string LocalAppDataDirectory() {
  std::string folder = FromEnvironment("LOCALAPPDATA");
  return folder.empty() ? "" : folder + "\\Vantrel";
}

bool DirectoryWritable(const std::string& directory) {
  // A file that exists only for the test: made new, deleted on close.
  std::string probe = directory;
  if (!probe.empty() && !IsSeparator(probe.back())) probe += '\\';
  probe += "V_CDDB.W~" + std::to_string(GetCurrentProcessId());
  HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

std::string ChooseStateDirectory(const std::string& preferred, const std::string& fallback) {
  if (DirectoryWritable(preferred)) return preferred;
  return fallback.empty() ? preferred : fallback;
}

}  // namespace win32

std::string ConfigDirectory() {
  std::string configured = FromEnvironment("VANTREL_WINDOWS_DIR");
  if (!configured.empty()) return configured;
  char windows[MAX_PATH] = {};
  UINT length = GetWindowsDirectoryA(windows, sizeof windows);
  return length > 0 && length < sizeof windows ? std::string(windows, length) : "C:\\WINDOWS";
}

std::string StateDirectory() {
  std::string configured = FromEnvironment("VANTREL_STATE_DIR");
  if (!configured.empty()) return configured;
  // Asked once: the answer holds for the life of the process, and the probe
  // costs a file creation.
  static const std::string chosen = win32::ChooseStateDirectory("C:", win32::LocalAppDataDirectory());
  return chosen;
}

bool MakeDirectories(const std::string& directory) {
  if (directory.empty()) return false;
  DWORD attributes = GetFileAttributesA(directory.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::string::size_type cut = directory.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) {
    std::string parent = directory.substr(0, cut);
    // "C:" and "\\server\share" are roots: they exist or they do not.
    bool root = (parent.size() == 2 && parent[1] == ':') || parent.find_first_not_of("\\/") == std::string::npos;
    if (!root && !MakeDirectories(parent)) return false;
  }
  if (CreateDirectoryA(directory.c_str(), nullptr)) return true;
  attributes = GetFileAttributesA(directory.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace platform
