// The diagnostic log, V_CDDB.LOG, on while LOGFILE is non-zero.
#pragma once
#include <string>

namespace vcddb {

inline constexpr const char* kLogFileName = "V_CDDB.LOG";
inline constexpr int kLogMessageSize = 1024;  // 1023 characters and the NUL

// Appends "HHMMSS: message\n" to the log. Each line goes to the system in one
// write to the end of the file, at once: a crash loses no line written
// before it, and the lines of processes that log at the same time do not
// tear one another. Outside a LogSession the log is opened and closed for the
// line. A message longer than 1023 characters is cut there. Returns 0, or -1
// when the line could not be written (or closing the file reported an error).
int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While one lives, the log is opened at its first line and stays open until
// the last session ends: a lookup that passes over thousands of entries, two
// lines each, checks the log's directory and opens the file once. Sessions
// may nest; the outermost one closes the file.
class LogSession {
 public:
  LogSession();
  ~LogSession();
  LogSession(const LogSession&) = delete;
  LogSession& operator=(const LogSession&) = delete;
};

// Where the log lives: the state directory, created on first use.
std::string LogFilePath();

}  // namespace vcddb
