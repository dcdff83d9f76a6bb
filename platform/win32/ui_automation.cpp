// Boxes and dialogs answered as a person would answer them, for a host run
// from a script (--ui-script, --yes, --no, --choose) or with nobody at the
// screen (VANTREL_UI=headless): a thread of the host's process finds the box
// or dialog that has the input, the driver's included, and clicks, types and
// selects in its windows. The driver cannot tell it from a person, so the
// module that ships holds none of this; only hosts and test programs link it.
//
// The script's actions are those of the other platforms ("ok", "yes", "no",
// "press ID", "check ID", "uncheck ID", "set ID TEXT", "select ID N" with N
// from 1, "double-click ID [N]", "close"); what the thread writes to stderr
// (each box, each dialog as it stands) is what their scripted and headless
// backends write.
#include <process.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/no_destructor.h"
#include "platform/common/ui_script.h"
#include "platform/host_ui.h"
#include "platform/win32/critical_section.h"
#include "platform/win32/ui_automation.h"

namespace platform::win32 {

namespace {

struct Automation {
  CriticalSection lock;
  UiBackend backend = UiBackend::Terminal;  // a person at the screen answers
  std::deque<std::string> script;
  int standingAnswer = 0;
  int standingChoice = 0;
  bool started = false;
  bool failed = false;
  std::string choiceFailure;  // why the standing choice could not answer
  // Dialogs answered without a script, and how often (the thread's own).
  std::map<HWND, int> answeredWithoutScript;
};

// Never destroyed: the thread is detached and may be answering a box while
// exit() runs the static destructors, whatever way the host ends.
Automation& State() {
  static NoDestructor<Automation> state;
  return *state;
}

BOOL CALLBACK TakeInputWindow(HWND window, LPARAM data) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId() || !IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
  char className[16] = {};
  GetClassNameA(window, className, sizeof className);
  if (std::strcmp(className, "#32770") != 0) return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  return FALSE;
}

// The box or dialog of this process that has the input: visible and enabled
// (a dialog under a box it opened is disabled).
HWND FindInputWindow() {
  HWND found = nullptr;
  EnumWindows(TakeInputWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

bool IsMessageBox(HWND window) {
  // A box's text is the static control 0xFFFF; our templates have none.
  return GetDlgItem(window, 0xFFFF) != nullptr &&
         (GetDlgItem(window, IDOK) != nullptr || GetDlgItem(window, IDYES) != nullptr);
}

void Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A click may open a box and wait for it inside the dialog's procedure: do
  // not wait that long, the next pass answers the box.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, 200, &ignored);
}

void Press(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  if (control != nullptr && IsWindowEnabled(control)) {
    Send(control, BM_CLICK, 0, 0);
  } else {
    Send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  }
}

bool ListBoxClass(HWND control) {
  char className[16] = {};
  GetClassNameA(control, className, sizeof className);
  return _stricmp(className, "ListBox") == 0;
}

void Select(HWND dialog, int id, int index) {
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) return;
  bool list = ListBoxClass(control);
  Send(control, list ? LB_SETCURSEL : CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // A program's selection is not notified; a person's click is.
  Send(dialog, WM_COMMAND, MAKEWPARAM(id, list ? LBN_SELCHANGE : CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
}

HWND FirstListBox(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
    if (ListBoxClass(child)) return child;
  return nullptr;
}

std::string WindowText(HWND window) {
  char text[1024] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string Items(HWND control, bool list) {
  std::string out;
  LRESULT count = SendMessageA(control, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
  LRESULT selected = SendMessageA(control, list ? LB_GETCURSEL : CB_GETCURSEL, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = SendMessageA(control, list ? LB_GETTEXTLEN : CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::string item(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    std::vector<char> buffer(item.size() + 1);
    SendMessageA(control, list ? LB_GETTEXT : CB_GETLBTEXT, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(buffer.data()));
    for (char& c : buffer)
      if (c == '\t') c = ' ';
    out += std::string("    ") + (i == selected ? "* " : "  ") + std::to_string(i + 1) + ". " + buffer.data() + "\n";
  }
  return out;
}

// The dialog as it stands, in the form the other platforms' headless backend
// writes it: caption, then each control in template order.
std::string Describe(HWND dialog) {
  std::string out = "dialog \"" + WindowText(dialog) + "\"\n";
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    char className[16] = {};
    GetClassNameA(c, className, sizeof className);
    int id = GetDlgCtrlID(c);
    std::string ids = id == -1 || id == 0xFFFF ? "" : " (" + std::to_string(id) + ")";
    LONG style = GetWindowLongA(c, GWL_STYLE);
    std::string text = WindowText(c);
    if (_stricmp(className, "Button") == 0) {
      switch (style & 0xF) {
        case BS_GROUPBOX: out += "  -- " + text + " --\n"; break;
        case BS_AUTOCHECKBOX:
        case BS_CHECKBOX:
        case BS_AUTORADIOBUTTON:
        case BS_RADIOBUTTON:
          out += std::string("  ") + (SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED ? "[x] " : "[ ] ") + text +
                 ids + "\n";
          break;
        case BS_DEFPUSHBUTTON: out += "  <<" + text + ">>" + ids + "\n"; break;
        default: out += "  < " + text + " >" + ids + "\n"; break;
      }
    } else if (_stricmp(className, "Static") == 0) {
      out += "  " + text + "\n";
    } else if (_stricmp(className, "Edit") == 0) {
      out += "  edit" + ids + ": " + text + "\n";
    } else if (_stricmp(className, "ListBox") == 0) {
      out += "  list" + ids + ": \n" + Items(c, true);
    } else if (_stricmp(className, "ComboBox") == 0) {
      out += "  drop-down" + ids + ": " + text + "\n" + Items(c, false);
    }
  }
  return out;
}

// As the other platforms' scripted and headless backends do: each box on
// stderr, with its caption, before it is answered.
void WriteBoxLine(HWND box) {
  char caption[256] = {}, text[2048] = {};
  GetWindowTextA(box, caption, sizeof caption);
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  std::fprintf(stderr, "%s: %s\n", caption, text);
  std::fflush(stderr);
}

void AnswerBox(HWND box) {
  Automation& state = State();
  bool yesNo = GetDlgItem(box, IDYES) != nullptr;
  WriteBoxLine(box);
  int answer = 0;
  {
    std::lock_guard<CriticalSection> hold(state.lock);
    if (!state.script.empty()) {
      std::string action = state.script.front();
      state.script.pop_front();
      answer = UiScriptBoxAnswer(action, yesNo);
      if (answer == 0)
        std::fprintf(stderr, "ui script: \"%s\" does not answer a %s box; taking its default\n", action.c_str(),
                     yesNo ? "Yes/No" : "OK");
    } else if (yesNo && state.standingAnswer != 0) {
      answer = state.standingAnswer;
    }
  }
  if (answer == 0) answer = yesNo ? IDNO : IDOK;
  Press(box, answer);
}

// The dialog's default push button (DM_GETDEFID), IDOK when it names none.
int DefaultButton(HWND dialog) {
  LRESULT id = SendMessageA(dialog, DM_GETDEFID, 0, 0);
  return HIWORD(id) == DC_HASDEFID ? LOWORD(id) : IDOK;
}

// An action the dialog cannot take ends the script: the rest is dropped and
// the dialog cancelled, so a host reports the run as failed rather than one
// its script did not describe.
void ScriptError(HWND dialog, const std::string& action, const char* why) {
  std::fprintf(stderr, "ui script: \"%s\": %s; the dialog is cancelled\n", action.c_str(), why);
  std::fflush(stderr);
  {
    std::lock_guard<CriticalSection> hold(State().lock);
    State().script.clear();
    State().failed = true;
  }
  Press(dialog, IDCANCEL);
}

bool ItemIndex(HWND dialog, HWND control, const std::string& action, const std::string& number, int& index) {
  char* end = nullptr;
  long n = std::strtol(number.c_str(), &end, 10);
  bool list = ListBoxClass(control);
  LRESULT count = SendMessageA(control, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0);
  if (end == number.c_str() || n < 1 || n > count) {
    ScriptError(dialog, action, "no such item");
    return false;
  }
  index = static_cast<int>(n - 1);
  return true;
}

// One action of the script on a dialog; with none left, the standing choice,
// or the default button on the dialog as it stands.
void ActOnDialog(HWND dialog) {
  Automation& state = State();
  std::string action;
  int choice = 0;
  {
    std::lock_guard<CriticalSection> hold(state.lock);
    if (!state.script.empty()) {
      action = state.script.front();
      state.script.pop_front();
    } else {
      choice = state.standingChoice;
    }
  }
  if (action.empty()) {
    // A dialog that its default button does not close (it refused what it
    // was given, say) gets Cancel next; one that stays after that is left
    // alone, rather than clicked at for ever.
    int& answered = state.answeredWithoutScript[dialog];
    if (answered >= 2) return;
    if (answered == 0) {
      std::fputs(Describe(dialog).c_str(), stderr);
      std::fflush(stderr);
    }
    HWND list = FirstListBox(dialog);
    const LRESULT count = list != nullptr ? SendMessageA(list, LB_GETCOUNT, 0, 0) : 0;
    if (answered == 0 && list != nullptr && choice > count) {
      // An entry the list lacks: taking the default would pick one the user never asked for.
      char caption[256] = {};
      GetWindowTextA(dialog, caption, sizeof caption);
      {
        std::lock_guard<CriticalSection> hold(state.lock);
        state.choiceFailure = "the \"" + std::string(caption) + "\" dialog lists " + std::to_string(count) +
                              (count == 1 ? " entry" : " entries") + ", no entry " + std::to_string(choice) +
                              "; it was cancelled";
      }
      Press(dialog, IDCANCEL);
    } else if (answered == 1 || (list != nullptr && choice == platform::kChoiceCancel)) {
      if (answered == 1) std::fprintf(stderr, "ui: the dialog stayed open after its default button; cancelled\n");
      Press(dialog, IDCANCEL);
    } else {
      if (list != nullptr && choice > 0) Select(dialog, GetDlgCtrlID(list), choice - 1);
      Press(dialog, DefaultButton(dialog));
    }
    ++answered;
    return;
  }
  if (action == "close") {
    Send(dialog, WM_CLOSE, 0, 0);
    return;
  }
  char verb[16] = {};
  int id = 0, consumed = 0;
  if (std::sscanf(action.c_str(), "%15s %d%n", verb, &id, &consumed) < 2) {
    ScriptError(dialog, action, "not a dialog action");
    return;
  }
  std::string rest = action.substr(static_cast<std::size_t>(consumed));
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  std::string what = verb;
  HWND control = GetDlgItem(dialog, id);
  if (control == nullptr) {
    ScriptError(dialog, action, "no such control");
    return;
  }
  char className[16] = {};
  GetClassNameA(control, className, sizeof className);
  bool button = _stricmp(className, "Button") == 0;
  bool list = _stricmp(className, "ListBox") == 0;
  bool combo = _stricmp(className, "ComboBox") == 0;
  bool edit = _stricmp(className, "Edit") == 0;
  if (what == "press") {
    if (!button) return ScriptError(dialog, action, "not a button");
    Press(dialog, id);
  } else if (what == "check" || what == "uncheck") {
    if (!button) return ScriptError(dialog, action, "not a check box");
    bool checked = SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (checked != (what == "check")) Press(dialog, id);
  } else if (what == "set") {
    if (!edit && !combo) return ScriptError(dialog, action, "not an edit field or combo box");
    Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(rest.c_str()));
    // A person's typing into a combo box's field is told to the dialog too.
    if (combo) Send(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_EDITCHANGE), reinterpret_cast<LPARAM>(control));
  } else if (what == "select") {
    if (!list && !combo) return ScriptError(dialog, action, "not a list or combo box");
    int index = 0;
    if (!ItemIndex(dialog, control, action, rest, index)) return;
    Select(dialog, id, index);
  } else if (what == "double-click") {
    if (!list) return ScriptError(dialog, action, "not a list box");
    if (!rest.empty()) {
      int index = 0;
      if (!ItemIndex(dialog, control, action, rest, index)) return;
      Select(dialog, id, index);
    }
    Send(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_DBLCLK), reinterpret_cast<LPARAM>(control));
  } else {
    ScriptError(dialog, action, "unknown action");
  }
}

bool Answering() {
  std::lock_guard<CriticalSection> hold(State().lock);
  return State().backend != UiBackend::Terminal;
}

unsigned __stdcall Run(void*) {
  for (;;) {
    HWND window = Answering() ? FindInputWindow() : nullptr;
    if (window != nullptr) {
      if (IsMessageBox(window)) AnswerBox(window);
      else ActOnDialog(window);
    }
    Sleep(window != nullptr ? 30 : 10);
  }
}

// Called with the lock held.
void Start(UiBackend backend = UiBackend::Scripted) {
  Automation& state = State();
  state.backend = backend;
  if (state.started) return;
  state.started = true;
  // The thread lives as long as the process; it only ever waits and clicks.
  auto thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, Run, nullptr, 0, nullptr));
  if (thread == nullptr) {
    // Nobody clicks, so the windows wait for a person; the run counts as failed.
    std::fprintf(stderr, "ui: cannot start the thread that answers boxes and dialogs (error %lu)\n", GetLastError());
    state.backend = UiBackend::Terminal;
    state.failed = true;
    return;
  }
  CloseHandle(thread);
}

}  // namespace

void StartFromEnvironment() {
  const char* mode = std::getenv("VANTREL_UI");
  if (mode == nullptr) return;
  UiBackend backend = UiBackend::Terminal;
  if (std::strcmp(mode, "headless") == 0) backend = UiBackend::Headless;
  else if (std::strcmp(mode, "scripted") == 0) backend = UiBackend::Scripted;
  else return;
  std::lock_guard<CriticalSection> hold(State().lock);
  Start(backend);
}

bool WaitAutomationDone(unsigned timeoutMs) {
  for (unsigned waited = 0;; waited += 10) {
    {
      std::lock_guard<CriticalSection> hold(State().lock);
      if (State().script.empty()) return true;
    }
    if (waited >= timeoutMs) return false;
    Sleep(10);
  }
}

}  // namespace platform::win32

