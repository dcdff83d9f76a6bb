/*
 * Gives tests a clock they steer: the monotonic reading is a base, real or frozen, plus a lead.
 * Tests can push the lead on at any moment, sleeps and timed-out socket waits only while the clock
 * is frozen. The time of day is read from the shared double.
 */
#include "platform/testing/doubles.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/testing/seams.h"

namespace platform {
namespace testing {

namespace {

std::atomic<std::uint32_t> monotonicLead{0};
std::atomic<bool> frozen{false};
std::atomic<std::uint32_t> frozenAt{0};
std::mutex idleWaitsLock;

std::uint32_t RealMs() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void OnSocketWait(int timeoutMs, bool ranOut) {
  if (!ranOut || timeoutMs <= 0) return;
  std::function<void()> after;
  {
    std::lock_guard<std::mutex> hold(idleWaitsLock);
    Clock().idleWaits.push_back(timeoutMs);
    after = Clock().afterIdleWait;
  }
  // Unfrozen, the real clock has already counted this wait; adding it would count it twice.
  if (frozen) monotonicLead += static_cast<std::uint32_t>(timeoutMs);
  // Run with the lock released, so that it can call ResetClock, which takes the same lock.
  if (after) after();
}

}  // namespace

ClockDouble& Clock() {
  static ClockDouble clock;
  // Installed once, by the first call; ResetClock leaves it in place.
  static const bool hooked = (SetSocketWaitHook(OnSocketWait), true);
  (void)hooked;
  return clock;
}

void ResetClock() {
  {
    std::lock_guard<std::mutex> hold(idleWaitsLock);
    Clock() = ClockDouble{};
  }
  frozen = false;
  monotonicLead = 0;
}

void AdvanceMonotonic(std::uint32_t ms) { monotonicLead += ms; }

void FreezeMonotonic() {
  // The base goes in before the flag, so a thread that sees the flag finds the base ready.
  frozenAt = RealMs();
  frozen = true;
}

}  // namespace testing

void SleepMs(unsigned milliseconds) {
  testing::Clock().sleptMs += milliseconds;
  if (testing::frozen) testing::monotonicLead += milliseconds;
}
LocalTime CurrentLocalTime() { return testing::Clock().now; }
const char* CurrentTimeText() { return testing::Clock().timeText.c_str(); }
LocalDateTime CurrentLocalDateTime() { return testing::Clock().date; }
std::uint32_t MonotonicMs() {
  // Base 10000 and lead 500 give 10500; the unsigned sum wraps past 2^32 - 1.
  return (testing::frozen ? testing::frozenAt.load() : testing::RealMs()) + testing::monotonicLead;
}

}  // namespace platform
