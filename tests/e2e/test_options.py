"""`vantrel options`: the CDDB Options dialog on a terminal, from a script and
without either."""
import fcntl
import os
import subprocess
import termios
import unittest

from terminal_screen import BACKSPACE, ENTER, ESC, F4, HOME, RIGHT, SHIFT_TAB, TAB, TerminalForm
from vantrel_run import VANTREL, VantrelCase

# Every text of template 100: check boxes, buttons, labels and group boxes.
TEMPLATE_TEXTS = [
    "Auto query local database", "Auto query remote database server", "Store changes in local database",
    "Store result in local db", "No tray icon", "Use HTTP for remote db", "Use HTTP Proxy", "OK", "Cancel",
    "Local database", "Remote database", "Options", "Path", "Type", "Server", "Port",
    "(888 is the current default)", "E-mail address", "SMTP Server", "Timeout", "HTTP Server", "Proxy Server",
    "HTTP datatase", "HTTP Path", "Proxy Port", "E-mail information",
    "Protocol level 6 (UTF-8 entries)", "Submit by", "Submit by HTTP as a test only", "CDDB service",
]

# The tab stops in template order, as the screen shows the focus: a check box
# or button begins at the cursor; a field's label and text end at it.
TAB_ORDER = [
    ("at", "[ ] Auto query local database"),
    ("at", "[ ] Auto query remote database server"),
    ("at", "[ ] Store changes in local database"),
    ("at", "[ ] Store result in local db"),
    ("at", "[ ] No tray icon"),
    ("at", "[ ] Use HTTP for remote db"),
    ("at", "[ ] Use HTTP Proxy"),
    ("after", "Timeout [30"),
    ("after", "Path ["),
    ("after", "Type ["),
    ("after", "Server [cddb.vantrel.example"),
    ("after", "Port [888"),
    ("after", "HTTP Path [/~cddb/cddb.cgi"),
    ("after", "Proxy Server ["),
    ("after", "Proxy Port [0"),
    ("after", "E-mail address ["),
    ("after", "SMTP Server ["),
    ("at", "< OK >"),
    ("at", "< Cancel >"),
    ("after", "HTTP Server [http.cddb.vantrel.example"),
    ("at", "[ ] Protocol level 6 (UTF-8 entries)"),
    ("after", "Submit by ["),
    ("at", "[x] Submit by HTTP as a test only"),
]

HOST_SECTION = "[Vantrel CD Player]\nWindowX=10\n"


