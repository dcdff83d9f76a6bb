"""The "Choose entry" dialog of a real lookup on a terminal: vantrel asks the
CDDB test server for a disc it holds twice, and a person picks from the list
with the keys people press."""
import json
import re
import sys
import unittest

from terminal_screen import DOWN, END, ENTER, ESC, TerminalForm
from vantrel_run import SOURCE, VANTREL, VantrelCase

sys.path.insert(0, str(SOURCE / "tests" / "servers"))
import servers  # noqa: E402

PRELUDES = "1 8 215797 182 24650 51112 77385 102204 130655 158930 187005"  # classical, then misc
PROMPT = ("The remote server couldn't find an exact match but returned these possible entries. "
          "Please select an entry from the list!")
UNKNOWN = "1 4 120500 150 30100 61250 90400"  # 1e064404, in no database
LATIN1 = "Sigr\xfan J\xf6kulsd\xf3ttir / D\xe9but \xe0 l'\xc9t\xe9"
OVERTURES = "The Harbour City Orchestra / Great Romantic Overtures of the Nineteenth Century, Volume {}"


def many_candidates(work):
    """A database and inexact answers for the disc 1e064404: a soundtrack, a
    Latin-1 title, then 150 titles that differ only in their last words."""
    db = work / "many-db"
    candidates = [("soundtrack", "5a000001", "Lantern Road / Music from the Film"), ("folk", "5a000002", LATIN1)]
    candidates += [("classical", f"6b{n:06x}", OVERTURES.format(n)) for n in range(1, 151)]
    for category, disc_id, title in candidates:
        (db / category).mkdir(parents=True, exist_ok=True)
        (db / category / disc_id).write_bytes(
            (f"# xmcd CD database file\n#\n# Revision: 0\n#\nDISCID={disc_id}\nDTITLE={title}\n"
             "TTITLE0=One\nTTITLE1=Two\nTTITLE2=Three\nTTITLE3=Four\nEXTD=\nEXTT0=\nEXTT1=\nEXTT2=\nEXTT3=\n"
             "PLAYORDER=\n").encode("latin-1"))
    inexact = work / "many-inexact.txt"
    inexact.write_text("".join(f"1e064404 {category} {disc_id}\n" for category, disc_id, _ in candidates))
    return db, inexact


class ChooserCase(VantrelCase):
    """vantrel's "Choose entry" dialog on a terminal of its own."""

    def chooser(self, rows, cols, toc=PRELUDES):
        form = TerminalForm(self, [VANTREL, "--json", "--toc", toc, "get", "show"], rows, cols)
        self.addCleanup(form.close)
        form.wait_text("Choose entry")
        form.wait_for(lambda: "< OK >" in form.text() and "< Cancel >" in form.text() and "Tab/Shift-Tab" in form.text(),
                      "both buttons and the keys' line")
        return form

    def steps(self, out):
        return [json.loads(line) for line in out.splitlines()]


class ChooserOnATerminal(ChooserCase):
    def setUp(self):
        super().setUp()
        work = self.home / "server"
        work.mkdir()
        self.server = servers.CddbpServer(work)
        self.addCleanup(self.server.stop)
        self.write_profile(f"[CDDB]\nOptions=0\nRemoteServer=127.0.0.1\nRemotePort={self.server.port}\n"
                           "RemoteTimeout=5\n")

    def prompt_lines(self, form):
        lines = form.text().split("\n")
        start = next(i for i, line in enumerate(lines) if "-- Information" in line)
        prompt = []
        for line in lines[start + 1:]:
            if not line.strip() or line.lstrip().startswith("--") or "< OK >" in line:
                break
            prompt.append(line.strip())
        return prompt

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