namespace platform {

using win32::CriticalSection;
using win32::State;

// Terminal leaves the windows to the person at the screen; the others have
// the thread answer them, from the script or with their defaults.
void SetUiBackend(UiBackend backend) {
  std::lock_guard<CriticalSection> hold(State().lock);
  if (backend == UiBackend::Terminal) State().backend = backend;
  else win32::Start(backend);
}

bool LoadUiScript(const char* path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) AddUiScriptLine(line.c_str());
  std::lock_guard<CriticalSection> hold(State().lock);
  win32::Start();
  return true;
}

void AddUiScriptLine(const char* line) {
  std::string action = UiScriptAction(line);
  if (action.empty()) return;
  std::lock_guard<CriticalSection> hold(State().lock);
  State().script.push_back(std::move(action));
  win32::Start();
}

void SetStandingAnswer(int yesOrNo) {
  std::lock_guard<CriticalSection> hold(State().lock);
  State().standingAnswer = yesOrNo;
  win32::Start();
}

void SetStandingChoice(int choice) {
  std::lock_guard<CriticalSection> hold(State().lock);
  State().standingChoice = choice;
  win32::Start();
}

bool UiScriptFailed() {
  std::lock_guard<CriticalSection> hold(State().lock);
  return State().failed;
}

std::string TakeStandingChoiceFailure() {
  std::lock_guard<CriticalSection> hold(State().lock);
  std::string failure;
  failure.swap(State().choiceFailure);
  return failure;
}

}  // namespace platform
