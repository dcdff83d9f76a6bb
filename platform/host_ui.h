// What only a host asks of the user interface: making its main window known,
// and choosing how the driver's boxes and dialogs are answered. The driver
// itself needs only platform/ui.h.
#pragma once
#include <cstdint>
#include <string>

#include "platform/ui.h"

namespace platform {

// A host makes its main window known; returns its handle.
WindowHandle RegisterWindow(const char* className, const char* title);
void UnregisterWindow(WindowHandle window);

void SetUiBackend(UiBackend backend);
// Script lines of user actions ("press 1", "yes", ...), one per line; they
// select the scripted backend. Returns false when the file cannot be read.
bool LoadUiScript(const char* path);
void AddUiScriptLine(const char* line);
// The answer a Yes/No box gets once the script has none left (a host's
// --yes or --no); it selects the scripted backend. OK boxes are answered OK.
void SetStandingAnswer(int yesOrNo);

// The answer a dialog with a list box gets once the script has none left (a
// host's --choose): choose item n (from 1) and press the default button, or,
// with kChoiceCancel, press Cancel. It selects the scripted backend.
inline constexpr int kChoiceCancel = -1;
void SetStandingChoice(int choice);

// True once a script action failed (see ShowModalDialog), so that a host can
// exit with an error rather than report a run its script did not describe.
bool UiScriptFailed();
// Why the standing choice could not answer a dialog (its list lacks the
// item: the dialog was cancelled), and forgets it; empty when it answered.
// Nothing is written for it: the host says it, naming the option it took
// the choice from.
std::string TakeStandingChoiceFailure();

}  // namespace platform
