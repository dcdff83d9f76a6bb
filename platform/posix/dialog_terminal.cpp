/*
 * Neither call touches a terminal: one always returns false, the other -1.
 */
#include "platform/posix/dialog_terminal.h"

namespace platform {

bool RunTerminalForm(dialog::Dialog&) { return false; }
int TerminalFormMessageBox(const char*, const char*, unsigned) { return -1; }

}  // namespace platform
