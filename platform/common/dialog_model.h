// The state of open dialogs and the user actions on them, shared by every
// backend that has no dialog manager of its own (the Linux stand-in and the
// test doubles). A backend decides where the actions come from; this file
// keeps the controls' values and turns each action into the notifications
// that the real controls would send.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/host_ui.h"

namespace platform::dialog {

struct Control {
  const DialogControl* def;
  std::string text;  // edit text, combo edit text, label or button text
  int check = BST_UNCHECKED;
  std::vector<std::string> items;
  int selection = -1;
  std::vector<int> tabStops;  // dialog units; empty: every 32
};

struct Dialog {
  WindowHandle handle = 0;
  const DialogTemplate* tmpl = nullptr;
  WindowHandle owner = 0;
  DialogProc proc = nullptr;
  Rect rect{};
  std::vector<Control> controls;  // template order
  int focus = -1;                 // index into controls
  bool ended = false;
  std::intptr_t result = 0;
};

const DialogTemplate* FindTemplate(const ModuleResources* module, int templateId);

// Creates the dialog, sends WM_INITDIALOG and, unless the procedure ended it
// there, hands it to play, which acts on it until it has ended. Returns the
// end code. play must end the dialog (Finish does when all else fails).
std::intptr_t Run(const DialogTemplate& tmpl, WindowHandle owner, DialogProc proc, std::intptr_t param,
                  const std::function<void(Dialog&)>& play);

Dialog* Find(WindowHandle handle);
Dialog* Innermost();
Control* ControlOf(Dialog& dialog, int id);
bool IsTabStop(const Control& control);
bool IsList(ControlKind kind);
int DefaultButtonId(const Dialog& dialog);

// The user's acts, each sending what the control would.
void Click(Dialog& dialog, Control& control);  // a button or check box
void Type(Dialog& dialog, Control& control, const std::string& text);
void Choose(Dialog& dialog, Control& control, int index);  // from 0
void DoubleClick(Dialog& dialog, Control& control);
void PressDefault(Dialog& dialog);  // Enter
void Cancel(Dialog& dialog);        // Esc and the close box

// Plays one script action on the dialog. Returns false, with error saying
// what was wrong, when the dialog cannot take it.
bool PlayAction(Dialog& dialog, const std::string& action, std::string& error);

// Where an answer came from that the dialog could not take: a line of the
// script, or the standing choice (a host's option, which the host names).
enum class AnswerSource { Script, StandingChoice };

// Plays script lines until the dialog ends. An action that fails is reported
// through report, the rest of the script is dropped and the dialog
// cancelled. When the script runs out: standingChoice > 0 chooses that item of
// the first list box and presses the default button (a list without that item
// is reported, and the dialog cancelled), kChoiceCancel cancels, 0 presses the
// default button.
void PlayScript(Dialog& dialog, std::deque<std::string>& script, int standingChoice,
                const std::function<void(AnswerSource, const std::string&)>& report);

// Ends a dialog that is still open after its default button: IDCANCEL, and
// -1 if even that leaves it open.
void Finish(Dialog& dialog);

// Whether a script line answers a message box rather than a dialog.
bool IsBoxAnswer(const std::string& action);

// A list item as a line of text, its tabs expanded to the list's stops
// (four dialog units to a character).
std::string ExpandTabs(const Control& control, const std::string& item);
// The same as it is shown: the other control characters written as escapes
// (ESC as \x1b), since an item's text may come from a server and a raw one
// could move the cursor or recolour the terminal.
std::string ListLine(const Control& control, const std::string& item);

// The dialog as lines of text: caption, then each control in template order.
std::string Describe(const Dialog& dialog);

}  // namespace platform::dialog
