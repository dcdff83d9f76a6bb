/*
 * Plays the desktop for tests: message boxes, icons, windows, the notification area and dialogs
 * all read from and write to the one UiDouble behind Ui(). A test puts its answers, script lines
 * and screen size there, runs the code and then reads what was recorded. Dialogs go through the
 * shared dialog model, with a snapshot of their controls on either side of the script. State lasts
 * from call to call until ResetUi.
 */
#include <cstring>

#include "platform/common/dialog_model.h"
#include "platform/testing/doubles.h"
#include "platform/host_ui.h"

namespace platform {
namespace testing {

UiDouble& Ui() {
  static UiDouble ui;
  return ui;
}

// Handles are positions in the double's lists, so those given out before a reset mean nothing
// after it; numbering starts at 1 again.
void ResetUi() { Ui() = UiDouble{}; }

// An id with no control gives a shared blank entry with selection -1, so the result can be read
// without a check. A found entry lives only as long as this snapshot's list.
const ControlSnapshot& DialogSnapshot::Of(int id) const {
  static const ControlSnapshot none{0, "", 0, {}, -1};
  for (const ControlSnapshot& c : controls)
    if (c.id == id) return c;
  return none;
}

namespace {

DialogSnapshot Snapshot(const dialog::Dialog& d) {
  DialogSnapshot snapshot;
  for (const dialog::Control& c : d.controls)
    snapshot.controls.push_back({c.def->id, c.text, c.check, c.items, c.selection});
  return snapshot;
}

}  // namespace

}  // namespace testing

using testing::Ui;

int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned type) {
  Ui().boxes.push_back({owner, text, caption, type});
  if (!Ui().answers.empty()) {
    int answer = Ui().answers.front();
    Ui().answers.pop_front();
    return answer;
  }
  // The low four bits pick the button set: 0x24 & 0xF is 4, MB_YESNO, so the default is IDNO
  // whatever the higher bits add.
  return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

IconHandle LoadModuleIcon(const ModuleResources* module, int id) {
  if (module == nullptr) return 0;
  for (unsigned i = 0; i < module->iconCount; ++i)
    if (module->icons[i].id == id && module->icons[i].size > 0) {
      Ui().liveIcons.push_back(id);
      // The handle is the new entry's position counted from 1, which keeps 0 free for "none".
      return static_cast<IconHandle>(Ui().liveIcons.size());
    }
  return 0;
}

void FreeIcon(IconHandle icon) {
  Ui().freedIcons.push_back(icon);
  // The entry is zeroed, not erased, since erasing would shift the positions that later handles
  // stand for.
  if (icon != 0 && icon <= Ui().liveIcons.size()) Ui().liveIcons[icon - 1] = 0;
}

WindowHandle RegisterWindow(const char* className, const char* title) {
  // Key and rectangle are added together, so one handle indexes both lists.
  Ui().windowKeys.push_back(std::string(className) + "|" + title);
  Ui().windowRects.push_back({0, 0, 400, 300});
  return static_cast<WindowHandle>(Ui().windowKeys.size());
}

void UnregisterWindow(WindowHandle window) {
  if (window != 0 && window <= Ui().windowKeys.size()) Ui().windowKeys[window - 1].clear();
}

WindowHandle FindTopWindow(const char* className, const char* title) {
  std::string key = std::string(className) + "|" + title;
  // A cleared key never matches, because the sought one always holds the "|"; among duplicates the
  // earliest window wins.
  for (std::size_t i = 0; i < Ui().windowKeys.size(); ++i)
    if (Ui().windowKeys[i] == key) return static_cast<WindowHandle>(i + 1);
  return 0;
}

int ScreenWidth() { return Ui().screenWidth; }
int ScreenHeight() { return Ui().screenHeight; }

bool WindowRect(WindowHandle window, Rect& rect) {
  if (dialog::Dialog* d = dialog::Find(window)) {
    rect = d->rect;
    return true;
  }
  if (window == 0 || window > Ui().windowRects.size()) return false;
  rect = Ui().windowRects[window - 1];
  return true;
}

bool MoveWindowTo(WindowHandle window, int left, int top) {
  if (dialog::Dialog* d = dialog::Find(window)) {
    d->rect = {left, top, left + d->rect.right - d->rect.left, top + d->rect.bottom - d->rect.top};
    Ui().moves.push_back(d->rect);
    return true;
  }
  if (window == 0 || window > Ui().windowRects.size()) return false;
  Rect& r = Ui().windowRects[window - 1];
  // Width and height carry over: {0, 0, 400, 300} moved to 10, 20 becomes {10, 20, 410, 320}.
  r = {left, top, left + r.right - r.left, top + r.bottom - r.top};
  Ui().moves.push_back(r);
  return true;
}

bool NotifyIcon(std::uint32_t message, const NotifyIconData& data) {
  Ui().notifications.push_back({message, data});
  return data.hWnd != 0;
}

void SetUiBackend(UiBackend backend) { Ui().backend = backend; }
UiBackend CurrentUiBackend() { return Ui().backend; }
bool LoadUiScript(const char*) { return false; }
void AddUiScriptLine(const char* line) { Ui().dialogScript.emplace_back(line); }
void SetStandingAnswer(int) {}
void SetStandingChoice(int choice) { Ui().standingChoice = choice; }
bool UiScriptFailed() { return !Ui().scriptErrors.empty(); }
std::string TakeStandingChoiceFailure() {
  std::string failure;
  // The swap empties the stored text, so each failure is handed out once.
  failure.swap(Ui().choiceFailure);
  return failure;
}

// Every dialog is played from the double's script, whatever the backend, and
// recorded with its controls as they stood after opening and at the end.
std::intptr_t ShowModalDialog(const ModuleResources* module, int templateId, WindowHandle owner, DialogProc proc,
                              std::intptr_t param) {
  const DialogTemplate* tmpl = dialog::FindTemplate(module, templateId);
  if (tmpl == nullptr) return -1;
  // An index is kept, not a reference: a dialog opened from this one's procedure adds its own
  // record, which could move the earlier ones.
  std::size_t slot = Ui().dialogs.size();
  Ui().dialogs.push_back({templateId, owner, 0, {}, {}, "", 0});
  std::intptr_t result = dialog::Run(*tmpl, owner, proc, param, [slot](dialog::Dialog& d) {
    Ui().dialogs[slot].handle = d.handle;
    Ui().dialogs[slot].opened = testing::Snapshot(d);
    Ui().dialogs[slot].openedText = dialog::Describe(d);
    // The clock moves after the opening snapshot and before the first action, as if someone had
    // taken that long to respond.
    testing::AdvanceMonotonic(Ui().dialogMs);
    // Script errors pile up in a list, while a standing choice's failure overwrites the one
    // before.
    dialog::PlayScript(d, Ui().dialogScript, Ui().standingChoice,
                       [](dialog::AnswerSource source, const std::string& error) {
                         (source == dialog::AnswerSource::Script ? Ui().scriptErrors.emplace_back() : Ui().choiceFailure) =
                             error;
                       });
    Ui().dialogs[slot].closed = testing::Snapshot(d);
  });
  Ui().dialogs[slot].result = result;
  return result;
}

}  // namespace platform
