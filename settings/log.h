// The diagnostic log, V_CDDB.LOG, on while LOGFILE is non-zero.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vcddb {

inline constexpr const char* kLogFileName = "V_CDDB.LOG";
// Where the log goes once it has grown past kLogBound, replacing what was
// there: the log and its predecessor hold at most twice the bound together.
inline constexpr const char* kOldLogFileName = "V_CDDB.OLD";
inline constexpr std::uint64_t kLogBound = 16u << 20;
inline constexpr int kLogMessageSize = 1024;  // 1023 characters and the NUL

// Appends "HHMMSS: message\n" to the log. Each line goes to the system in one
// write to the end of the file, at once: a crash loses no line written
// before it, and the lines of processes that log at the same time do not
// tear one another. Outside a LogSession the log is opened and closed for the
// line. A message longer than 1023 characters is cut there. Returns 0, or -1
// when the line could not be written (or closing the file reported an error).
//
// A log that has reached kLogBound is renamed to kOldLogFileName before the
// line, and the line begins a new one.
int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Many lines at once, as WriteLog writes them one by one: for a reading that
// logs the entries it passes over by the thousand. Each line is added with
// Add (the message in two parts, its first 1023 characters taken, without
// the formatting of WriteLog); Write hands all of them to the system in one
// write, as WriteLog does one line, and begins the next batch. The lines all
// bear the time at which the batch began.
class LogLines {
 public:
  // expected: about how many bytes the lines will take.
  explicit LogLines(std::size_t expected = 0);
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;
  void Add(std::string_view message, std::string_view more = {});
  bool empty() const { return lines_.empty(); }
  // Returns 0, or -1 when the lines could not be written. Does nothing while
  // the log is off.
  int Write();

 private:
  char buffer_[16];
  std::string_view stamp_;  // in buffer_
  std::string lines_;
};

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
