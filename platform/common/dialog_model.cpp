/*
 * Holds modal dialogs as plain data on a stack, so that dialog procedures run without a window
 * system. Run builds a dialog from its template, puts it on the stack, sends WM_INITDIALOG and
 * hands it to a player such as PlayScript. The player changes a control's state and then sends
 * WM_COMMAND to the procedure, which reads and writes controls by handle and id through the
 * functions at the end, and finishes through EndModalDialog. That call sets a flag, so code that
 * has sent a command must look at ended before it goes on.
 */
#include "platform/common/dialog_model.h"

#include "platform/common/no_destructor.h"
#include "platform/host_ui.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace dialog {

namespace {

// Innermost last; a dialog opened from a procedure goes on top of its owner.
std::vector<std::unique_ptr<Dialog>>& Stack() {
  // Built at the first call. The vector holds pointers, so a Dialog keeps its address when a
  // nested dialog makes the vector grow, and the reference Run holds stays good.
  static NoDestructor<std::vector<std::unique_ptr<Dialog>>> stack;
  return *stack;
}

WindowHandle NextHandle() {
  // Handles count up and are not given out again when a dialog goes, so an old handle finds
  // nothing instead of a newer dialog.
  static WindowHandle next = kFirstDialogHandle;
  return next++;
}

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton: return "a push button";
    case ControlKind::DefaultPushButton: return "a push button";
    case ControlKind::CheckBox: return "a check box";
    case ControlKind::RadioButton: return "a radio button";
    case ControlKind::GroupBox: return "a group box";
    case ControlKind::Label: return "a label";
    case ControlKind::Edit: return "an edit field";
    case ControlKind::ListBox: return "a list box";
    case ControlKind::ComboBox: return "a combo box";
    case ControlKind::DropDownList: return "a drop-down list";
  }
  return "a control";
}

// The whole text must be a number: "12a" fails because strtol stops at the "a". The range takes in
// signed and unsigned 16-bit values. value may have been written even when the answer is false.
bool ParseNumber(const std::string& text, long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && value >= -32768 && value <= 65535;
}

// "verb rest": the first word and what follows its blank.
void SplitWord(const std::string& text, std::string& word, std::string& rest) {
  // Without a blank the whole text is the word and rest is empty. Applied twice, "set 5 a b" gives
  // "set", then "5" and "a b". word must not be the same string as text, which is read again after
  // word is written.
  std::size_t blank = text.find(' ');
  word = text.substr(0, blank);
  rest = blank == std::string::npos ? "" : text.substr(blank + 1);
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }

// Pixels of a dialog unit for the 8-point dialog font: a quarter of its
// average character width (6) across, an eighth of its height (13) down.
int PixelsX(int units) { return units * 6 / 4; }
// Multiplied before dividing, since 13 / 8 alone would be 1 in integers: 100 units give 1300 / 8 =
// 162 pixels.
int PixelsY(int units) { return units * 13 / 8; }

}  // namespace

const DialogTemplate* FindTemplate(const ModuleResources* module, int templateId) {
  if (module == nullptr || module->dialogs == nullptr) return nullptr;
  for (unsigned i = 0; i < module->dialogCount; ++i)
    if (module->dialogs[i] != nullptr && module->dialogs[i]->id == templateId) return module->dialogs[i];
  return nullptr;
}

// The pointer holds until the Run that made the dialog returns; a handle whose dialog has gone
// gives nullptr.
Dialog* Find(WindowHandle handle) {
  for (const std::unique_ptr<Dialog>& d : Stack())
    if (d->handle == handle) return d.get();
  return nullptr;
}

Dialog* Innermost() { return Stack().empty() ? nullptr : Stack().back().get(); }

// IDC_STATIC is the shared id of controls nobody addresses, so it never matches. Of several
// controls with one id the first in the template is found.
Control* ControlOf(Dialog& dialog, int id) {
  for (Control& c : dialog.controls)
    if (c.def->id == id && id != IDC_STATIC) return &c;
  return nullptr;
}

bool IsTabStop(const Control& control) { return (control.def->style & WS_TABSTOP) != 0; }

bool IsList(ControlKind kind) {
  return kind == ControlKind::ListBox || kind == ControlKind::ComboBox || kind == ControlKind::DropDownList;
}

// IDOK stands in when the template marks no default button; the command goes to the procedure even
// if no control has that id.
int DefaultButtonId(const Dialog& dialog) {
  for (const Control& c : dialog.controls)
    if (c.def->kind == ControlKind::DefaultPushButton) return c.def->id;
  return IDOK;
}

