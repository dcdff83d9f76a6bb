#include "platform/testing/doubles.h"

#include <chrono>

namespace platform {
namespace testing {

ClockDouble& Clock() {
  static ClockDouble clock;
  return clock;
}

void ResetClock() { Clock() = ClockDouble{}; }

}  // namespace testing

void SleepMs(unsigned milliseconds) { testing::Clock().sleptMs += milliseconds; }
LocalTime CurrentLocalTime() { return testing::Clock().now; }
const char* CurrentTimeText() { return testing::Clock().timeText.c_str(); }
LocalDateTime CurrentLocalDateTime() { return testing::Clock().date; }
std::uint32_t MonotonicMs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

}  // namespace platform
