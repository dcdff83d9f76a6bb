// Test doubles of the platform services that a unit test must see into or
// steer: the UI (boxes, tray, windows, screen) and the clock.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ui.h"

namespace platform::testing {

struct BoxCall {
  WindowHandle owner;
  std::string text;
  std::string caption;
  unsigned type;
};

struct NotifyCall {
  std::uint32_t message;
  NotifyIconData data;
};

struct UiDouble {
  std::vector<BoxCall> boxes;
  std::deque<int> answers;  // the next boxes' answers; the default when empty
  std::vector<NotifyCall> notifications;
  std::vector<int> liveIcons;  // ids of icons loaded and not yet freed
  int screenWidth = 1024;
  int screenHeight = 768;
  std::vector<std::string> windowKeys;  // "class|title" of registered windows
  std::vector<Rect> windowRects;
  std::vector<Rect> moves;  // every MoveWindowTo, as the new rectangle
};

UiDouble& Ui();
void ResetUi();

struct ClockDouble {
  LocalTime now{0, 0, 0};
  std::string timeText = "Tue Dec 22 03:21:53 2026\n";
  unsigned sleptMs = 0;
};

ClockDouble& Clock();
void ResetClock();

}  // namespace platform::testing
