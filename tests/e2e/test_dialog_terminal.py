"""The terminal form of the dialog machinery on the small test template of
tests/platform (a check box, an edit field, a list box, a drop-down list and
a combo box), for the kinds of control the options dialog lacks."""
import os
import pathlib
import unittest

from terminal_screen import DOWN, ENTER, ESC, TAB, UP, TerminalForm
from vantrel_run import VantrelCase

DEMO = pathlib.Path(os.environ["VCDDB_BINARY"]) / "tests" / "platform" / "dialog_terminal_demo"


class TestTemplateOnATerminal(VantrelCase):
    def form(self):
        form = TerminalForm(self, [str(DEMO)])
        self.addCleanup(form.close)
        form.wait_text("< Stubborn >")
        return form

    def test_list_box_items_are_numbered_with_tabs_expanded(self):
        form = self.form()
        screen = form.text()
        self.assertIn("-- Things ", screen)
        self.assertIn("[ ] Option A", screen)
        self.assertIn("Name [", screen)
        # A tab stop every 40 dialog units is one every 10 characters.
        self.assertIn("1. rock      first", screen)
        self.assertIn("2. jazz      second", screen)
        self.assertIn("[alpha", screen)
        form.send(TAB * 2 + "2")
        form.wait_text("> 2. jazz")
        form.send(UP)
        form.wait_text("> 1. rock")
        form.send(DOWN)
        form.wait_text("> 2. jazz")
        form.send(ENTER)
        out, _ = form.finish()
        self.assertEqual(out, "result 1 checked 0 edit [] list 1 drop [] combo [alpha]\n")

    def test_drop_down_and_combo(self):
        form = self.form()
        form.send(TAB * 3 + " ")  # Space opens a drop-down list
        form.wait_text("2. Two")
        form.send(DOWN + ENTER)
        form.wait_text("[Two")
        form.send(TAB + "\x15gamma")  # the combo's field, emptied, then typed
        form.wait_text("[gamma")
        form.send(TAB + TAB + ENTER)  # Enter on Cancel presses Cancel
        out, _ = form.finish()
        self.assertEqual(out, "result 0 checked 0 edit [] list -1 drop [Two] combo [gamma]\n")

    def test_message_box_over_the_form_then_edit_and_ok(self):
        form = self.form()
        form.send(" " + ENTER)
        form.wait_text("Option A needs a name")
        self.assertIn("< Stubborn >", form.text())
        form.send(ENTER)
        form.wait_for(lambda: "needs a name" not in form.text(), "the box going away")
        form.send(TAB + "Ann")
        form.wait_text("Name [Ann")
        form.send(ENTER)
        out, _ = form.finish()
        self.assertEqual(out, "result 1 checked 1 edit [Ann] list -1 drop [] combo [alpha]\n")

    def test_escape_cancels(self):
        form = self.form()
        form.send(" ")
        form.wait_text("[x] Option A")
        form.send(ESC)
        out, _ = form.finish()
        self.assertEqual(out, "result 0 checked 1 edit [] list -1 drop [] combo [alpha]\n")


if __name__ == "__main__":
    unittest.main()
