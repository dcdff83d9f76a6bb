// The user interface stand-in: message boxes answered on a terminal, from a
// script or by their default; icons from the module's .ico data; the host's
// registered window; the notification area as a status line.
#include "platform/ui.h"

#include "platform/common/dialog_model.h"
#include "platform/common/no_destructor.h"
#include "platform/common/ui_script.h"
#include "platform/linux/dialog_terminal.h"
#include "platform/linux/text_encoding.h"
#include "platform/host_ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct UiState {
  bool backendChosen = false;
  UiBackend backend = UiBackend::Headless;
  std::deque<std::string> script;
  int standingAnswer = 0;  // 0: the box's default
  int standingChoice = 0;  // 0: the dialog's default button
  bool scriptFailed = false;
  std::string choiceFailure;
};

// The UI's state lives as long as the process: the driver's unload hook, and
// a call the host makes while it exits, may come after the exit-time
// destructors (platform/common/no_destructor.h).
UiState& State() {
  static NoDestructor<UiState> state;
  return *state;
}

UiBackend DefaultBackend() {
  if (const char* forced = std::getenv("VANTREL_UI")) {
    if (std::strcmp(forced, "terminal") == 0) return UiBackend::Terminal;
    if (std::strcmp(forced, "scripted") == 0) return UiBackend::Scripted;
    if (std::strcmp(forced, "headless") == 0) return UiBackend::Headless;
  }
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return UiBackend::Headless;
  close(tty);
  return UiBackend::Terminal;
}

int DefaultAnswer(unsigned type) { return (type & 0xF) == MB_YESNO ? IDNO : IDOK; }

// What the boxes and dialogs write to stderr is UTF-8, as vantrel's own
// output is: a box may quote an entry or a server in the code page.
void WriteBoxLine(const char* caption, const char* text) {
  std::fprintf(stderr, "%s: %s\n", Utf8(caption).c_str(), Utf8(text).c_str());
  std::fflush(stderr);
}

// One scripted action for a box: "press N", "ok", "yes", "no", "cancel", "close".
// A box that a dialog shows takes only "ok", "yes" or "no" from the script: any
// other line is the dialog's next action, left for it, and the box gets its
// default as a person would dismiss it.
int ScriptedAnswer(unsigned type) {
  UiState& state = State();
  bool yesNo = (type & 0xF) == MB_YESNO;
  bool overDialog = dialog::Innermost() != nullptr;
  if (state.script.empty() || (overDialog && !dialog::IsBoxAnswer(state.script.front()))) {
    if (yesNo && state.standingAnswer != 0) return state.standingAnswer;
    return DefaultAnswer(type);
  }
  std::string action = state.script.front();
  state.script.pop_front();
  const int answer = UiScriptBoxAnswer(action, yesNo);
  if (answer == 0) {
    std::fprintf(stderr, "ui script: \"%s\" does not answer a %s box; taking its default\n",
                 action.c_str(), yesNo ? "Yes/No" : "OK");
    return DefaultAnswer(type);
  }
  return answer;
}

// Draws the box on the controlling terminal and waits for its key.
int TerminalAnswer(const char* text, const char* caption, unsigned type) {
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    WriteBoxLine(caption, text);
    return DefaultAnswer(type);
  }
  bool yesNo = (type & 0xF) == MB_YESNO;
  std::vector<std::string> lines;
  for (const char* p = text;;) {
    const char* end = std::strchr(p, '\n');
    lines.emplace_back(p, end ? static_cast<std::size_t>(end - p) : std::strlen(p));
    if (!end) break;
    p = end + 1;
  }
  const std::string buttons = yesNo ? "[Y]es   [N]o" : "[ OK ]";
  std::size_t width = std::strlen(caption);
  for (const std::string& line : lines) width = std::max(width, line.size());
  width = std::max(width, buttons.size());
  std::string frame = "+" + std::string(width + 2, '-') + "+\n";
  auto row = [&](const std::string& s, bool centre) {
    std::size_t pad = width - s.size();
    std::size_t left = centre ? pad / 2 : 0;
    return "| " + std::string(left, ' ') + s + std::string(pad - left, ' ') + " |\n";
  };
  std::string box = "\n" + frame + row(caption, false) + frame;
  for (const std::string& line : lines) box += row(line, false);
  box += row("", false) + row(buttons, true) + frame;
  if (write(tty, box.data(), box.size()) < 0) {
  }

  termios saved{};
  bool raw = tcgetattr(tty, &saved) == 0;
  if (raw) {
    termios keys = saved;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(tty, TCSANOW, &keys);
  }
  int answer = DefaultAnswer(type);
  for (;;) {
    char key = 0;
    if (read(tty, &key, 1) != 1) break;  // end of input: the default
    if (yesNo) {
      if (key == 'y' || key == 'Y') { answer = IDYES; break; }
      if (key == 'n' || key == 'N' || key == 27) { answer = IDNO; break; }
    } else if (key == '\n' || key == '\r' || key == ' ' || key == 27 || key == 'o' || key == 'O') {
      answer = IDOK;
      break;
    }
  }
  if (raw) tcsetattr(tty, TCSANOW, &saved);
  close(tty);
  return answer;
}

