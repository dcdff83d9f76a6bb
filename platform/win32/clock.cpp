#include "platform/clock.h"

#include <windows.h>

#include <ctime>

namespace platform {

void SleepMs(unsigned milliseconds) { Sleep(milliseconds); }

LocalTime CurrentLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond};
}

const char* CurrentTimeText() {
  // msvcrt's ctime keeps its text in a per-thread buffer; a copy keeps ours.
  static char text[32];
  std::time_t now = std::time(nullptr);
  const char* made = std::ctime(&now);
  lstrcpynA(text, made != nullptr ? made : "", sizeof text);
  return text;
}

LocalDateTime CurrentLocalDateTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  TIME_ZONE_INFORMATION zone{};
  DWORD kind = GetTimeZoneInformation(&zone);
  LONG bias = zone.Bias;  // minutes to add to the local time to get UTC
  if (kind == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
  else if (kind == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
  return {now.wYear, now.wMonth, now.wDay, now.wDayOfWeek, now.wHour, now.wMinute, now.wSecond,
          static_cast<int>(-bias)};
}

// GetTickCount64 is newer than the systems the module was made for; the
// 32-bit count serves, since only differences are taken.
std::uint32_t MonotonicMs() { return GetTickCount(); }

}  // namespace platform
