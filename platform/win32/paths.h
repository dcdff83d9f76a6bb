// The choices behind StateDirectory, open to tests.
#pragma once
#include <string>

namespace platform::win32 {

// Whether the user can create a file in directory.
bool DirectoryWritable(const std::string& directory);
// preferred when it is writable, else fallback (preferred when there is none).
std::string ChooseStateDirectory(const std::string& preferred, const std::string& fallback);

}  // namespace platform::win32