// Returns what the procedure gave EndModalDialog, or -1 when there is no procedure or when Finish
// had to end the dialog itself. play is called at most once, and not at all when the procedure
// ends the dialog during WM_INITDIALOG.
std::intptr_t Run(const DialogTemplate& tmpl, WindowHandle owner, DialogProc proc, std::intptr_t param,
                  const std::function<void(Dialog&)>& play) {
  if (proc == nullptr) return -1;
  auto created = std::make_unique<Dialog>();
  Dialog& dialog = *created;
  dialog.handle = NextHandle();
  dialog.tmpl = &tmpl;
  dialog.owner = owner;
  dialog.proc = proc;
  dialog.rect = {0, 0, PixelsX(tmpl.cx), PixelsY(tmpl.cy)};
  // All controls exist before the procedure is first called. Control pointers are handed out from
  // this vector afterwards, and adding to it later could leave them dangling.
  for (unsigned i = 0; i < tmpl.controlCount; ++i) {
    const DialogControl& def = tmpl.controls[i];
    Control control;
    control.def = &def;
    control.text = def.text != nullptr ? def.text : "";
    // An edit field's or a list's text in a template is a caption for the
    // reader of the table, not a value.
    if (def.kind == ControlKind::Edit || IsList(def.kind)) control.text.clear();
    dialog.controls.push_back(std::move(control));
  }
  // Must come before WM_INITDIALOG: the procedure fills its controls by handle, and Find looks on
  // the stack. created is empty from here on, so the code below uses the reference.
  Stack().push_back(std::move(created));
  // Off the stack on every way out: a procedure that throws (out of memory)
  // must not leave a dialog standing that later boxes and dialogs take for
  // their owner.
  struct Unstack {
    Dialog* dialog;
    ~Unstack() {
      // Looks for its own dialog by address and does not just pop the last entry, so the right one
      // goes whatever stands above it.
      std::vector<std::unique_ptr<Dialog>>& stack = Stack();
      stack.erase(std::remove_if(stack.begin(), stack.end(),
                                 [this](const std::unique_ptr<Dialog>& d) { return d.get() == dialog; }),
                  stack.end());
    }
  } unstack{&dialog};

  // A procedure that returns TRUE lets the platform put the focus on the
  // first control that is a tab stop.
  if (proc(dialog.handle, WM_INITDIALOG, 0, param) != 0 && dialog.focus < 0) {
    for (std::size_t i = 0; i < dialog.controls.size(); ++i)
      if (IsTabStop(dialog.controls[i])) {
        dialog.focus = static_cast<int>(i);
        break;
      }
  }
  if (!dialog.ended) play(dialog);
  // Covers a player that returned with the dialog still open.
  if (!dialog.ended) Finish(dialog);
  return dialog.result;
}

// The check changes before the command goes out, so a procedure that asks ItemCheck in its
// BN_CLICKED handler sees the new state. A push button has no state and just sends the command.
void Click(Dialog& dialog, Control& control) {
  if (control.def->kind == ControlKind::CheckBox) {
    control.check = control.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  } else if (control.def->kind == ControlKind::RadioButton) {
    control.check = BST_CHECKED;
  }
  SendDialogCommand(dialog.handle, control.def->id, BN_CLICKED);
}

void Type(Dialog& dialog, Control& control, const std::string& text) {
  control.text = text;
  if (control.def->kind == ControlKind::ComboBox) {
    // Typed text is no longer the chosen item, so ComboSelection reports CB_ERR until an item is
    // chosen again.
    control.selection = -1;
    SendDialogCommand(dialog.handle, control.def->id, CBN_EDITCHANGE);
  } else {
    SendDialogCommand(dialog.handle, control.def->id, EN_CHANGE);
  }
}

// index counts from 0 and must lie within items; it is not checked here. A combo's text follows
// the choice before the procedure hears of it, while a list box has no text to update.
void Choose(Dialog& dialog, Control& control, int index) {
  control.selection = index;
  if (control.def->kind == ControlKind::ListBox) {
    SendDialogCommand(dialog.handle, control.def->id, LBN_SELCHANGE);
  } else {
    control.text = control.items[static_cast<std::size_t>(index)];
    SendDialogCommand(dialog.handle, control.def->id, CBN_SELCHANGE);
  }
}

