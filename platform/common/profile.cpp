// The profile calls of one key, the same on every platform: each is a
// reading or a write of many keys (linux/profile.cpp, win32/profile.cpp)
// made for the one.
#include "platform/profile.h"

namespace platform {

std::size_t ProfileReadText(const char* section, const char* key, const char* defaultText,
                            char* out, std::size_t capacity, const char* file) {
  return ProfileReading(file).ReadText(section, key, defaultText, out, capacity);
}

int ProfileReadInt(const char* section, const char* key, int defaultValue, const char* file) {
  return ProfileReading(file).ReadInt(section, key, defaultValue);
}

bool ProfileWriteText(const char* section, const char* key, const char* value, const char* file) {
  const ProfileValue one[] = {{key, value}};
  return ProfileWriteTexts(section, one, file);
}

}  // namespace platform