class OptionsOnATerminal(VantrelCase):
    def form(self, *args, rows=30, cols=100):
        form = TerminalForm(self, [VANTREL, *args, "options"], rows, cols)
        self.addCleanup(form.close)
        form.wait_text("E-mail information")
        return form

    def test_shows_every_control_and_the_settings(self):
        form = self.form()
        screen = form.text()
        for text in TEMPLATE_TEXTS:
            self.assertIn(text, screen)
        for value in ("[30", "[888", "cddb.vantrel.example", "http.cddb.vantrel.example", "/~cddb/cddb.cgi"):
            self.assertIn(value, screen)
        self.assertIn("CDDB Options", form.screen.display[0])
        form.send(ESC)
        out, _ = form.finish(status=4)
        self.assertEqual(out, "options: cancelled (result 0)\n")
        self.assertFalse(self.profile.exists())

    def test_fits_a_terminal_of_80_by_24_with_labels_beside_fields(self):
        form = self.form(rows=24, cols=80)
        screen = form.text()
        for text in TEMPLATE_TEXTS:
            self.assertIn(text, screen)
        for field in ("Timeout [30", "Path [", "Type [", "Server [cddb.vantrel.example", "Port [888",
                      "HTTP Server [http.cddb.vantrel.example", "HTTP Path [/~cddb/cddb.cgi", "Proxy Server [",
                      "Proxy Port [0", "E-mail address [", "SMTP Server ["):
            self.assertIn(field, screen)
        form.send(ESC)
        self.assertEqual(form.finish(status=4)[0], "options: cancelled (result 0)\n")

    def test_tab_and_shift_tab_follow_the_template(self):
        form = self.form()
        for step, (how, text) in enumerate(TAB_ORDER):
            form.wait_for(lambda: form.focus_shows(how, text), f"the focus on {text!r} after {step} tabs")
            form.send(TAB)
        form.wait_for(lambda: form.focus_shows(*TAB_ORDER[0]), "the focus back on the first control")
        form.send(SHIFT_TAB)
        form.wait_for(lambda: form.focus_shows(*TAB_ORDER[-1]), "Shift-Tab going back to the last control")
        form.send(SHIFT_TAB)
        form.wait_for(lambda: form.focus_shows(*TAB_ORDER[-2]), "Shift-Tab going back once more")
        form.send(ESC)
        self.assertEqual(form.finish(status=4)[0], "options: cancelled (result 0)\n")

    def test_changes_are_saved_on_enter(self):
        self.write_profile(HOST_SECTION)
        form = self.form()
        form.send(" ")  # Auto query local database
        form.wait_text("[x] Auto query local database")
        form.send(TAB * 8 + "/srv/cddb")
        form.wait_text("Path [/srv/cddb")
        form.send(TAB + F4)
        form.wait_text("2. Unix CDDB format")
        form.send("2" + ENTER)
        form.wait_text("Type [Unix CDDB format")
        form.send(TAB + "\x15my.server")  # Ctrl-U empties the server's field first
        form.wait_text("Server [my.server")
        form.send(ENTER)
        out, _ = form.finish()
        self.assertEqual(out, "options: saved (result 1)\n")
        profile = self.profile.read_text()
        self.assertTrue(profile.startswith(HOST_SECTION), profile)
        for line in ("PATH=/srv/cddb/\n", "TYPE=2\n", "OPTIONS=1\n", "RemoteServer=my.server\n"):
            self.assertIn(line, profile)

    def test_latin1_and_utf8_settings_are_shown_and_edited_in_their_own_encodings(self):
        # A path of the Windows code page, a server name in UTF-8, on a UTF-8 terminal.
        self.config.mkdir(parents=True)
        self.profile.write_bytes(b"[CDDB]\nPath=/home/bj\xf6rk/cddb/\nRemoteServer=caf\xc3\xa9.example\n")
        form = self.form(rows=24, cols=80)
        form.wait_text("Path [/home/björk/cddb/ ")
        self.assertIn("Server [café.example ", form.text())
        # Typed characters go in as each text holds its own: ü as one byte of
        # the code page, ë as two of UTF-8; a step or a Backspace takes a
        # whole character.
        form.send(TAB * 8 + "ü")
        form.wait_text("Path [/home/björk/cddb/ü ")
        form.send(TAB * 2 + HOME + RIGHT * 4 + BACKSPACE + "ë")
        form.wait_text("Server [cafë.example ")
        form.send(ENTER)
        self.assertEqual(form.finish()[0], "options: saved (result 1)\n")
        profile = self.profile.read_bytes()
        self.assertIn(b"PATH=/home/bj\xf6rk/cddb/\xfc/\n", profile)  # the dialog ends a path with its separator
        self.assertIn(b"RemoteServer=caf\xc3\xab.example\n", profile)

    def test_a_long_path_is_shown_whole_where_the_terminal_is_wide_enough(self):
        path = "/srv/music/the-family-collection/compact-discs/cddb-database-of-the-whole-house/"
        self.write_profile(f"[CDDB]\nPath={path}\nEmailAddress=someone.with.a.long.address@example.org\n")
        wide = self.form(rows=60, cols=200)
        self.assertIn(f"Path [{path} ", wide.text())
        self.assertIn("E-mail address [someone.with.a.long.address@example.org ", wide.text())
        wide.send(ESC)
        wide.finish(status=4)
        narrow = self.form(rows=24, cols=80)
        self.assertIn(f"Path [{path[:60]}", narrow.text())
        self.assertTrue(all(len(line) <= 80 for line in narrow.text().split("\n")))
        narrow.send(ESC)
        narrow.finish(status=4)

    def test_a_failed_rule_shows_its_box_over_the_form(self):
        self.write_profile(HOST_SECTION + "[CDDB]\nPath=\n")
        before = self.profile.read_bytes()
        form = self.form()
        form.send(" " + ENTER)
        form.wait_text("Query local database requires a database path")
        screen = form.text()
        self.assertIn("Vantrel CD Player - CDDB driver", screen)
        self.assertIn("E-mail information", screen)  # the form is still there around the box
        self.assertIn("[x] Auto query local database", screen)
        form.send(ENTER)
        form.wait_for(lambda: "requires a database path" not in form.text(), "the box going away")
        self.assertIn("[x] Auto query local database", form.text())
        self.assertIn("SMTP Server", form.text())
        form.send(ESC)
        self.assertEqual(form.finish(status=4)[0], "options: cancelled (result 0)\n")
        self.assertEqual(self.profile.read_bytes(), before)


