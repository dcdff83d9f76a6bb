// Profile file store: the private-profile calls the driver makes on CDPLAYER.INI.
#pragma once
#include <cstddef>
#include <span>
#include <string>

namespace platform {

// A bare file name (no separator) lives in the configuration directory
// ($XDG_CONFIG_HOME/vantrel, default ~/.config/vantrel); a path is used as given.
//
// Sections and keys match without regard to case. Reading a missing file,
// section or key gives the default; a present key with an empty value gives
// empty text. At most capacity - 1 characters are copied, always terminated.
// Returns the number of characters copied.
std::size_t ProfileReadText(const char* section, const char* key, const char* defaultText,
                            char* out, std::size_t capacity, const char* file);

// The key's value read as a decimal number (optional sign, then digits; a
// value without digits gives 0), or the default when the key is missing or
// its value is empty.
int ProfileReadInt(const char* section, const char* key, int defaultValue, const char* file);

// The same two reads, of many keys from one reading of the file: it is read
// when the object is made, and each value comes from that reading. (On
// Windows the system keeps the file itself, and each read is its own call.)
class ProfileReading {
 public:
  explicit ProfileReading(const char* file);
  std::size_t ReadText(const char* section, const char* key, const char* defaultText, char* out,
                       std::size_t capacity) const;
  int ReadInt(const char* section, const char* key, int defaultValue) const;

 private:
  std::string file_;
  std::string content_;  // the file as read, where the platform reads it itself
};

// Creates the file, the section or the key as needed, or replaces the key's
// value. Every other line of the file stays exactly as it was. Returns false
// when the file could not be written (the old file is then unchanged).
bool ProfileWriteText(const char* section, const char* key, const char* value, const char* file);

struct ProfileValue {
  const char* key;
  const char* value;
};

// ProfileWriteText for each of values in turn, in one replacement of the
// file: a crash or a failure leaves it with all of them or none. (On Windows
// the system writes the file, one key at a time.) On failure, why (when
// given) holds the system's words for the first call that failed.
bool ProfileWriteTexts(const char* section, std::span<const ProfileValue> values, const char* file,
                       std::string* why = nullptr);

}  // namespace platform
