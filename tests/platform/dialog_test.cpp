// The dialog machinery of the Linux stand-in, scripted and headless, on a
// small template of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/dialog_fixture.h"
#include "platform/host_ui.h"

namespace vcddb::test {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Script lines wait in one queue that outlives a single dialog. A line that one Run leaves
// unplayed is played by the next, so a test that runs several dialogs depends on what the earlier
// ones consumed.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With 0 there is no standing answer: a dialog whose script runs out without closing it gets
    // its default button pressed.
    SetStandingChoice(0);  // also selects the scripted backend
  }
  static void Script(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) AddUiScriptLine(line.c_str());
  }
  // Runs the dialog, keeping what it wrote to stderr.
  std::intptr_t Run() {
    // Only one stderr capture can be open at a time, so the matching GetCapturedStderr must come
    // before the next capture begins.
    CaptureStderr();
    std::intptr_t result = ShowTestDialog();
    err = GetCapturedStderr();
    return result;
  }
  // Looks for the pair anywhere in the log, so it proves neither order nor count.
  bool Saw(int id, unsigned notification) const {
    for (const auto& c : testLog.commands)
      if (c.first == id && c.second == notification) return true;
    return false;
  }
  // Overwritten by each Run, so checks on it concern the latest dialog only.
  std::string err;
};

TEST_F(DialogTest, ScriptedActionsReachTheControlsAndTheProcedure) {
  // Scripts number list items from 1 while the log holds indexes from 0: "select 12 2" ends as
  // list 1. The text of "set" is the rest of the line, with its double space kept.
  Script({"check 10", "set 11 hello  world", "select 12 2", "select 13 2", "set 14 gamma", "press 1"});
  EXPECT_EQ(Run(), 1);
  EXPECT_TRUE(testLog.checked);
  EXPECT_EQ(testLog.edit, "hello  world");
  EXPECT_EQ(testLog.list, 1);
  EXPECT_EQ(testLog.drop, "Two");
  EXPECT_EQ(testLog.dropIndex, 1);
  EXPECT_EQ(testLog.combo, "gamma");
  EXPECT_EQ(testLog.comboIndex, CB_ERR);  // typed, not chosen
  EXPECT_TRUE(Saw(kCheck, BN_CLICKED));
  EXPECT_TRUE(Saw(kEdit, EN_CHANGE));
  EXPECT_TRUE(Saw(kList, LBN_SELCHANGE));
  EXPECT_TRUE(Saw(kDrop, CBN_SELCHANGE));
  EXPECT_TRUE(Saw(kCombo, CBN_EDITCHANGE));
  EXPECT_FALSE(UiScriptFailed());
  // The procedure saw its own dialog as the active window while it opened.
  EXPECT_GE(testLog.active, kFirstDialogHandle);
  EXPECT_EQ(ActiveWindow(), 0u);
}

TEST_F(DialogTest, CheckOnACheckedBoxDoesNotClickIt) {
  // The second "check" and the second "uncheck" find the box already in that state, which leaves
  // two clicks from four actions.
  Script({"check 10", "check 10", "uncheck 10", "uncheck 10", "press 2"});
  EXPECT_EQ(Run(), 0);
  int clicks = 0;
  for (const auto& c : testLog.commands) clicks += c.first == kCheck;
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(testLog.checked);
}

TEST_F(DialogTest, EditFieldsAndCombosKeepInitialValues) {
  Script({"press 1"});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(testLog.edit, "");
  EXPECT_EQ(testLog.drop, "");
  // A drop-down list opens with nothing selected, unlike the combo box below, which opens on its
  // first item.
  EXPECT_EQ(testLog.dropIndex, CB_ERR);
  EXPECT_EQ(testLog.combo, "alpha");
  EXPECT_EQ(testLog.comboIndex, 0);
  EXPECT_EQ(testLog.list, LB_ERR);
}

