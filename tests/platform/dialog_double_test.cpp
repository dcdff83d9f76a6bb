// The test doubles drive dialogs by script too, and record what each dialog
// showed when it opened and held when it ended.
#include <gtest/gtest.h>

#include "platform/testing/doubles.h"
#include "tests/platform/dialog_fixture.h"
#include "platform/host_ui.h"

namespace vcddb::test {
namespace {

using platform::testing::ResetUi;
using platform::testing::Ui;

// Plays scripts against the fixture's dialog and checks what the shared Ui() state recorded about
// it. ResetUi comes first, then the script, answers or standing choice are set, and ShowTestDialog
// runs the dialog to its end. A message box raised on the way takes its reply from answers, not
// from dialogScript.
TEST(DialogDoubleTest, PlaysTheScriptAndRecordsBothStates) {
  ResetUi();
  Ui().dialogScript = {"check 10", "press 1", "set 11 n", "select 13 1", "press 1"};
  Ui().answers = {IDOK};
  EXPECT_EQ(ShowTestDialog(), 1);
  ASSERT_EQ(Ui().dialogs.size(), 1u);
  const auto& call = Ui().dialogs[0];
  EXPECT_EQ(call.templateId, kTestTemplate);
  EXPECT_EQ(call.result, 1);
  EXPECT_EQ(call.opened.Of(kCheck).check, BST_UNCHECKED);
  EXPECT_EQ(call.opened.Of(kCombo).text, "alpha");
  EXPECT_EQ(call.opened.Of(kList).items.size(), 2u);
  EXPECT_EQ(call.closed.Of(kCheck).check, BST_CHECKED);
  EXPECT_EQ(call.closed.Of(kEdit).text, "n");
  EXPECT_EQ(call.closed.Of(kDrop).selection, 0);
  EXPECT_NE(call.openedText.find("[ ] Option A (10)"), std::string::npos);
  // The refused OK's box is owned by the dialog.
  ASSERT_EQ(Ui().boxes.size(), 1u);
  EXPECT_EQ(Ui().boxes[0].owner, call.handle);
  EXPECT_EQ(Ui().boxes[0].text, "Option A needs a name");
  EXPECT_TRUE(Ui().scriptErrors.empty());
}

TEST(DialogDoubleTest, ErrorsAreRecordedAndStandingChoiceAnswers) {
  ResetUi();
  // The unknown control drops "press 1" as well, so the dialog ends as cancelled with 0 and not
  // with OK's 1.
  Ui().dialogScript = {"uncheck 1013", "press 1"};
  EXPECT_EQ(ShowTestDialog(), 0);
  ASSERT_EQ(Ui().scriptErrors.size(), 1u);
  EXPECT_EQ(Ui().scriptErrors[0], "dialog \"Test dialog\" has no control 1013 (in \"uncheck 1013\")");
  EXPECT_TRUE(Ui().dialogScript.empty());

  ResetUi();
  Ui().standingChoice = 1;
  EXPECT_EQ(ShowTestDialog(), 1);
  // Choices count from one, so 1 picks index 0. The result 1 above shows that OK ended the dialog,
  // not a double-click.
  EXPECT_EQ(testLog.list, 0);
  Ui().standingChoice = kChoiceCancel;
  EXPECT_EQ(ShowTestDialog(), 0);
  EXPECT_EQ(Ui().dialogs.size(), 2u);
}

}  // namespace
}  // namespace vcddb::test
