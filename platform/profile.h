// Profile file store: the private-profile calls the driver makes on CDPLAYER.INI.
#pragma once
#include <cstddef>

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

// Creates the file, the section or the key as needed, or replaces the key's
// value. Every other line of the file stays exactly as it was. Returns false
// when the file could not be written (the old file is then unchanged).
bool ProfileWriteText(const char* section, const char* key, const char* value, const char* file);

}  // namespace platform