// A box that the dialog shows takes "ok" from the script, and leaves a
// dialog action for the dialog.
TEST_F(DialogTest, BoxOverTheDialogTakesOnlyBoxAnswers) {
  // The first "press 1" is refused with a box, which "ok" answers. The second is refused again,
  // but "set 11 x" is no box answer: it stays queued while the box goes away, then fills the name
  // so that the third press succeeds.
  Script({"check 10", "press 1", "ok", "press 1", "set 11 x", "press 1"});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(testLog.edit, "x");
  // Searching again from one past the first hit proves that the box was shown twice.
  std::size_t first = err.find("Test: Option A needs a name");
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_NE(err.find("Test: Option A needs a name", first + 1), std::string::npos) << err;
  EXPECT_FALSE(UiScriptFailed());
}

TEST_F(DialogTest, DoubleClickAndClose) {
  // With an item number the action selects that item first; without one, as in the next script, it
  // acts on the current selection.
  Script({"double-click 12 2"});
  EXPECT_EQ(Run(), kDoubleClicked);
  EXPECT_EQ(testLog.list, 1);

  Script({"select 12 1", "double-click 12"});
  EXPECT_EQ(Run(), kDoubleClicked);
  EXPECT_EQ(testLog.list, 0);

  // Closing the window reaches the procedure as a Cancel command, hence the result 0.
  Script({"check 10", "close"});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Saw(IDCANCEL, BN_CLICKED));
}

TEST_F(DialogTest, BadActionsAreNamedAndCancelTheDialog) {
  struct Case {
    const char* action;
    const char* message;
  };
  const Case cases[] = {
      {"check 99", "dialog \"Test dialog\" has no control 99 (in \"check 99\")"},
      {"press 1013", "dialog \"Test dialog\" has no control 1013"},
      {"check 11", "control 11 of dialog \"Test dialog\" is an edit field, not a check box"},
      {"set 10 text", "control 10 of dialog \"Test dialog\" is a check box, not an edit field or a combo box"},
      {"select 12 3", "list 12 of dialog \"Test dialog\" has 2 items, no item 3"},
      {"select 12 0", "has 2 items, no item 0"},
      {"select 12 x", "\"select 12 x\" needs an item number, from 1"},
      {"double-click 12", "has no item selected to double-click"},
      {"double-click 13 1", "is a drop-down list, not a list box"},
      {"press abc", "\"press abc\" needs a control number"},
      {"ok", "\"ok\" answers a message box, but dialog \"Test dialog\" has none open"},
      {"frobnicate 10", "unknown action \"frobnicate 10\""},
  };
  for (const Case& c : cases) {
    // The good line before shows that the script was under way. Had the two after it been played,
    // the edit would read "never" and the result could be 1; left in the queue, they would spoil
    // the next case.
    Script({"check 10", c.action, "set 11 never", "press 1"});
    EXPECT_EQ(Run(), 0) << c.action;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.action << "\n" << err;
    EXPECT_NE(err.find("the rest of the script is dropped"), std::string::npos) << err;
    EXPECT_EQ(testLog.edit, "") << c.action;  // nothing after the bad line was played
    EXPECT_TRUE(UiScriptFailed());
  }
}

TEST_F(DialogTest, StandingChoiceAnswersOnceTheScriptIsDone) {
  // Entry 2 is counted from 1, so index 1 is selected and the dialog accepted without any script.
  SetStandingChoice(2);
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(testLog.list, 1);

  SetStandingChoice(kChoiceCancel);
  // Script lines go first; the standing cancel applies only when they are used up, so the typed
  // text is still logged.
  Script({"set 11 typed"});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(testLog.edit, "typed");

  // An entry the list lacks cancels, and is told to the host, which gave the
  // choice (not written as if a script had failed).
  SetStandingChoice(3);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(TakeStandingChoiceFailure(), "the \"Test dialog\" dialog lists 2 entries, no entry 3; it was cancelled");
  // Taking the failure clears it, so a second call gets an empty string.
  EXPECT_EQ(TakeStandingChoiceFailure(), "");
  EXPECT_EQ(err.find("ui script"), std::string::npos) << err;
  EXPECT_FALSE(UiScriptFailed());
}