// Sends the notification alone; the item meant must be the selection already, as PlayAction sees
// to.
void DoubleClick(Dialog& dialog, Control& control) {
  SendDialogCommand(dialog.handle, control.def->id, LBN_DBLCLK);
}

void PressDefault(Dialog& dialog) { SendDialogCommand(dialog.handle, DefaultButtonId(dialog), BN_CLICKED); }

// A request, not an end: the procedure may ignore IDCANCEL and leave the dialog open, which is why
// Finish exists.
void Cancel(Dialog& dialog) { SendDialogCommand(dialog.handle, IDCANCEL, BN_CLICKED); }

// On return the dialog has ended. The procedure gets one more cancel to end it with a result of
// its own, and if it does not, the result is -1.
void Finish(Dialog& dialog) {
  if (!dialog.ended) Cancel(dialog);
  if (!dialog.ended) {
    dialog.ended = true;
    dialog.result = -1;
  }
}

bool IsBoxAnswer(const std::string& action) { return action == "ok" || action == "yes" || action == "no"; }

// Plays one scripted action, such as "select 1001 2": verb, control id, argument. Every false
// return comes before any change to the dialog and leaves the reason in error; true means that the
// procedure has been sent its command, or that a check box already stood as wanted.
bool PlayAction(Dialog& dialog, const std::string& action, std::string& error) {
  std::string verb, rest;
  SplitWord(action, verb, rest);
  const std::string where = " (in " + Quote(action) + ")";
  const std::string name = "dialog " + Quote(dialog.tmpl->caption != nullptr ? dialog.tmpl->caption : "");
  if (verb == "close" && rest.empty()) {
    Cancel(dialog);
    return true;
  }
  // Asked before the test for unknown verbs, so that a box answer out of place gets the message
  // that explains it.
  if (IsBoxAnswer(action)) {
    error = Quote(action) + " answers a message box, but " + name + " has none open";
    return false;
  }
  bool known = verb == "check" || verb == "uncheck" || verb == "set" || verb == "select" ||
               verb == "double-click" || verb == "press";
  if (!known) {
    error = "unknown action " + Quote(action) + " for " + name;
    return false;
  }
  std::string idText, argument;
  SplitWord(rest, idText, argument);
  long id = 0;
  if (!ParseNumber(idText, id)) {
    error = Quote(action) + " needs a control number after " + Quote(verb);
    return false;
  }
  Control* control = ControlOf(dialog, static_cast<int>(id));
  if (control == nullptr) {
    error = name + " has no control " + idText + where;
    return false;
  }
  ControlKind kind = control->def->kind;
  // Returns false so that a caller can set the error and leave in one statement.
  auto wrongKind = [&](const char* wanted) {
    error = "control " + idText + " of " + name + " is " + KindName(kind) + ", not " + wanted + where;
    return false;
  };

  if (verb == "check" || verb == "uncheck") {
    if (kind != ControlKind::CheckBox) return wrongKind("a check box");
    if (!argument.empty()) {
      error = Quote(action) + " takes only a control number";
      return false;
    }
    int wanted = verb == "check" ? BST_CHECKED : BST_UNCHECKED;
    // Asks for a state, not a click: a box already as wanted is left alone and the procedure gets
    // no command. "press" on the same box would toggle it.
    if (control->check != wanted) Click(dialog, *control);
    return true;
  }
  if (verb == "set") {
    if (kind != ControlKind::Edit && kind != ControlKind::ComboBox)
      return wrongKind("an edit field or a combo box");
    // The argument is everything behind the blank after the id, inner blanks included; with
    // nothing there the field is emptied.
    Type(dialog, *control, argument);
    return true;
  }
  if (verb == "press") {
    if (kind != ControlKind::PushButton && kind != ControlKind::DefaultPushButton &&
        kind != ControlKind::CheckBox && kind != ControlKind::RadioButton)
      return wrongKind("a button");
    if (!argument.empty()) {
      error = Quote(action) + " takes only a control number";
      return false;
    }
    Click(dialog, *control);
    return true;
  }
  // select and double-click: an item, counted from 1.
  bool dbl = verb == "double-click";
  if (dbl ? kind != ControlKind::ListBox : !IsList(kind)) return wrongKind(dbl ? "a list box" : "a list");
  // "double-click" may leave out the item number and then means the current selection; "select"
  // must have one, and an empty argument fails in ParseNumber.
  int index = control->selection;
  if (!argument.empty() || !dbl) {
    long n = 0;
    if (!ParseNumber(argument, n)) {
      error = Quote(action) + " needs an item number, from 1";
      return false;
    }
    // With three items, 1 to 3 pass and become indexes 0 to 2; 0 and 4 are refused.
    if (n < 1 || n > static_cast<long>(control->items.size())) {
      error = "list " + idText + " of " + name + " has " + std::to_string(control->items.size()) +
              " items, no item " + argument + where;
      return false;
    }
    index = static_cast<int>(n - 1);
  } else if (index < 0) {
    error = "list " + idText + " of " + name + " has no item selected to double-click" + where;
    return false;
  }
  // A double-click on the item already selected sends no selection change, while "select" sends
  // one even for the same item.
  if (index != control->selection || !dbl) Choose(dialog, *control, index);
  // The procedure may have ended the dialog on the selection change.
  if (dbl && !dialog.ended) DoubleClick(dialog, *control);
  return true;
}