// Loaded icons: the handle is the slot number + 1; the slot keeps the icon's id.
std::vector<int>& Icons() {
  static NoDestructor<std::vector<int>> icons;
  return *icons;
}

struct Window {
  std::string className, title;
  Rect rect;
  bool alive;
};
std::vector<Window>& Windows() {
  static NoDestructor<std::vector<Window>> windows;
  return *windows;
}
Window* WindowOf(WindowHandle handle) {
  std::vector<Window>& windows = Windows();
  if (handle == 0 || handle > windows.size() || !windows[handle - 1].alive) return nullptr;
  return &windows[handle - 1];
}

// A valid 16x16, 16-colour .ico: ICONDIR with at least one ICONDIRENTRY of that size.
bool IsSmallIcon(const unsigned char* data, unsigned size) {
  if (data == nullptr || size < 6 + 16) return false;
  auto word = [&](unsigned at) { return static_cast<unsigned>(data[at] | (data[at + 1] << 8)); };
  if (word(0) != 0 || word(2) != 1 || word(4) < 1) return false;
  const unsigned char* entry = data + 6;
  unsigned imageSize = entry[8] | (entry[9] << 8) | (entry[10] << 16) | (static_cast<unsigned>(entry[11]) << 24);
  unsigned offset = entry[12] | (entry[13] << 8) | (entry[14] << 16) | (static_cast<unsigned>(entry[15]) << 24);
  return entry[0] == 16 && entry[1] == 16 && entry[2] == 16 && offset <= size && imageSize <= size - offset;
}

const char* GlyphOf(IconHandle icon) {
  std::vector<int>& icons = Icons();
  int id = (icon != 0 && icon <= icons.size()) ? icons[icon - 1] : 0;
  switch (id) {
    case 103: return "[local]";
    case 105: return "[remote]";
    default: return "[ ]";
  }
}

}  // namespace

void SetUiBackend(UiBackend backend) {
  State().backend = backend;
  State().backendChosen = true;
}

UiBackend CurrentUiBackend() {
  UiState& state = State();
  if (!state.backendChosen) {
    state.backend = DefaultBackend();
    state.backendChosen = true;
  }
  return state.backend;
}

// Read with stdio, not a stream: <fstream> would link the C++ library's
// locales into the platform library, whose relocations every process pays
// at its start.
bool LoadUiScript(const char* path) {
  std::FILE* in = std::fopen(path, "rbe");
  if (in == nullptr) return false;
  std::string text;
  char block[4096];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) text.append(block, got);
  std::fclose(in);
  // Lines as getline gives them: a last line without its line feed counts.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    AddUiScriptLine(text.substr(start, end - start).c_str());
    start = end + 1;
  }
  SetUiBackend(UiBackend::Scripted);
  return true;
}

void AddUiScriptLine(const char* line) {
  std::string action = UiScriptAction(line);
  if (!action.empty()) State().script.push_back(std::move(action));
}

void SetStandingAnswer(int yesOrNo) {
  State().standingAnswer = yesOrNo;
  SetUiBackend(UiBackend::Scripted);
}

namespace {

int AnswerMessageBox(const char* text, const char* caption, unsigned type) {
  switch (CurrentUiBackend()) {
    case UiBackend::Terminal: {
      int answer = TerminalFormMessageBox(text, caption, type);
      return answer >= 0 ? answer : TerminalAnswer(text, caption, type);
    }
    case UiBackend::Scripted:
      WriteBoxLine(caption, text);
      return ScriptedAnswer(type);
    case UiBackend::Headless:
      break;
  }
  WriteBoxLine(caption, text);
  return DefaultAnswer(type);
}

}  // namespace

int ShowMessageBox(WindowHandle, const char* text, const char* caption, unsigned type) {
  return AnswerMessageBox(text, caption, type);
}

void SetStandingChoice(int choice) {
  State().standingChoice = choice;
  SetUiBackend(UiBackend::Scripted);
}

bool UiScriptFailed() { return State().scriptFailed; }

std::string TakeStandingChoiceFailure() {
  std::string failure;
  failure.swap(State().choiceFailure);
  return failure;
}

