"""The "Choose entry" dialog of a real lookup on a terminal: vantrel asks the
CDDB test server for a disc it holds twice, and a person picks from the list
with the keys people press."""
import json
import sys
import unittest

from terminal_screen import DOWN, ENTER, ESC, TerminalForm
from vantrel_run import SOURCE, VANTREL, VantrelCase

sys.path.insert(0, str(SOURCE / "tests" / "servers"))
import servers  # noqa: E402

PRELUDES = "1 8 215797 182 24650 51112 77385 102204 130655 158930 187005"  # classical, then misc
PROMPT = ("The remote server couldn't find an exact match but returned these possible entries. "
          "Please select an entry from the list!")


class ChooserOnATerminal(VantrelCase):
    def setUp(self):
        super().setUp()
        work = self.home / "server"
        work.mkdir()
        self.server = servers.CddbpServer(work)
        self.addCleanup(self.server.stop)
        self.write_profile(f"[CDDB]\nOptions=0\nRemoteServer=127.0.0.1\nRemotePort={self.server.port}\n"
                           "RemoteTimeout=5\n")

    def chooser(self, rows, cols):
        form = TerminalForm(self, [VANTREL, "--json", "--toc", PRELUDES, "get", "show"], rows, cols)
        self.addCleanup(form.close)
        form.wait_text("Choose entry")
        form.wait_for(lambda: "< OK >" in form.text() and "< Cancel >" in form.text() and "Tab/Shift-Tab" in form.text(),
                      "both buttons and the keys' line")
        return form

    def prompt_lines(self, form):
        lines = form.text().split("\n")
        start = next(i for i, line in enumerate(lines) if "-- Information" in line)
        prompt = []
        for line in lines[start + 1:]:
            if not line.strip() or line.lstrip().startswith("--") or "< OK >" in line:
                break
            prompt.append(line.strip())
        return prompt

    def steps(self, out):
        return [json.loads(line) for line in out.splitlines()]

    def test_at_80_by_24_the_list_takes_the_keys_from_the_first_one(self):
        for keys in ("2" + ENTER, DOWN + ENTER):
            with self.subTest(keys=keys):
                form = self.chooser(24, 80)
                # The focus starts on OK, as in the real dialog; the prompt is
                # whole, cut only between words.
                form.wait_for(lambda: form.focus_shows("at", "< OK >"), "the focus on OK")
                self.assertEqual(" ".join(self.prompt_lines(form)), PROMPT, form.text())
                self.assertIn("> 1. classical", form.text())
                form.send(keys)
                out, _ = form.finish()
                get, show = self.steps(out)
                self.assertEqual(get["outcome"], "found")
                self.assertEqual((show["category"], show["title"]), ("misc", "Eight Small Preludes (second pressing)"))

    def test_at_40_by_10_both_buttons_stay_on_screen(self):
        form = self.chooser(10, 40)
        screen = form.text()
        prompt = self.prompt_lines(form)
        self.assertTrue(all(len(line) <= 40 for line in prompt))
        self.assertTrue(PROMPT.startswith(" ".join(prompt)), screen)
        # Down moves the list's cursor even though the list is below the
        # screen's edge: the form scrolls to show the entry Enter would take.
        form.send(DOWN)
        form.wait_text("> 2. misc")
        self.assertIn("< OK >", form.text())
        form.send(ESC)
        out, _ = form.finish(status=4)
        self.assertEqual(self.steps(out)[0]["outcome"], "cancelled")


if __name__ == "__main__":
    unittest.main()
