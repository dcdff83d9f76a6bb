// The terminal's dialogs in the platform that ships: ncurses comes with the
// terminal part, loaded when the first dialog is drawn on a terminal.
#include <atomic>
#include <cstdio>

#include "platform/linux/dialog_terminal.h"
#include "platform/linux/parts.h"

namespace platform {

namespace {

using RunForm = bool (*)(dialog::Dialog&);
using FormBox = int (*)(const char*, const char*, unsigned);

struct TerminalPart {
  RunForm run = nullptr;
  FormBox box = nullptr;
};

// Set once the part is loaded: only a form that the part drew can be up.
std::atomic<const TerminalPart*> loaded{nullptr};

const TerminalPart& Load() {
  static const TerminalPart part = [] {
    TerminalPart p;
    const char* error = "";
    p.run = reinterpret_cast<RunForm>(parts::Symbol("libvantrel-terminal.so", "vantrel_run_terminal_form", error));
    p.box = reinterpret_cast<FormBox>(
        parts::Symbol("libvantrel-terminal.so", "vantrel_terminal_form_message_box", error));
    if (p.run == nullptr || p.box == nullptr) {
      std::fprintf(stderr, "the terminal's dialogs cannot be drawn: %s\n", error);
      p = TerminalPart{};
    }
    return p;
  }();
  loaded.store(&part);
  return part;
}

}  // namespace

bool RunTerminalForm(dialog::Dialog& dialog) {
  const TerminalPart& part = Load();
  return part.run != nullptr && part.run(dialog);
}

int TerminalFormMessageBox(const char* text, const char* caption, unsigned type) {
  const TerminalPart* part = loaded.load();
  return part != nullptr && part->box != nullptr ? part->box(text, caption, type) : -1;
}

}  // namespace platform
