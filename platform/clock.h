// Time: the fixed pauses, the local time of log lines, the start banner, the
// date of a mail, and the clock that measures waits.
#pragma once
#include <cstdint>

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

// The local date and time, and how far the local time is ahead of UTC.
struct LocalDateTime {
  int year;
  int month;    // 1 to 12
  int day;      // 1 to 31
  int weekday;  // 0 Sunday to 6 Saturday
  int hour;
  int minute;
  int second;
  int utcOffsetMinutes;  // east of Greenwich positive
};
LocalDateTime CurrentLocalDateTime();

// Milliseconds of a clock that only runs forward (not the time of day, which
// a user or a time service may set back). It starts anywhere and wraps after
// 49.7 days: only the difference of two readings, taken in 32 bits, means
// anything.
std::uint32_t MonotonicMs();

}  // namespace platform