// Plays actions until the dialog ends; those left over stay in script for whatever is played next.
// When the script runs out, standingChoice decides: kChoiceCancel cancels, a positive number picks
// that entry of the first list box and presses the default button, and any other value just
// presses the default button.
void PlayScript(Dialog& dialog, std::deque<std::string>& script, int standingChoice,
                const std::function<void(AnswerSource, const std::string&)>& report) {
  while (!dialog.ended) {
    if (script.empty()) {
      if (standingChoice == kChoiceCancel) {
        Cancel(dialog);
      } else if (standingChoice > 0) {
        Control* list = nullptr;
        for (Control& c : dialog.controls)
          if (c.def->kind == ControlKind::ListBox) {
            list = &c;
            break;
          }
        // With three entries, a choice of 5 is reported and the dialog cancelled, so no other
        // entry is taken in its place. A dialog without a list box ignores the number.
        if (list != nullptr && standingChoice > static_cast<int>(list->items.size())) {
          const std::size_t count = list->items.size();
          report(AnswerSource::StandingChoice,
                 "the \"" + std::string(dialog.tmpl->caption != nullptr ? dialog.tmpl->caption : "") + "\" dialog lists " +
                     std::to_string(count) + (count == 1 ? " entry" : " entries") + ", no entry " +
                     std::to_string(standingChoice) + "; it was cancelled");
          Cancel(dialog);
        } else {
          if (list != nullptr) Choose(dialog, *list, standingChoice - 1);
          if (!dialog.ended) PressDefault(dialog);
        }
      } else {
        PressDefault(dialog);
      }
      if (!dialog.ended) Finish(dialog);
      return;
    }
    std::string action = script.front();
    // Taken off before it is played: if the procedure opens something that is fed from the same
    // queue, that starts with the next action.
    script.pop_front();
    std::string error;
    if (!PlayAction(dialog, action, error)) {
      report(AnswerSource::Script, error);
      // The remaining actions counted on the failed one, so they are dropped and cannot land in a
      // later dialog.
      script.clear();
      if (!dialog.ended) Cancel(dialog);
      if (!dialog.ended) Finish(dialog);
      return;
    }
  }
}

// Turns tabs into blanks. Stops are in dialog units, four to a column. No stops means every 8
// columns, one stop repeats at its own width, and several are single positions: with 40 and 100,
// "abc\tde\tf" puts "de" at column 10 and "f" at column 25. Behind the last stop a tab is one
// blank.
std::string ExpandTabs(const Control& control, const std::string& item) {
  std::string line;
  std::size_t next = 0;  // the next listed stop to use
  for (char ch : item) {
    if (ch != '\t') {
      line += ch;
      continue;
    }
    // In each case below column ends up greater than line.size(), so the subtraction in the append
    // cannot wrap.
    std::size_t column = line.size() + 1;
    const std::vector<int>& stops = control.tabStops;
    if (stops.size() <= 1) {
      std::size_t every = stops.empty() ? 8 : std::max<std::size_t>(1, static_cast<std::size_t>(stops[0]) / 4);
      column = (line.size() / every + 1) * every;
    } else {
      while (next < stops.size() && static_cast<std::size_t>(stops[next]) / 4 <= line.size()) ++next;
      if (next < stops.size()) column = static_cast<std::size_t>(stops[next++]) / 4;
    }
    line.append(column - line.size(), ' ');
  }
  return line;
}

