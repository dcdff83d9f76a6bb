#include "platform/testing/doubles.h"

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

}  // namespace platform
