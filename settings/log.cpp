#include "settings/log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/common/no_destructor.h"
#include "platform/files.h"
#include "settings/settings.h"

namespace vcddb {

namespace {

// The log that the sessions keep open. The file is held only while they
// last, and destroyed (not merely closed) when they end: this storage is
// never destroyed, and what a closed File still held would outlive the
// module's unloading.
struct OpenLog {
  int sessions = 0;
  std::optional<platform::File> file;  // tried: it may not have opened
  std::string path;                    // the file's, while a session holds it
  // How large the log was when last looked at, and what this process has
  // written since: when the two reach the bound, the file is looked at again.
  std::uint64_t size = 0;
};

OpenLog& Open() {
  static platform::NoDestructor<OpenLog> log;
  return log.get();
}

std::string_view Stamp(char (&stamp)[16]) {
  platform::LocalTime now = platform::CurrentLocalTime();
  const int n = std::snprintf(stamp, sizeof stamp, "%02d%02d%02d: ", now.hour, now.minute, now.second);
  return std::string_view(stamp, n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), sizeof stamp - 1) : 0);
}

// A line as it goes to the file, its message in two parts: a line feed of the
// message (the banner's time text ends in one) is a line end of the
// platform's, as a text-mode stream writes it.
void AppendLine(std::string& out, std::string_view stamp, std::string_view message, std::string_view more = {}) {
  const std::string_view lineEnd = platform::kLineEnd;
  if (lineEnd == "\n" || (message.find('\n') == std::string_view::npos && more.find('\n') == std::string_view::npos)) {
    out.append(stamp).append(message).append(more).append(lineEnd);
    return;
  }
  out += stamp;
  for (std::string_view part : {message, more}) {
    for (char c : part) {
      if (c == '\n') out += lineEnd;
      else out += c;
    }
  }
  out += lineEnd;
}

std::string OldLogPath(const std::string& path) {
  return path.substr(0, path.size() - std::string_view(kLogFileName).size()) + kOldLogFileName;
}

// The size of the log at path as the system has it; 0 when it is not there.
std::uint64_t SizeOf(const std::string& path) {
  std::uint64_t size = 0;
  return platform::FileSize(path, size) ? size : 0;
}

// Before more lines go to the log at path: once it has reached the bound, it
// becomes the old log, and the lines begin a new one. False when the file
// that a session holds is to be opened anew (it was renamed, here or by
// another process, which is why the log is looked at again before it is
// renamed).
bool StaysOpen(OpenLog& log, const std::string& path) {
  if (log.size < kLogBound) return true;
  if (SizeOf(path) >= kLogBound) {
    // Closed first: on Windows a file is renamed only when every handle on
    // it lets it be, and this one need not stay.
    log.file.reset();
    platform::RenameOver(path, OldLogPath(path));
  }
  log.size = SizeOf(path);
  return false;
}

// Hands whole lines to the log in one write.
int WriteLines(std::string_view lines) {
  OpenLog& log = Open();
  if (log.sessions == 0) {
    const std::string path = LogFilePath();
    log.size = SizeOf(path);
    StaysOpen(log, path);
    platform::File file = platform::OpenFile(path, platform::OpenMode::Append);
    if (!file.is_open()) return 0;
    // Gathered and handed over by the close, in one write.
    file.Write(lines);
    return file.Close() ? 0 : -1;
  }
  if (log.file && !StaysOpen(log, log.path)) log.file.reset();
  // A log that cannot be opened is not tried again for every line.
  if (!log.file) {
    if (log.path.empty()) log.path = LogFilePath();
    log.size = SizeOf(log.path);
    StaysOpen(log, log.path);
    log.file.emplace(platform::OpenFile(log.path, platform::OpenMode::Append));
  }
  if (!log.file->is_open()) return 0;
  if (log.file->Write(lines) && log.file->Flush()) {
    log.size += lines.size();
    return 0;
  }
  // Lines that failed: the next ones try a file opened anew.
  log.file.reset();
  return -1;
}

}  // namespace

std::string LogFilePath() {
  std::string directory = platform::StateDirectory();
  platform::MakeDirectories(directory);
  return directory + platform::kPathSeparator + kLogFileName;
}

LogSession::LogSession() { ++Open().sessions; }

LogSession::~LogSession() {
  OpenLog& log = Open();
  if (--log.sessions > 0) return;
  if (log.file) log.file->Close();
  log.file.reset();
  std::string().swap(log.path);
}

int WriteLog(const char* format, ...) {
  if (DriverSettings.LOGFILE == 0) return 0;
  char buffer[16];
  const std::string_view stamp = Stamp(buffer);
  va_list args;
  va_start(args, format);
  char message[kLogMessageSize];
  // vsnprintf cuts a longer message at 1023 characters and always terminates.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::string line;
  AppendLine(line, stamp, message);
  return WriteLines(line);
}

LogLines::LogLines(std::size_t expected) : stamp_(Stamp(buffer_)) { lines_.reserve(expected); }

void LogLines::Add(std::string_view message, std::string_view more) {
  // Cut as WriteLog's buffer cuts it.
  constexpr std::size_t kMost = kLogMessageSize - 1;
  message = message.substr(0, kMost);
  AppendLine(lines_, stamp_, message, more.substr(0, kMost - message.size()));
}

int LogLines::Write() {
  if (lines_.empty() || DriverSettings.LOGFILE == 0) {
    lines_.clear();
    return 0;
  }
  const int result = WriteLines(lines_);
  lines_.clear();
  stamp_ = Stamp(buffer_);
  return result;
}

}  // namespace vcddb
