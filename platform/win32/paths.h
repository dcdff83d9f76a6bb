// The choices behind StateDirectory, open to tests.
#pragma once
#include <string>

namespace platform::win32 {

// Whether the user can create a file in directory.
bool DirectoryWritable(const std::string& directory);
// The folder under the user's local application data for the log and the
// scratch files, or "" when the system names none (LOCALAPPDATA unset).
std::string LocalAppDataDirectory();
// preferred when it is writable, else fallback (preferred when there is none).
std::string ChooseStateDirectory(const std::string& preferred, const std::string& fallback);

}  // namespace platform::win32