// Keeps an item on one output line: a control byte becomes its hex code, a line feed "\x0a". Tabs
// are expanded first and so do not show as codes; bytes from 0x80 up pass unchanged, which keeps
// UTF-8 text whole.
std::string ListLine(const Control& control, const std::string& item) {
  std::string line;
  for (char ch : ExpandTabs(control, item)) {
    // Where char is signed, a byte from 0x80 up would be negative and be taken for a control
    // character.
    auto u = static_cast<unsigned char>(ch);
    if (u >= 0x20 && u != 0x7F) {
      line += ch;
      continue;
    }
    static const char kHex[] = "0123456789abcdef";
    line += "\\x";
    line += kHex[u >> 4];
    line += kHex[u & 0xF];
  }
  return line;
}

// Shows the dialog in the terms a script uses: control ids in parentheses and list items numbered
// from 1, with "*" at the selected one. Controls with IDC_STATIC show no id, as no action can
// reach them.
std::string Describe(const Dialog& dialog) {
  std::string out = "dialog \"" + std::string(dialog.tmpl->caption != nullptr ? dialog.tmpl->caption : "") + "\"\n";
  for (const Control& c : dialog.controls) {
    const std::string id = c.def->id == IDC_STATIC ? "" : " (" + std::to_string(c.def->id) + ")";
    switch (c.def->kind) {
      case ControlKind::GroupBox: out += "  -- " + c.text + " --\n"; break;
      case ControlKind::Label: out += "  " + c.text + "\n"; break;
      case ControlKind::CheckBox:
      case ControlKind::RadioButton:
        out += std::string("  ") + (c.check == BST_CHECKED ? "[x] " : "[ ] ") + c.text + id + "\n";
        break;
      case ControlKind::PushButton: out += "  < " + c.text + " >" + id + "\n"; break;
      case ControlKind::DefaultPushButton: out += "  <<" + c.text + ">>" + id + "\n"; break;
      case ControlKind::Edit: out += "  edit" + id + ": " + c.text + "\n"; break;
      case ControlKind::ListBox:
      case ControlKind::ComboBox:
      case ControlKind::DropDownList:
        out += std::string("  ") + (c.def->kind == ControlKind::ListBox ? "list" : "drop-down") + id + ": " +
               (c.def->kind == ControlKind::ListBox ? "" : c.text) + "\n";
        for (std::size_t i = 0; i < c.items.size(); ++i)
          out += std::string("    ") + (static_cast<int>(i) == c.selection ? "* " : "  ") + std::to_string(i + 1) +
                 ". " + ListLine(c, c.items[i]) + "\n";
        break;
    }
  }
  return out;
}

}  // namespace dialog

using dialog::Control;
using dialog::Dialog;

namespace {

// nullptr both for a dialog that has gone and for an id it does not have; the item functions below
// turn either into their failure value.
Control* ControlIn(WindowHandle handle, int id) {
  Dialog* d = dialog::Find(handle);
  return d == nullptr ? nullptr : dialog::ControlOf(*d, id);
}

bool IsButton(ControlKind kind) { return kind == ControlKind::CheckBox || kind == ControlKind::RadioButton; }
bool IsCombo(ControlKind kind) { return kind == ControlKind::ComboBox || kind == ControlKind::DropDownList; }

}  // namespace

// Marks the dialog and returns to the procedure. The dialog stays on the stack until Run returns,
// so its controls can still be read; a second call replaces the result.
bool EndModalDialog(WindowHandle handle, std::intptr_t result) {
  Dialog* d = dialog::Find(handle);
  if (d == nullptr) return false;
  d->ended = true;
  d->result = result;
  return true;
}

std::intptr_t SendDialogCommand(WindowHandle handle, int id, unsigned notification) {
  Dialog* d = dialog::Find(handle);
  if (d == nullptr) return 0;
  // Runs the procedure before returning, so the dialog may have ended, or others been opened and
  // closed, by the time the caller goes on.
  return d->proc(handle, WM_COMMAND, CommandParam(id, notification), 0);
}

WindowHandle ActiveWindow() {
  Dialog* d = dialog::Innermost();
  return d == nullptr ? 0 : d->handle;
}

bool SetItemText(WindowHandle handle, int id, const char* text) {
  Control* c = ControlIn(handle, id);
  if (c == nullptr) return false;
  // A list box accepts the call but keeps no text. Unlike Type, this sends the procedure no
  // notification, so a procedure can set a field while handling its change.
  if (c->def->kind != ControlKind::ListBox) c->text = text != nullptr ? text : "";
  return true;
}

