/*
 * Time of day comes from one shared ClockDouble, and sleeping only adds to its total without
 * waiting. Monotonic time is the real steady clock plus an atomic lead, which other threads may
 * raise.
 */
#include "platform/testing/doubles.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace testing {

namespace {
std::atomic<std::uint32_t> monotonicLead{0};
}  // namespace

ClockDouble& Clock() {
  static ClockDouble clock;
  return clock;
}

void ResetClock() {
  Clock() = ClockDouble{};
  monotonicLead = 0;
}

void AdvanceMonotonic(std::uint32_t ms) { monotonicLead += ms; }

}  // namespace testing

void SleepMs(unsigned milliseconds) { testing::Clock().sleptMs += milliseconds; }
LocalTime CurrentLocalTime() { return testing::Clock().now; }
const char* CurrentTimeText() { return testing::Clock().timeText.c_str(); }
LocalDateTime CurrentLocalDateTime() { return testing::Clock().date; }
std::uint32_t MonotonicMs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  // The cast keeps the low 32 bits and the sum wraps, so compare readings by unsigned difference,
  // not by size.
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) +
         testing::monotonicLead;
}

}  // namespace platform
