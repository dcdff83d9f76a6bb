// The diagnostic log, V_CDDB.LOG, on while LOGFILE is non-zero.
#pragma once
#include <string>

namespace vcddb {

inline constexpr const char* kLogFileName = "V_CDDB.LOG";
inline constexpr int kLogMessageSize = 1024;  // 1023 characters and the NUL

// Appends "HHMMSS: message\n" to the log, opening and closing it for the one
// line. A message longer than 1023 characters is cut there. Returns 0, or -1
// when closing the file reported an error.
int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Where the log lives: the state directory, created on first use.
std::string LogFilePath();

}  // namespace vcddb
