// The profile store on the system's private-profile functions. A bare file
// name is looked for in the Windows directory, as the system itself does; the
// directory is named in full so that VANTREL_WINDOWS_DIR can move it.
#include "platform/profile.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/win32/system_error_text.h"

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

// The system keeps the file in memory and reads it afresh when it changes:
// a reading is the system's own calls.
ProfileReading::ProfileReading(const char* file) : file_(ProfilePath(file)) {}

std::size_t ProfileReading::ReadText(const char* section, const char* key, const char* defaultText, char* out,
                                     std::size_t capacity) const {
  if (out == nullptr || capacity == 0) return 0;
  return GetPrivateProfileStringA(section, key, defaultText != nullptr ? defaultText : "", out, Capacity(capacity),
                                  file_.c_str());
}

int ProfileReading::ReadInt(const char* section, const char* key, int defaultValue) const {
  return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, file_.c_str()));
}

// The system writes the profile, and only one key at a time keeps every
// other line of the section (a section written whole would lose its
// comments and the keys it does not name).
bool ProfileWriteTexts(const char* section, std::span<const ProfileValue> values, const char* file,
                       std::string* why) {
  // The Windows directory is always there; a directory that stands in for it
  // may not be yet.
  std::string path = ProfilePath(file);
  std::string::size_type cut = path.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) MakeDirectories(path.substr(0, cut));
  bool ok = true;
  for (const ProfileValue& v : values) {
    if (WritePrivateProfileStringA(section, v.key, v.value, path.c_str()) != 0) continue;
    // The first failure is the one told.
    if (ok && why != nullptr) *why = win32::SystemErrorText(static_cast<int>(GetLastError()));
    ok = false;
  }
  return ok;
}

}  // namespace platform