std::intptr_t ShowModalDialog(const ModuleResources* module, int templateId, WindowHandle owner, DialogProc proc,
                              std::intptr_t param) {
  const DialogTemplate* tmpl = dialog::FindTemplate(module, templateId);
  if (tmpl == nullptr) return -1;
  UiBackend backend = CurrentUiBackend();
  std::intptr_t end = dialog::Run(*tmpl, owner, proc, param, [backend](dialog::Dialog& d) {
    if (backend == UiBackend::Terminal) {
      if (RunTerminalForm(d)) return;
      // Pressing a default for a person who sees nothing could save or pick
      // what they never chose, and a Cancel would say they had seen it: the
      // dialog ends as one that did not appear.
      const char* term = std::getenv("TERM");
      std::fprintf(stderr, "dialog \"%s\": the terminal (TERM=%s) cannot show it; not shown\n",
                   d.tmpl->caption != nullptr ? d.tmpl->caption : "", term != nullptr ? term : "");
      std::fflush(stderr);
      EndModalDialog(d.handle, -1);
      return;
    }
    // Line by line: each control's text is in its own encoding.
    const std::string described = dialog::Describe(d);
    for (std::size_t start = 0, lineEnd; start < described.size(); start = lineEnd + 1) {
      lineEnd = described.find('\n', start);
      if (lineEnd == std::string::npos) lineEnd = described.size();
      std::fprintf(stderr, "%s\n", Utf8(std::string_view(described).substr(start, lineEnd - start)).c_str());
    }
    std::fflush(stderr);
    if (backend != UiBackend::Scripted) {
      dialog::PressDefault(d);
      return;
    }
    UiState& state = State();
    dialog::PlayScript(d, state.script, state.standingChoice,
                       [&state](dialog::AnswerSource source, const std::string& error) {
                         if (source == dialog::AnswerSource::StandingChoice) {
                           state.choiceFailure = error;
                           return;
                         }
                         state.scriptFailed = true;
                         std::fprintf(stderr, "ui script: %s; the rest of the script is dropped\n", error.c_str());
                         std::fflush(stderr);
                       });
  });
  return end;
}

IconHandle LoadModuleIcon(const ModuleResources* module, int id) {
  if (module == nullptr) return 0;
  for (unsigned i = 0; i < module->iconCount; ++i) {
    const IconResource& icon = module->icons[i];
    if (icon.id != id) continue;
    if (!IsSmallIcon(icon.data, icon.size)) return 0;
    Icons().push_back(id);
    return static_cast<IconHandle>(Icons().size());
  }
  return 0;
}

void FreeIcon(IconHandle icon) {
  std::vector<int>& icons = Icons();
  if (icon != 0 && icon <= icons.size()) icons[icon - 1] = 0;
}

WindowHandle RegisterWindow(const char* className, const char* title) {
  // A window as large as the host's; the position is of no consequence here.
  Windows().push_back({className, title, {0, 0, 400, 300}, true});
  return static_cast<WindowHandle>(Windows().size());
}

void UnregisterWindow(WindowHandle window) {
  if (Window* w = WindowOf(window)) w->alive = false;
}

WindowHandle FindTopWindow(const char* className, const char* title) {
  std::vector<Window>& windows = Windows();
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (windows[i].alive && windows[i].className == className && windows[i].title == title)
      return static_cast<WindowHandle>(i + 1);
  return 0;
}

// The terminal stands in for a screen of the size the driver was made for.
int ScreenWidth() { return 1024; }
int ScreenHeight() { return 768; }

bool WindowRect(WindowHandle window, Rect& rect) {
  if (dialog::Dialog* d = dialog::Find(window)) {
    rect = d->rect;
    return true;
  }
  Window* w = WindowOf(window);
  if (w == nullptr) return false;
  rect = w->rect;
  return true;
}

bool MoveWindowTo(WindowHandle window, int left, int top) {
  if (dialog::Dialog* d = dialog::Find(window)) {
    d->rect = {left, top, left + d->rect.right - d->rect.left, top + d->rect.bottom - d->rect.top};
    return true;
  }
  Window* w = WindowOf(window);
  if (w == nullptr) return false;
  w->rect = {left, top, left + (w->rect.right - w->rect.left), top + (w->rect.bottom - w->rect.top)};
  return true;
}

bool NotifyIcon(std::uint32_t message, const NotifyIconData& data) {
  // Without an owner window there is no icon, as on the real desktop.
  if (WindowOf(data.hWnd) == nullptr) return false;
  if (!isatty(STDERR_FILENO)) return true;
  char tip[sizeof data.szTip + 1];
  std::memcpy(tip, data.szTip, sizeof data.szTip);
  tip[sizeof data.szTip] = '\0';
  if (message == NIM_DELETE)
    std::fprintf(stderr, "\r%-79s\r", "");
  else
    std::fprintf(stderr, "\r%-79.79s", (std::string(GlyphOf(data.hIcon)) + " " + tip).c_str());
  std::fflush(stderr);
  return true;
}

}  // namespace platform
