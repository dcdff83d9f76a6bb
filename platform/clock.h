// Time: the fixed pauses, the local time of log lines, the start banner.
#pragma once

namespace platform {

struct LocalTime {
  int hour;
  int minute;
  int second;
};

void SleepMs(unsigned milliseconds);
LocalTime CurrentLocalTime();

// The C library's ctime text of the current local time, newline included,
// e.g. "Wed Jun 30 21:49:08 1993\n".
const char* CurrentTimeText();

}  // namespace platform
