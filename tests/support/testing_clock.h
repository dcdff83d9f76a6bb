// A scripted peer that acts at a point of the testing clock rather than of
// real time: once the driver has been kept waiting so long on the clock
// (frozen: platform/testing/doubles.h), however fast or loaded the machine.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "platform/clock.h"

namespace vcddb::test {

// Waits until the testing clock has moved ms on from the call: the driver's
// waits that run out move it. true when it has; false as soon as
// interrupted() says the driver did something else (spoke, or went away),
// or after patienceMs of real time, when the driver has stopped waiting.
inline bool WaitForTestingClock(std::uint32_t ms, const std::function<bool()>& interrupted,
                                int patienceMs = 10000) {
  const std::uint32_t from = platform::MonotonicMs();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  while (platform::MonotonicMs() - from < ms) {
    if (interrupted() || std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vcddb::test
