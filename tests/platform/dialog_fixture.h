// A small dialog for testing the dialog machinery: one control of each kind,
// and a procedure that keeps what it was told.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/ui.h"

namespace vcddb::test {

using namespace platform;

// Defines a dialog template and the procedure that serves it, so that tests can compare what they
// played with what the procedure saw. ShowTestDialog clears the shared testLog and opens the
// template. TestDialogProc fills the lists, logs each command, and on OK, Cancel or a list
// double-click copies the controls into testLog before it ends the dialog. The variables are
// inline, so all source files of a program share one testLog.
inline constexpr int kTestTemplate = 900;
inline constexpr int kCheck = 10, kEdit = 11, kList = 12, kDrop = 13, kCombo = 14, kStubborn = 15;
// Differs from OK's 1 and Cancel's 0, so the result alone tells how the dialog ended.
inline constexpr int kDoubleClicked = 3;

inline const DialogControl kTestControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "Things", 4, 4, 200, 100, BS_GROUPBOX},
    {kCheck, ControlKind::CheckBox, "Option A", 10, 14, 80, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
    {IDC_STATIC, ControlKind::Label, "Name", 10, 28, 30, 8, SS_LEFT},
    {kEdit, ControlKind::Edit, "", 44, 26, 100, 14, ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER},
    {kList, ControlKind::ListBox, "", 10, 44, 180, 40,
     LBS_NOTIFY | LBS_USETABSTOPS | WS_VSCROLL | WS_TABSTOP | WS_BORDER},
    {kDrop, ControlKind::DropDownList, "", 10, 88, 80, 40, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {kCombo, ControlKind::ComboBox, "", 100, 88, 80, 40, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP},
    {IDOK, ControlKind::DefaultPushButton, "OK", 10, 110, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDCANCEL, ControlKind::PushButton, "Cancel", 140, 110, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    {kStubborn, ControlKind::PushButton, "Stubborn", 70, 110, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
};
inline const DialogTemplate kTestDialog = {
    kTestTemplate, "Test dialog", 210, 130, "MS Sans Serif", 8,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    kTestControls, sizeof kTestControls / sizeof kTestControls[0]};
inline const DialogTemplate* const kTestDialogs[] = {&kTestDialog};
inline const ModuleResources kTestModule = {nullptr, 0, kTestDialogs, 1};

// What the procedure saw and read when it ended.
struct TestDialogLog {
  std::vector<std::pair<int, unsigned>> commands;  // id, notification
  bool checked = false;
  std::string edit, drop, combo;
  // LB_ERR and CB_ERR are -1 too, so a run that never reached ReadBack looks the same here as one
  // with nothing selected.
  int list = -1, dropIndex = -1, comboIndex = -1;
  WindowHandle active = 0;
  bool stubborn = false;  // ignore Cancel, as a broken procedure would
};
inline TestDialogLog testLog;

// Each ending in TestDialogProc calls this before EndModalDialog, while the controls can still be
// read.
inline void ReadBack(WindowHandle dialog) {
  char text[64];
  testLog.checked = ItemCheck(dialog, kCheck) == BST_CHECKED;
  GetItemText(dialog, kEdit, text, sizeof text);
  testLog.edit = text;
  GetItemText(dialog, kDrop, text, sizeof text);
  testLog.drop = text;
  GetItemText(dialog, kCombo, text, sizeof text);
  testLog.combo = text;
  testLog.list = ListSelection(dialog, kList);
  testLog.dropIndex = ComboSelection(dialog, kDrop);
  testLog.comboIndex = ComboSelection(dialog, kCombo);
}

// OK is refused while Option A is checked and the name is empty.
inline std::intptr_t TestDialogProc(WindowHandle dialog, unsigned message, std::uintptr_t wParam, std::intptr_t) {
  if (message == WM_INITDIALOG) {
    testLog.active = ActiveWindow();
    // The tab splits the row into columns at the stop set below, which the list honours because of
    // LBS_USETABSTOPS in the template.
    ListAddItem(dialog, kList, "rock\tfirst");
    ListAddItem(dialog, kList, "jazz\tsecond");
    int stops[] = {40};
    ListSetTabStops(dialog, kList, 1, stops);
    ComboAddItem(dialog, kDrop, "One");
    ComboAddItem(dialog, kDrop, "Two");
    ComboAddItem(dialog, kCombo, "alpha");
    ComboAddItem(dialog, kCombo, "beta");
    // Only kCombo starts with a choice. kDrop has none, so its text reads back empty and its index
    // as CB_ERR.
    ComboSelect(dialog, kCombo, 0);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  int id = CommandId(wParam);
  unsigned notification = CommandNotification(wParam);
  // Logged before anything is decided, so a refused OK or an ignored Cancel still shows up.
  testLog.commands.emplace_back(id, notification);
  if (id == IDOK) {
    char name[64];
    GetItemText(dialog, kEdit, name, sizeof name);
    if (ItemCheck(dialog, kCheck) == BST_CHECKED && name[0] == '\0') {
      ShowMessageBox(dialog, "Option A needs a name", "Test", MB_OK);
      // Without EndModalDialog the dialog stays open for another try, and nothing is read back.
      return 1;
    }
    ReadBack(dialog);
    EndModalDialog(dialog, 1);
  } else if (id == IDCANCEL && !testLog.stubborn) {
    ReadBack(dialog);
    EndModalDialog(dialog, 0);
  } else if (id == kList && notification == LBN_DBLCLK) {
    ReadBack(dialog);
    EndModalDialog(dialog, kDoubleClicked);
  } else if (id == kStubborn) {
    // Holds until ShowTestDialog resets testLog. OK and a double-click can still end the dialog.
    testLog.stubborn = true;
  }
  return 1;
}

inline std::intptr_t ShowTestDialog() {
  testLog = TestDialogLog{};
  return ShowModalDialog(&kTestModule, kTestTemplate, 0, TestDialogProc, 0);
}

}  // namespace vcddb::test
