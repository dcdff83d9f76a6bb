/*
 * Sleeps, and reads the system's wall and monotonic clocks afresh at each call.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

void SleepMs(unsigned milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal ends nanosleep early with the unslept rest in wait, so the loop sleeps only that.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

LocalTime CurrentLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

// The next call overwrites the text, which ends in ctime's newline.
const char* CurrentTimeText() {
  static char text[32];
  std::time_t now = std::time(nullptr);
  if (ctime_r(&now, text) == nullptr) text[0] = '\0';
  return text;
}

LocalDateTime CurrentLocalDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is in seconds east of UTC: 7200 gives 120 minutes.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday, local.tm_hour, local.tm_min,
          local.tm_sec, static_cast<int>(local.tm_gmtoff / 60)};
}

// Wraps about every 49.7 days (2^32 ms), so compare readings by unsigned subtraction.
std::uint32_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u);
}

}  // namespace platform