class ManyCandidatesOnATerminal(ChooserCase):
    """The chooser of a disc the server offers 152 entries for: each is shown
    whole as far as the terminal reaches, in the terminal's encoding, its
    title in the same column as every other's."""

    def setUp(self):
        super().setUp()
        work = self.home / "server"
        work.mkdir()
        db, inexact = many_candidates(work)
        self.server = servers.CddbpServer(work, db=db, inexact=inexact)
        self.addCleanup(self.server.stop)
        self.write_profile(f"[CDDB]\nOptions=0\nRemoteServer=127.0.0.1\nRemotePort={self.server.port}\n"
                           "RemoteTimeout=5\n")

    def entry_lines(self, form):
        """The list's lines on the screen: "> 1. category  title"."""
        return [line.rstrip() for line in form.text().split("\n") if re.match(r"^ *>? +\d+\. ", line)]

    def test_at_200_by_60_every_title_is_whole_and_in_one_column(self):
        form = self.chooser(60, 200, UNKNOWN)
        form.wait_text("Volume 3")
        lines = self.entry_lines(form)
        for title in ("Lantern Road / Music from the Film", "Sigrún Jökulsdóttir / Début à l'Été",
                      OVERTURES.format(1), OVERTURES.format(2), OVERTURES.format(3)):
            self.assertTrue(any(line.endswith(title) for line in lines), f"{title}:\n{form.text()}")
        # Every title starts in one column, the soundtrack's too.
        starts = {re.search("Lantern Road|Sigrún|The Harbour", line).start() for line in lines}
        self.assertEqual(len(starts), 1, "\n".join(lines))
        # Candidates that differ only at their ends are told apart on the screen.
        form.send(END)
        form.wait_text("> 100. classical")
        self.assertIn(OVERTURES.format(98), form.text())
        form.send(ENTER)
        out, _ = form.finish()
        get, show = self.steps(out)
        self.assertEqual(show["title"], OVERTURES.format(98).split(" / ")[1])

    def test_at_80_by_24_the_latin1_title_is_shown_in_the_terminals_encoding(self):
        form = self.chooser(24, 80, UNKNOWN)
        form.wait_text("Sigrún")
        line = next(line for line in self.entry_lines(form) if "Sigr" in line)
        self.assertTrue(line.endswith("Sigrún Jökulsdóttir / Début à l'Été"), line)
        # A title longer than the terminal runs to its edge, and keeps its
        # end: the candidates that differ only there are told apart.
        overtures = [line for line in self.entry_lines(form) if "The Harbour City" in line]
        self.assertEqual([len(line) for line in overtures], [80] * len(overtures), "\n".join(overtures))
        for n, line in enumerate(overtures, start=1):
            self.assertTrue(line.endswith(f", Volume {n}"), line)
        form.send("2" + ENTER)
        out, _ = form.finish()
        _, show = self.steps(out)
        self.assertEqual((show["category"], show["artist"]), ("folk", "Sigrún Jökulsdóttir"))



class ChooseOption(VantrelCase):
    """--choose without a terminal, against a list the chooser shows 100 of."""

    def test_an_entry_past_the_list_names_the_option_given(self):
        work = self.home / "server"
        work.mkdir()
        db, inexact = many_candidates(work)
        server = servers.CddbpServer(work, db=db, inexact=inexact)
        self.addCleanup(server.stop)
        self.write_profile(f"[CDDB]\nRemoteServer=127.0.0.1\nRemotePort={server.port}\nRemoteTimeout=5\n")
        done = self.run_vantrel("--choose", "100", "--toc", UNKNOWN, "get", "show")
        self.assertIn("title:    Great Romantic Overtures of the Nineteenth Century, Volume 98", done.stdout)
        done = self.run_vantrel("--choose", "101", "--toc", UNKNOWN, "get", status=1)
        self.assertEqual(done.stdout, 'get: failed: --choose 101: the "Choose entry" dialog lists 100 entries, '
                                      "no entry 101; it was cancelled (result 0)\n")
        self.assertNotIn("ui script", done.stderr)


if __name__ == "__main__":
    unittest.main()
