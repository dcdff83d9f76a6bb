// Answering real message boxes and dialogs from a script, as a person would:
// a thread of the process finds the box or dialog that has the input and
// clicks, types and selects in it. The script's actions are those of the
// other platforms ("ok", "yes", "no", "press ID", "check ID", "uncheck ID",
// "set ID TEXT", "select ID N" with N from 1, "double-click ID [N]", "close").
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
// True once a script action could not be taken.
bool AutomationFailed();
// Waits until every script line has been played (or timeoutMs has passed);
// true when none is left.
bool WaitAutomationDone(unsigned timeoutMs);

}  // namespace platform::win32