class OptionsFromAScript(VantrelCase):
    def script(self, *lines):
        path = self.home / "script.txt"
        path.write_text("".join(line + "\n" for line in lines))
        return str(path)

    def test_without_terminal_or_script_nothing_is_shown(self):
        done = self.run_vantrel("options", status=1)
        self.assertEqual(done.stdout, "options: failed: the dialog did not appear: it needs a terminal that can draw it, or --ui-script (result -1)\n")
        self.assertIn("CDDB Options: no terminal and no UI script", done.stderr)
        self.assertNotIn("Auto query", done.stderr)
        self.assertFalse(self.profile.exists())

    def test_a_terminal_forced_where_there_is_none_does_not_show_it(self):
        env = dict(os.environ, VANTREL_UI="terminal", XDG_CONFIG_HOME=str(self.home / "config"))
        done = subprocess.run([VANTREL, "options"], env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, start_new_session=True)  # no controlling terminal
        # The dialog did not appear: -1, not the 0 of a Cancel nobody gave.
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, "options: failed: the dialog did not appear: it needs a terminal that can draw it, or --ui-script (result -1)\n")
        self.assertIn('dialog "CDDB Options": the terminal', done.stderr)
        self.assertIn("cannot show it; not shown", done.stderr)
        self.assertFalse(self.profile.exists())

    def test_a_terminal_that_cannot_draw_a_form_does_not_show_it(self):
        # One terminfo does not know, and the dumb terminal, which has no
        # cursor addressing: a form drawn there would be a help line and keys
        # waited for on a screen that shows nothing else.
        for term in ("no-such-terminal", "dumb"):
            with self.subTest(term=term):
                master, slave = os.openpty()
                self.addCleanup(os.close, master)
                env = dict(os.environ, TERM=term, XDG_CONFIG_HOME=str(self.home / "config"),
                           XDG_STATE_HOME=str(self.home / "state"))
                env.pop("VANTREL_UI", None)  # the terminal is found, but cannot draw the form

                def take_terminal():
                    fcntl.ioctl(0, termios.TIOCSCTTY, 0)

                try:
                    done = subprocess.run([VANTREL, "options"], env=env, capture_output=True, text=True,
                                          stdin=slave, start_new_session=True, preexec_fn=take_terminal,
                                          timeout=30)
                finally:
                    os.close(slave)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(done.stdout, "options: failed: the dialog did not appear: it needs a terminal that can draw it, or --ui-script (result -1)\n")
                self.assertIn(f'dialog "CDDB Options": the terminal (TERM={term}) cannot show it; not shown',
                              done.stderr)
                self.assertFalse(self.profile.exists())

    def test_settings_saved_are_read_at_the_next_load(self):
        self.write_profile(HOST_SECTION + "[CDDB]\nDomain=example.org\n")
        db = self.home / "db"
        db.mkdir()
        done = self.run_vantrel("--ui-script", self.script(
            "check 1000", "check 1011", f"set 1003 {db}", "select 1004 2", "set 1005 my.server",
            "set 1016 cgi/x.cgi", "press 1"), "options")
        self.assertEqual(done.stdout, "options: saved (result 1)\n")
        profile = self.profile.read_text()
        self.assertTrue(profile.startswith(HOST_SECTION + "[CDDB]\nDomain=example.org\n"), profile)
        # A second run opens the dialog on what the first one saved.
        done = self.run_vantrel("--ui-script", self.script("press 2"), "options", status=4)
        self.assertEqual(done.stdout, "options: cancelled (result 0)\n")
        for shown in ("[x] Auto query local database (1000)", "[x] Store result in local db (1011)",
                      f"edit (1003): {db}/\n", "drop-down (1004): Unix CDDB format", "drop-down (1005): my.server",
                      "edit (1016): /cgi/x.cgi\n"):
            self.assertIn(shown, done.stderr)

    def test_an_action_on_a_control_the_dialog_lacks(self):
        done = self.run_vantrel("--ui-script", self.script("check 1000", "check 1099", "press 1"), "options",
                                check=False)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stdout, "options: failed: the --ui-script did not fit what the driver showed (see above)"
                                      " (result 0)\n")
        self.assertIn('ui script: dialog "CDDB Options" has no control 1099 (in "check 1099")', done.stderr)
        self.assertFalse(self.profile.exists())

    def test_rule_messages_and_box_answers_in_the_script(self):
        done = self.run_vantrel("--ui-script", self.script(
            "check 1001", "set 1006 abc", "press 1", "ok", "set 1006 8880", "press 1"), "options")
        self.assertEqual(done.stdout, "options: saved (result 1)\n")
        self.assertIn("Vantrel CD Player - CDDB driver: Query remote database server requires a server port",
                      done.stderr)
        self.assertIn("RemotePort=8880\n", self.profile.read_text())


if __name__ == "__main__":
    unittest.main()
