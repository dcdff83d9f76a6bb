#include "settings/log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "settings/settings.h"

namespace vcddb {

std::string LogFilePath() {
  std::string directory = platform::StateDirectory();
  platform::MakeDirectories(directory);
  return directory + platform::kPathSeparator + kLogFileName;
}

int WriteLog(const char* format, ...) {
  if (DriverSettings.LOGFILE == 0) return 0;
  platform::LocalTime now = platform::CurrentLocalTime();
  char message[kLogMessageSize];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a longer message at 1023 characters and always terminates.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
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
  platform::File log = platform::OpenFile(LogFilePath(), platform::OpenMode::Append);
  if (!log.is_open()) return 0;
  log.Write(line);
  return log.Close() ? 0 : -1;
}

}  // namespace vcddb
