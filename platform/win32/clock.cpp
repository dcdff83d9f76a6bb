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

}  // namespace platform
