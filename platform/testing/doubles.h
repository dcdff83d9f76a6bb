// Test doubles of the platform services that a unit test must see into or
// steer: the UI (boxes, tray, windows, screen) and the clock.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ui.h"
#include "platform/host_ui.h"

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

// A dialog's controls as they stood at a moment: after its initialisation,
// or when it ended.
struct ControlSnapshot {
  int id;
  std::string text;
  int check;
  std::vector<std::string> items;
  int selection;  // from 0; -1 for none
};
struct DialogSnapshot {
  std::vector<ControlSnapshot> controls;
  // The control with this id; fails the calling test's lookups loudly by
  // returning an empty control with id 0 when there is none.
  const ControlSnapshot& Of(int id) const;
};

struct DialogCall {
  int templateId;
  WindowHandle owner;
  WindowHandle handle;  // the dialog's own window, the owner of its boxes
  DialogSnapshot opened;
  DialogSnapshot closed;
  std::string openedText;  // as the headless backend writes it
  std::intptr_t result;
};

struct UiDouble {
  std::vector<BoxCall> boxes;
  std::deque<int> answers;  // the next boxes' answers; the default when empty
  std::vector<NotifyCall> notifications;
  std::vector<int> liveIcons;  // ids of icons loaded and not yet freed
  std::vector<IconHandle> freedIcons;  // the handle of every FreeIcon, 0 too
  int screenWidth = 1024;
  int screenHeight = 768;
  std::vector<std::string> windowKeys;  // "class|title" of registered windows
  std::vector<Rect> windowRects;
  std::vector<Rect> moves;  // every MoveWindowTo, as the new rectangle
  // Dialogs: user actions as the scripted backend takes them ("check 1000",
  // "press 1", ...); with none left, standingChoice answers as
  // SetStandingChoice says. Message boxes shown over a dialog take their
  // answers from answers, as every box does here.
  std::deque<std::string> dialogScript;
  int standingChoice = 0;
  // How long the user takes over each dialog: the monotonic clock moves on
  // by it while the dialog is open.
  std::uint32_t dialogMs = 0;
  std::vector<DialogCall> dialogs;
  std::vector<std::string> scriptErrors;
  std::string choiceFailure;  // why the standing choice could not answer
  UiBackend backend = UiBackend::Scripted;
};

UiDouble& Ui();
void ResetUi();

// The time of day is the test's to set; the monotonic clock is the real one,
// since the waits it measures are real waits on real sockets, unless a test
// freezes it. SleepMs does not sleep: it counts.
struct ClockDouble {
  LocalTime now{0, 0, 0};
  std::string timeText = "Tue Dec 22 03:21:53 2026\n";
  LocalDateTime date{2026, 12, 22, 2, 3, 21, 53, 60};
  unsigned sleptMs = 0;
  // The time given to every wait for a socket that ran out with nothing to
  // read, in order: the waits that count as silence.
  std::vector<int> idleWaits;
  // Run after each of those waits, on the thread that waited, once the
  // frozen clock has moved on: a test's peer can speak after so much of the
  // driver's silence exactly.
  std::function<void()> afterIdleWait;
};

ClockDouble& Clock();
void ResetClock();  // and the monotonic clock's lead; unfrozen
// Moves the monotonic clock ms ahead of the real one, from any thread: a
// wait then seems to have lasted that much longer, as when the system runs
// the process late.
void AdvanceMonotonic(std::uint32_t ms);
// From now on until ResetClock the monotonic clock stands still but for
// AdvanceMonotonic, SleepMs and the socket waits that run out, each of which
// moves it on by exactly the time it was given (the waits still wait, so
// that a peer can act meanwhile): the time a test sees is the time the code
// asked for, on any machine, however loaded.
void FreezeMonotonic();

}  // namespace platform::testing