int GetItemText(WindowHandle handle, int id, char* text, int size) {
  if (text == nullptr || size <= 0) return 0;
  // Emptied before the lookup, so that a missing control still leaves the caller a valid string.
  text[0] = '\0';
  Control* c = ControlIn(handle, id);
  if (c == nullptr) return 0;
  std::string value = c->text;
  // A drop-down list without an edit field reads as its selected item.
  if (c->def->kind == ControlKind::DropDownList)
    value = c->selection >= 0 ? c->items[static_cast<std::size_t>(c->selection)] : "";
  if (c->def->kind == ControlKind::ListBox) value.clear();
  // Keeps room for the NUL: "hello" into a size of 4 gives "hel" and returns 3.
  std::size_t n = std::min(value.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(text, value.data(), n);
  text[n] = '\0';
  return static_cast<int>(n);
}

bool SetItemCheck(WindowHandle handle, int id, int state) {
  Control* c = ControlIn(handle, id);
  if (c == nullptr || !IsButton(c->def->kind)) return false;
  // A state other than BST_CHECKED is stored as unchecked.
  c->check = state == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
  return true;
}

int ItemCheck(WindowHandle handle, int id) {
  Control* c = ControlIn(handle, id);
  return c == nullptr || !IsButton(c->def->kind) ? BST_UNCHECKED : c->check;
}

int ListAddItem(WindowHandle handle, int id, const char* text) {
  Control* c = ControlIn(handle, id);
  if (c == nullptr || c->def->kind != ControlKind::ListBox) return LB_ERR;
  c->items.emplace_back(text != nullptr ? text : "");
  return static_cast<int>(c->items.size() - 1);
}

int ListSelect(WindowHandle handle, int id, int index) {
  Control* c = ControlIn(handle, id);
  if (c == nullptr || c->def->kind != ControlKind::ListBox) return LB_ERR;
  // As the real control does: -1 or an index past the end clears the selection.
  if (index < 0 || index >= static_cast<int>(c->items.size())) {
    c->selection = -1;
    return LB_ERR;
  }
  // Sets the selection silently; LBN_SELCHANGE comes from Choose, which plays the user's part.
  c->selection = index;
  return index;
}

int ListSelection(WindowHandle handle, int id) {
  Control* c = ControlIn(handle, id);
  if (c == nullptr || c->def->kind != ControlKind::ListBox) return LB_ERR;
  return c->selection < 0 ? LB_ERR : c->selection;
}

int ListCount(WindowHandle handle, int id) {
  Control* c = ControlIn(handle, id);
  if (c == nullptr || c->def->kind != ControlKind::ListBox) return LB_ERR;
  return static_cast<int>(c->items.size());
}

bool ListSetTabStops(WindowHandle handle, int id, int count, const int* stops) {
  Control* c = ControlIn(handle, id);
  if (c == nullptr || c->def->kind != ControlKind::ListBox || count < 0 || (count > 0 && stops == nullptr))
    return false;
  // Replaces the earlier stops. A count of 0 clears them, with stops allowed to be null, and
  // ExpandTabs goes back to every 8 columns.
  c->tabStops.assign(stops, stops + count);
  return true;
}

int ComboAddItem(WindowHandle handle, int id, const char* text) {
  Control* c = ControlIn(handle, id);
  if (c == nullptr || !IsCombo(c->def->kind)) return CB_ERR;
  c->items.emplace_back(text != nullptr ? text : "");
  return static_cast<int>(c->items.size() - 1);
}

int ComboSelect(WindowHandle handle, int id, int index) {
  Control* c = ControlIn(handle, id);
  if (c == nullptr || !IsCombo(c->def->kind)) return CB_ERR;
  // -1 or an index past the end: no selection and an empty edit field.
  if (index < 0 || index >= static_cast<int>(c->items.size())) {
    c->selection = -1;
    c->text.clear();
    return CB_ERR;
  }
  c->selection = index;
  // The edit text follows the selection, as in Choose, but no CBN_SELCHANGE is sent.
  c->text = c->items[static_cast<std::size_t>(index)];
  return index;
}

int ComboSelection(WindowHandle handle, int id) {
  Control* c = ControlIn(handle, id);
  if (c == nullptr || !IsCombo(c->def->kind)) return CB_ERR;
  return c->selection < 0 ? CB_ERR : c->selection;
}

}  // namespace platform
