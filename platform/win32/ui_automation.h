// Answering real message boxes and dialogs from a script, as a person would:
// a thread of the process finds the box or dialog that has the input and
// clicks, types and selects in it. The script's actions are those of the
// other platforms ("ok", "yes", "no", "press N", "check N", "set N TEXT",
// "select N I", "double-click N").
#pragma once
#include "platform/ui.h"

namespace platform::win32 {

// With VANTREL_UI=headless (or scripted) in the environment, boxes and
// dialogs get their default answers from the start, as on the other
// platforms where nobody is there to answer them.
void StartFromEnvironment();
void SetAutomationBackend(UiBackend backend);
UiBackend AutomationBackend();
bool LoadAutomationScript(const char* path);
void AddAutomationLine(const char* line);
void SetAutomationStandingAnswer(int yesOrNo);
void SetAutomationStandingChoice(int choice);
// Waits until every script line has been played (or timeoutMs has passed);
// true when none is left.
bool WaitAutomationDone(unsigned timeoutMs);

}  // namespace platform::win32
