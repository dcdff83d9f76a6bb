// The doors of the terminal part (libvantrel-terminal.so), by the names that
// the platform library looks up when it loads the part (terminal_part.cpp).
#include "platform/linux/dialog_terminal.h"

extern "C" [[gnu::visibility("default")]] bool vantrel_run_terminal_form(platform::dialog::Dialog& dialog) {
  return platform::RunTerminalForm(dialog);
}

extern "C" [[gnu::visibility("default")]] int vantrel_terminal_form_message_box(const char* text, const char* caption,
                                                                               unsigned type) {
  return platform::TerminalFormMessageBox(text, caption, type);
}