TEST_F(DialogTest, WithoutScriptOrChoiceTheDefaultButtonIsPressed) {
  Script({"set 11 left"});
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(testLog.edit, "left");
}

TEST_F(DialogTest, ADialogThatWillNotCloseEndsWithMinusOne) {
  // OK is refused (Option A without a name), Cancel is ignored.
  Script({"check 10", "press 15"});
  // -1 stays distinct from the 0 of a cancelled dialog.
  EXPECT_EQ(Run(), -1);
  EXPECT_TRUE(Saw(IDOK, BN_CLICKED));
  EXPECT_TRUE(Saw(IDCANCEL, BN_CLICKED));
}

TEST_F(DialogTest, UnknownTemplateOrNoProcedureIsMinusOne) {
  // Each call spoils one argument and keeps the others good: the template number, the module, then
  // the procedure.
  EXPECT_EQ(ShowModalDialog(&kTestModule, 901, 0, TestDialogProc, 0), -1);
  EXPECT_EQ(ShowModalDialog(nullptr, kTestTemplate, 0, TestDialogProc, 0), -1);
  EXPECT_EQ(ShowModalDialog(&kTestModule, kTestTemplate, 0, nullptr, 0), -1);
}

TEST_F(DialogTest, HeadlessWritesTheDialogAndPressesTheDefault) {
  SetUiBackend(UiBackend::Headless);
  Script({"check 10"});  // scripts are not played without the scripted backend
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(testLog.checked);
  for (const char* text : {"dialog \"Test dialog\"", "-- Things --", "[ ] Option A (10)", "Name", "edit (11): ",
                           "list (12):", "1. rock      first", "2. jazz      second", "drop-down (13): ",
                           "drop-down (14): alpha", "* 1. alpha", "<<OK>> (1)", "< Cancel > (2)"})
    EXPECT_NE(err.find(text), std::string::npos) << text << "\n" << err;
  SetUiBackend(UiBackend::Scripted);
  Script({"press 2"});  // the line left above is played now, then this one
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(testLog.checked);
}

TEST_F(DialogTest, DialogsAreWindowsThatMoveAndKeepTheirSize) {
  // Static because a lambda passed as a plain function pointer cannot capture locals.
  static Rect before, after;
  static bool moved;
  auto proc = [](WindowHandle dialog, unsigned message, std::uintptr_t wParam, std::intptr_t) -> std::intptr_t {
    if (message == WM_INITDIALOG) {
      WindowRect(dialog, before);
      moved = MoveWindowTo(dialog, 100, 50);
      WindowRect(dialog, after);
      return 1;
    }
    // 7 is a value no button gives, so getting it back shows that the result comes from
    // EndModalDialog.
    if (message == WM_COMMAND && CommandId(wParam) == IDCANCEL) EndModalDialog(dialog, 7);
    return 1;
  };
  Script({"close"});
  CaptureStderr();
  EXPECT_EQ(ShowModalDialog(&kTestModule, kTestTemplate, 0, proc, 0), 7);
  GetCapturedStderr();
  EXPECT_TRUE(moved);
  // Templates are measured in dialog units, a quarter of the base width and an eighth of the base
  // height. With a base of 6 by 13, 210 by 130 units become 315 by 211 pixels, the fraction
  // dropped.
  EXPECT_EQ(before.right - before.left, 210 * 6 / 4);
  EXPECT_EQ(before.bottom - before.top, 130 * 13 / 8);
  EXPECT_EQ(after.left, 100);
  EXPECT_EQ(after.top, 50);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  Rect gone{};
  // No dialog is active any more, so the handle is 0 and has no rectangle.
  EXPECT_FALSE(WindowRect(ActiveWindow(), gone));
}

}  // namespace
}  // namespace vcddb::test
