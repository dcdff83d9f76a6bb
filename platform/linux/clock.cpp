#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

void SleepMs(unsigned milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

LocalTime CurrentLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

const char* CurrentTimeText() {
  static char text[32];
  std::time_t now = std::time(nullptr);
  if (ctime_r(&now, text) == nullptr) text[0] = '\0';
  return text;
}

}  // namespace platform
