// The terminal backend of dialogs: the template drawn as a form on the
// controlling terminal, filled in with the keyboard.
#pragma once
#include "platform/common/dialog_model.h"

namespace platform {

// Runs the dialog as a form until it ends. Returns false, having done
// nothing, when there is no terminal to draw on.
bool RunTerminalForm(dialog::Dialog& dialog);

// Shows a message box over the form that is up and waits for its answer;
// -1 when no form is up.
int TerminalFormMessageBox(const char* text, const char* caption, unsigned type);

}  // namespace platform
