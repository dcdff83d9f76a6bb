"""vantrel ... submit without a mail server: the question and the checks.
Submissions that reach a server run in tests/submit/, inside a private
network namespace."""
import unittest

from vantrel_run import VantrelCase

TOC = "1 2 22651 150 13650"
QUESTION = "Are You sure You want to send this entry to the CDDB repository?"


class Submit(VantrelCase):
    def setUp(self):
        super().setUp()
        # A server name that resolves nowhere: nothing may be sent from here.
        self.write_profile("[CDDB]\nOptions=0\nLOGFILE=1\nEmailServer=mail.invalid\nEmailAddress=me@example.org\n")

    def entry(self, category="rock"):
        return ["--toc", TOC, "lookup", "set", "ARTIST=Some Artist", "set", "TITLE=A Record",
                "set", f"CATEGORY={category}", "track", "1=First light", "track", "2=Second wind"]

    def test_no_sends_nothing(self):
        done = self.run_vantrel("--no", *self.entry(), "submit", status=4)
        self.assertIn(QUESTION, done.stderr)
        self.assertIn("submit: cancelled: nothing was sent\n", done.stdout)
        self.assertNotIn("DBInternetSend()", self.log.read_text())

    def test_a_ui_script_answers_the_question(self):
        script = self.home / "answers"
        script.write_text("no\n")
        self.run_vantrel("--ui-script", str(script), *self.entry(), "submit", status=4)
        self.assertNotIn("DBInternetSend()", self.log.read_text())

    def test_a_category_outside_the_table_is_refused(self):
        done = self.run_vantrel("--yes", *self.entry("pop"), "submit", status=1)
        self.assertIn("Invalid category for submitting to the CDDB repository!", done.stderr)
        self.assertIn("submit: failed: Invalid category for submitting to the CDDB repository!\n", done.stdout)
        log = self.log.read_text()
        self.assertIn("Illegal category", log)
        self.assertNotIn("Send SMTP", log)

    def test_default_track_titles_are_refused(self):
        done = self.run_vantrel("--yes", "--toc", TOC, "lookup", "set", "ARTIST=Some Artist",
                                "set", "CATEGORY=rock", "track", "1=First light", "submit", status=1)
        self.assertIn("Illegal track name", done.stderr)

    def test_a_server_that_does_not_resolve_is_logged(self):
        done = self.run_vantrel("--yes", *self.entry(), "submit", status=1)
        self.assertNotIn("Entry submitted!", done.stderr)
        self.assertIn("submit: failed: ", done.stdout)
        self.assertIn("gethostbyname() failed", self.log.read_text())
        self.assertEqual([p.name for p in self.state.iterdir()], ["V_CDDB.LOG"])

    def test_without_an_address_the_user_is_asked_for_one(self):
        self.write_profile("[CDDB]\nOptions=0\nLOGFILE=1\nEmailServer=mail.invalid\n")
        done = self.run_vantrel("--yes", *self.entry(), "submit", status=1)
        self.assertIn("Please enter your e-mail address in the CDDB options first", done.stderr)
        self.assertIn("submit: failed: Please enter your e-mail address", done.stdout)
        log = self.log.read_text()
        self.assertIn("No e-mail address to submit from", log)
        self.assertNotIn("Send SMTP", log)
        self.assertEqual([p.name for p in self.state.iterdir()], ["V_CDDB.LOG"])


if __name__ == "__main__":
    unittest.main()
