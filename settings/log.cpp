#include "settings/log.h"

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
};

OpenLog& Open() {
  static platform::NoDestructor<OpenLog> log;
  return log.get();
}

// The line as it goes to the file.
std::string FormatLine(const char* format, va_list args) {
  platform::LocalTime now = platform::CurrentLocalTime();
  char message[kLogMessageSize];
  // vsnprintf cuts a longer message at 1023 characters and always terminates.
  std::vsnprintf(message, sizeof message, format, args);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d: ", now.hour, now.minute, now.second);
  // A line feed of the message (the banner's time text ends in one) is a line
  // end of the platform's, as a text-mode stream writes it.
  std::string line = stamp;
  for (const char* p = message; *p != '\0'; ++p) {
    if (*p == '\n') line += platform::kLineEnd;
    else line += *p;
  }
  line += platform::kLineEnd;
  return line;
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
}

int WriteLog(const char* format, ...) {
  if (DriverSettings.LOGFILE == 0) return 0;
  va_list args;
  va_start(args, format);
  const std::string line = FormatLine(format, args);
  va_end(args);
  OpenLog& log = Open();
  if (log.sessions == 0) {
    platform::File file = platform::OpenFile(LogFilePath(), platform::OpenMode::Append);
    if (!file.is_open()) return 0;
    // Gathered and handed over by the close, in one write.
    file.Write(line);
    return file.Close() ? 0 : -1;
  }
  // A log that cannot be opened is not tried again for every line.
  if (!log.file) log.file.emplace(platform::OpenFile(LogFilePath(), platform::OpenMode::Append));
  if (!log.file->is_open()) return 0;
  if (log.file->Write(line) && log.file->Flush()) return 0;
  // A line that failed: the next one tries a file opened anew.
  log.file.reset();
  return -1;
}

}  // namespace vcddb
