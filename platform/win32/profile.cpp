// The profile store on the system's private-profile functions. A bare file
// name is looked for in the Windows directory, as the system itself does; the
// directory is named in full so that VANTREL_WINDOWS_DIR can move it.
#include "platform/profile.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/files.h"

namespace platform {

namespace {

std::string ProfilePath(const char* file) {
  if (std::strpbrk(file, "\\/:") != nullptr) return file;
  return ConfigDirectory() + "\\" + file;
}

DWORD Capacity(std::size_t capacity) {
  return capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(capacity);
}

}  // namespace

std::size_t ProfileReadText(const char* section, const char* key, const char* defaultText,
                            char* out, std::size_t capacity, const char* file) {
  if (out == nullptr || capacity == 0) return 0;
  return GetPrivateProfileStringA(section, key, defaultText != nullptr ? defaultText : "", out,
                                  Capacity(capacity), ProfilePath(file).c_str());
}

int ProfileReadInt(const char* section, const char* key, int defaultValue, const char* file) {
  return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, ProfilePath(file).c_str()));
}

bool ProfileWriteText(const char* section, const char* key, const char* value, const char* file) {
  // The Windows directory is always there; a directory that stands in for it
  // may not be yet.
  std::string path = ProfilePath(file);
  std::string::size_type cut = path.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) MakeDirectories(path.substr(0, cut));
  return WritePrivateProfileStringA(section, key, value, path.c_str()) != 0;
}

}  // namespace platform
