// The host's thread that answers boxes and dialogs through their windows
// (ui_automation.cpp); the calls a host makes to steer it are those of
// platform/host_ui.h. Host and test programs only: never in the module.
#pragma once

namespace platform::win32 {

// With VANTREL_UI=headless (or scripted) in the environment, boxes and
// dialogs get their default answers from the start, as on the other
// platforms where nobody is there to answer them.
void StartFromEnvironment();
// Waits until every script line has been played (or timeoutMs has passed);
// true when none is left.
bool WaitAutomationDone(unsigned timeoutMs);

}  // namespace platform::win32
