// Dialogs on the real API: a template written into the program's resources by
// make_rc, shown with DialogBoxParamA, and driven through its windows by the
// automation thread as a person would.
#include <gtest/gtest.h>

#include <windows.h>

#include <new>
#include <string>

#include "platform/host_ui.h"
#include "platform/ui.h"
#include "platform/win32/ui_automation.h"
#include "resources/module_resources.h"
#include "tests/windows/test_dialog.h"

namespace vcddb::test {
namespace {

// Shows a test dialog modally and compares what its controls end up holding with what a scripted
// person was told to do. Each test queues script lines or a standing choice first, because the
// modal call returns only once the dialog is closed. Meanwhile the dialog procedure fills the
// controls, checks them against the template and records the outcome in the global seen, which the
// test reads afterwards. The fixture resets that record before each of its tests. A separate test
// makes the shipped module's dialogs and runs the same template comparison on them.
struct Seen {
  std::intptr_t initParam = 0;
  std::string path;
  int checked = -1;
  int radio = -1;
  // Starts at neither an index nor LB_ERR (-1), the list box's answer for no selection, so a field
  // that was never filled in shows.
  int selection = -2;
  int comboSelection = -2;
  std::string comboText;
  int applied = 0;
  bool refuseOk = false;  // OK leaves the dialog open, as a failed check would
  int refused = 0;
  std::string problems;  // what the template check found
} seen;

std::string Problems(HWND dialog, const platform::DialogTemplate& t);

void CheckControlsAgainstTheTemplate(HWND dialog) { seen.problems = Problems(dialog, kTestDialog); }

// What differs between a dialog made from the resource script and the table
// it was written from: each control's class, text, position and size in
// dialog units, and tab stop; the caption.
std::string Problems(HWND dialog, const platform::DialogTemplate& t) {
  // Only the problems string of this local is used. The global seen stays untouched, so the
  // module's test can call this as well.
  Seen found;
  for (unsigned i = 0; i < t.controlCount; ++i) {
    const platform::DialogControl& c = t.controls[i];
    if (c.id == platform::IDC_STATIC) continue;  // many share the id; GetDlgItem finds one
    HWND control = GetDlgItem(dialog, c.id);
    if (control == nullptr) {
      found.problems += "no control " + std::to_string(c.id) + "; ";
      continue;
    }
    char className[32] = {};
    GetClassNameA(control, className, sizeof className);
    // Kinds not named here are expected to be of class Button.
    const char* expected = c.kind == platform::ControlKind::Edit          ? "Edit"
                           : c.kind == platform::ControlKind::ListBox     ? "ListBox"
                           : c.kind == platform::ControlKind::ComboBox ||
                                     c.kind == platform::ControlKind::DropDownList
                               ? "ComboBox"
                           : c.kind == platform::ControlKind::Label ? "Static"
                                                                    : "Button";
    if (lstrcmpiA(className, expected) != 0) found.problems += std::to_string(c.id) + " is a " + className + "; ";
    // Position and size in dialog units, as the template gives them.
    // Mapped as the dialog manager maps them: origin and size each on its own.
    RECT units{c.x, c.y, c.cx, c.cy};
    // The rectangle's right and bottom carry width and height, not edges, because each value is
    // rounded by itself. With a base width of 6 pixels to 4 units, x = 1 and cx = 1 map to 2 each,
    // while an edge at 2 would map to 3.
    MapDialogRect(dialog, &units);
    RECT actual{};
    GetWindowRect(control, &actual);
    // From screen to the dialog's client area, the origin that template positions count from.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&actual), 2);
    // The height a template gives a combo box includes its dropped list, while the window
    // rectangle covers the closed box, so height is not compared for these.
    bool combo = c.kind == platform::ControlKind::ComboBox || c.kind == platform::ControlKind::DropDownList;
    if (actual.left != units.left || actual.top != units.top || actual.right - actual.left != units.right ||
        (!combo && actual.bottom - actual.top != units.bottom))
      found.problems += std::to_string(c.id) + " is not where the template puts it; ";
    // Holds 127 characters; a longer template text would be cut here and reported as different.
    char text[128] = {};
    GetWindowTextA(control, text, sizeof text);
    if (c.kind != platform::ControlKind::ComboBox && std::string(text) != c.text)
      found.problems += std::to_string(c.id) + " reads \"" + text + "\"; ";
    LONG style = GetWindowLongA(control, GWL_STYLE);
    if ((static_cast<std::uint32_t>(style) & WS_TABSTOP) != (c.style & WS_TABSTOP))
      found.problems += std::to_string(c.id) + " tab stop differs; ";
  }
  char caption[64] = {};
  GetWindowTextA(dialog, caption, sizeof caption);
  if (std::string(caption) != t.caption) found.problems += "caption \"" + std::string(caption) + "\"; ";
  return found.problems;
}

// The dialog's result tells which way it closed: 7 for OK, 8 for Cancel, 100 plus the zero-based
// entry for a double-click in the list.
std::intptr_t TestDialogProc(platform::WindowHandle dialog, unsigned message, std::uintptr_t wParam,
                             std::intptr_t lParam) {
  switch (message) {
    case WM_INITDIALOG:
      seen.initParam = lParam;
      // Must come before the lines below, which change texts that the check compares with the
      // template.
      CheckControlsAgainstTheTemplate(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(dialog)));
      platform::SetItemText(dialog, kTestEdit, "C:\\old");
      platform::SetItemCheck(dialog, kTestRadioA, BST_CHECKED);
      for (const char* item : {"rock\tThe Lantern Makers", "misc\tOther", "jazz\tNight Ferry"})
        platform::ListAddItem(dialog, kTestList, item);
      platform::ListSelect(dialog, kTestList, 0);
      {
        // The braces confine this variable: C++ lets no later case label jump past its
        // initialisation.
        int stop = 40;
        platform::ListSetTabStops(dialog, kTestList, 1, &stop);
      }
      for (const char* item : {"cddb.example.org", "freedb.example.net"})
        platform::ComboAddItem(dialog, kTestCombo, item);
      platform::ComboSelect(dialog, kTestCombo, 0);
      return 1;
    case WM_COMMAND: {
      int id = platform::CommandId(wParam);
      unsigned note = platform::CommandNotification(wParam);
      // Reads the controls while they still exist; each path that closes the dialog calls it
      // before ending the dialog.
      auto capture = [&] {
        char path[260] = {};
        platform::GetItemText(dialog, kTestEdit, path, sizeof path);
        seen.path = path;
        seen.checked = platform::ItemCheck(dialog, kTestCheck);
        // Anything but a checked B counts as A, so A here does not prove that A is checked.
        seen.radio = platform::ItemCheck(dialog, kTestRadioB) == BST_CHECKED ? kTestRadioB : kTestRadioA;
        seen.selection = platform::ListSelection(dialog, kTestList);
        seen.comboSelection = platform::ComboSelection(dialog, kTestCombo);
        char combo[128] = {};
        platform::GetItemText(dialog, kTestCombo, combo, sizeof combo);
        seen.comboText = combo;
      };
      if (id == kTestApply && note == BN_CLICKED) {
        ++seen.applied;
        return 1;
      }
      if (id == kTestList && note == LBN_DBLCLK) {
        capture();
        // Uses the selection just captured: the second entry has index 1 and gives 101.
        platform::EndModalDialog(dialog, 100 + seen.selection);
        return 1;
      }
      // Only OK is refused, and before anything is captured; Cancel still gets through and closes
      // the dialog.
      if (id == IDOK && seen.refuseOk) {
        ++seen.refused;
        return 1;
      }
      // The notification code is not tested, so Enter and Esc, which arrive as IDOK and IDCANCEL,
      // would close the dialog too.
      if (id == IDOK || id == IDCANCEL) {
        capture();
        platform::EndModalDialog(dialog, id == IDOK ? 7 : 8);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

class WindowsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { seen = Seen{}; }
  // Blocks until the dialog closes; 42 is the value that the procedure should receive as lParam of
  // WM_INITDIALOG.
  std::intptr_t Show() {
    return platform::ShowModalDialog(&kTestModule, kTestDialogId, 0, TestDialogProc, 42);
  }
};

// Script entries count from 1 and list indexes from 0, so "select 1008 3" ends as selection 2. The
// second "check 1000" must leave the box checked, where a plain click would clear it. "press 1" is
// IDOK, hence 7.
TEST_F(WindowsDialogTest, TemplateFromTheResourceScriptAndAPersonsEdits) {
  for (const char* line : {"set 1003 D:\\cddb \"new\"", "check 1000", "check 1002", "select 1008 3",
                           "set 1004 cddb.local.test", "press 1010", "check 1000", "press 1"})
    platform::AddUiScriptLine(line);
  EXPECT_EQ(Show(), 7);
  EXPECT_EQ(seen.problems, "");
  EXPECT_EQ(seen.initParam, 42);
  EXPECT_EQ(seen.path, "D:\\cddb \"new\"");
  EXPECT_EQ(seen.checked, BST_CHECKED);
  EXPECT_EQ(seen.radio, kTestRadioB);  // the radio group moved with the click
  EXPECT_EQ(seen.selection, 2);
  EXPECT_EQ(seen.comboText, "cddb.local.test");
  EXPECT_EQ(seen.applied, 1);
  EXPECT_FALSE(platform::UiScriptFailed());
}

TEST_F(WindowsDialogTest, DoubleClickInTheListAndCancel) {
  platform::AddUiScriptLine("double-click 1008 2");
  EXPECT_EQ(Show(), 101);
  platform::AddUiScriptLine("select 1008 3");
  // Without an entry number the double-click falls on the selected one: entry 3, index 2, result
  // 102.
  platform::AddUiScriptLine("double-click 1008");
  EXPECT_EQ(Show(), 102);
  platform::AddUiScriptLine("press 2");
  EXPECT_EQ(Show(), 8);
  EXPECT_EQ(seen.selection, 0);  // the init selection; Cancel left it
}

TEST_F(WindowsDialogTest, StandingChoiceSelectsAndPressesOk) {
  platform::SetStandingChoice(3);
  EXPECT_EQ(Show(), 7);
  EXPECT_EQ(seen.selection, 2);
  platform::SetStandingChoice(platform::kChoiceCancel);
  EXPECT_EQ(Show(), 8);
  // An entry the list lacks cancels, rather than take the first, and the
  // host is told why.
  platform::SetStandingChoice(4);
  EXPECT_EQ(Show(), 8);
  EXPECT_NE(platform::TakeStandingChoiceFailure().find("lists 3 entries, no entry 4; it was cancelled"),
            std::string::npos);
  // Taking the failure clears it, so a second call finds nothing.
  EXPECT_EQ(platform::TakeStandingChoiceFailure(), "");
}

TEST_F(WindowsDialogTest, WithoutScriptTheDefaultButtonIsPressed) {
  platform::SetUiBackend(platform::UiBackend::Scripted);
  platform::AddUiScriptLine("uncheck 1000");  // already unchecked: nothing to click
  // The script line closes nothing, so 7 shows that OK was pressed after the script ran out.
  EXPECT_EQ(Show(), 7);
  EXPECT_EQ(seen.checked, 0);
  EXPECT_EQ(seen.path, "C:\\old");
  EXPECT_FALSE(platform::UiScriptFailed());
}

TEST_F(WindowsDialogTest, ADialogItsDefaultButtonDoesNotCloseIsCancelled) {
  // Set after SetUp has reset the record and before the dialog opens.
  seen.refuseOk = true;
  platform::SetStandingChoice(2);
  EXPECT_EQ(Show(), 8);
  // OK is tried once and then given up for Cancel, rather than pressed again and again.
  EXPECT_EQ(seen.refused, 1);
}

// The cases cover an unknown control, entries 4 and 0 of a list numbered 1 to 3, actions on the
// wrong kind of control, an unknown verb and a missing operand. Had the queued "press 1" been
// carried out, the result would be 7, not 8.
TEST_F(WindowsDialogTest, AnActionTheDialogCannotTakeCancelsItAndDropsTheScript) {
  struct Case {
    const char* action;
  } cases[] = {{"press 4242"}, {"select 1008 4"}, {"select 1008 0"}, {"set 1000 text"}, {"check 1003"},
               {"double-click 1004"}, {"wiggle 1000"}, {"press"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    platform::AddUiScriptLine(c.action);
    platform::AddUiScriptLine("press 1");  // dropped with the rest
    EXPECT_EQ(Show(), 8);
    EXPECT_TRUE(platform::UiScriptFailed());
    // A wait of zero: the automation must already be finished when the call returns.
    EXPECT_TRUE(platform::win32::WaitAutomationDone(0));
  }
}

// A procedure that runs out of memory: at its init, or at a button.
unsigned throwAt = 0;
std::intptr_t ThrowingDialogProc(platform::WindowHandle dialog, unsigned message, std::uintptr_t wParam,
                                 std::intptr_t lParam) {
  // Limited to IDOK because controls send WM_COMMAND for other reasons too, such as an edit whose
  // text is set during init.
  if (message == throwAt && (message != WM_COMMAND || platform::CommandId(wParam) == IDOK)) throw std::bad_alloc();
  return TestDialogProc(dialog, message, wParam, lParam);
}

// The procedure is called from the system's own frames, which a C++ exception must not unwind. The
// test holds that the exception reaches the caller of ShowModalDialog instead, from init and from
// a button alike.
TEST_F(WindowsDialogTest, WhatTheProcedureThrowsComesOutOfTheCallNotThroughTheSystem) {
  for (unsigned message : {static_cast<unsigned>(WM_INITDIALOG), static_cast<unsigned>(WM_COMMAND)}) {
    SCOPED_TRACE(message);
    throwAt = message;
    if (message == WM_COMMAND) platform::AddUiScriptLine("press 1");
    EXPECT_THROW(platform::ShowModalDialog(&kTestModule, kTestDialogId, 0, ThrowingDialogProc, 42), std::bad_alloc);
    throwAt = 0;
    // Lets the automation of the failed dialog end before lines for the next one are queued.
    platform::win32::WaitAutomationDone(5000);
    // The dialog is gone and the next one works as ever.
    EXPECT_EQ(platform::ActiveWindow(), 0);
    platform::AddUiScriptLine("press 2");
    EXPECT_EQ(Show(), 8);
  }
}

// Handles nothing, so the controls keep exactly what the template gave them.
INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST(WindowsModuleDialogsTest, TheModulesTemplatesAreItsTables) {
  std::string path = VCDDB_MODULE_PATH;
  // Wine maps the Unix root to drive Z:, so "/tmp/a.dll" becomes "Z:\tmp\a.dll" once the slashes
  // are turned.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  HMODULE module = LoadLibraryA(path.c_str());
  ASSERT_NE(module, nullptr) << path;
  // Keeps the loop below from passing with hardly anything to compare.
  ASSERT_GE(kModuleResources.dialogCount, 2u);
  for (unsigned d = 0; d < kModuleResources.dialogCount; ++d) {
    const platform::DialogTemplate& t = *kModuleResources.dialogs[d];
    SCOPED_TRACE(t.caption);
    HWND dialog = CreateDialogParamA(module, MAKEINTRESOURCEA(t.id), nullptr, QuietDialogProc, 0);
    ASSERT_NE(dialog, nullptr) << "template " << t.id << ": error " << GetLastError();
    EXPECT_EQ(Problems(dialog, t), "");
    DestroyWindow(dialog);
  }
  FreeLibrary(module);
}

// An id with no template and a null module both give -1, which no way of closing the dialog
// returns.
TEST_F(WindowsDialogTest, NoSuchTemplate) {
  EXPECT_EQ(platform::ShowModalDialog(&kTestModule, 901, 0, TestDialogProc, 0), -1);
  EXPECT_EQ(platform::ShowModalDialog(nullptr, kTestDialogId, 0, TestDialogProc, 0), -1);
}

}  // namespace
}  // namespace vcddb::test
