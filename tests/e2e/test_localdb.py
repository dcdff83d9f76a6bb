"""The local database through vantrel: the example discs in both layouts, a
miss, and edits stored with save and read back by a new lookup."""
import os
import subprocess
import unittest

from vantrel_run import SOURCE, VANTREL, VantrelCase

LAYOUTS = {"unix": 2, "windows": 1}


def example_discs():
    """(toc, disc ID, category, artist, title) of each line of examples/discs.txt."""
    discs = []
    for line in (SOURCE / "examples" / "discs.txt").read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        words = line.split()
        count = int(words[1]) - int(words[0]) + 1
        toc = " ".join(words[:3 + count])
        disc_id, category = words[3 + count], words[4 + count]
        names = " ".join(words[5 + count:])
        artist, _, title = names.partition(" / ")
        discs.append((toc, disc_id, category, artist, title))
    return discs


class LocalDatabase(VantrelCase):
    def use_layout(self, layout):
        db = self.copy_example(layout)
        self.write_profile(f"[CDDB]\nPath={db}\nType={LAYOUTS[layout]}\nOptions=5\nLOGFILE=1\n")
        return db

    def lookup(self, toc, *more, status=0):
        steps, _ = self.run_json("--toc", toc, "lookup", *more, status=status)
        return steps

    def test_every_example_disc_in_both_layouts(self):
        for layout in LAYOUTS:
            self.use_layout(layout)
            for toc, disc_id, category, artist, title in example_discs():
                with self.subTest(layout=layout, disc=disc_id):
                    found = self.lookup(toc, status=3 if category == "-" else 0)[0]
                    self.assertEqual(found["discid"], disc_id)
                    if category == "-":
                        self.assertEqual((found["outcome"], found["result"]), ("not found", 2))
                        self.assertNotIn("reason", found)  # the database was asked: it has no entry
                        self.assertEqual(found["artist"], "")
                        count = len(found["tracks"])
                        self.assertEqual(found["tracks"], [f"Track {n}" for n in range(1, count + 1)])
                    else:
                        self.assertEqual((found["outcome"], found["result"]), ("found", 1))
                        self.assertEqual((found["category"], found["artist"], found["title"]),
                                         (category, artist, title))
                        self.assertNotIn("Track 1", found["tracks"])
                        self.assertTrue(all(found["tracks"]))

    def test_edits_are_stored_and_read_back(self):
        known = next(d for d in example_discs() if d[2] == "rock")
        unknown = next(d for d in example_discs() if d[2] == "-")
        for layout in LAYOUTS:
            with self.subTest(layout=layout):
                db = self.use_layout(layout)
                before = {p.name: p.read_bytes() for p in db.rglob("*") if p.is_file()}
                steps = self.lookup(known[0], "set", "TITLE=Harbour Lights (Remastered)", "track", "2=Salt",
                                    "set", "ORDER=2 1", "save")
                self.assertEqual([s["result"] for s in steps[1:]], [1, 2, 1, 1 if layout == "windows" else 0])
                self.assertEqual([s["outcome"] for s in steps], ["found", "done", "done", "done", "saved"])
                again = self.lookup(known[0])[0]
                self.assertEqual(again["title"], "Harbour Lights (Remastered)")
                self.assertEqual(again["artist"], known[3])
                self.assertEqual(again["tracks"][1], "Salt")
                self.assertEqual(again["order"], "2 1")

                # A disc the database does not hold, given a category and titles:
                # the miss is mended by the save, and the run exits 0.
                steps = self.lookup(unknown[0], "set", "CATEGORY=folk", "set", "ARTIST=Nobody Yet", "set",
                                    "TITLE=First Tapes", "track", "1=Opening", "save", status=0)
                self.assertEqual(steps[-1]["outcome"], "saved")
                stored = self.lookup(unknown[0])[0]
                self.assertEqual(stored["result"], 1)
                self.assertEqual((stored["category"], stored["artist"], stored["title"]),
                                 ("folk", "Nobody Yet", "First Tapes"))
                self.assertEqual(stored["tracks"][0], "Opening")

                # Every other disc is still there, and no temporary file is left
                # (the lock file of the saves stays).
                for toc, disc_id, category, artist, _ in example_discs():
                    if category not in ("-", "rock"):
                        self.assertEqual(self.lookup(toc)[0]["artist"], artist)
                names = sorted(p.name for p in db.rglob("*") if p.is_file())
                self.assertFalse([n for n in names if n.startswith(".") and n != ".vantrel-lock"], names)
                if layout == "windows":
                    rock = (db / "rock" / "00to1f").read_bytes()
                    self.assertNotIn(b"\n", rock.replace(b"\r\n", b""))  # still CR LF throughout
                    self.assertTrue(rock.startswith(before["00to1f"][:before["00to1f"].index(b"#FILENAME=0d012c02")]))
                    self.assertIn("folk/1eTO1e", [str(p.relative_to(db)) for p in db.rglob("*") if p.is_file()])
                else:
                    self.assertTrue((db / "folk" / "1e064404").is_file())

    def test_save_refuses_a_category_that_is_a_path(self):
        db = self.use_layout("unix")
        unknown = next(d for d in example_discs() if d[2] == "-")
        steps = self.lookup(unknown[0], "set", "CATEGORY=../outside", "save", status=1)
        self.assertEqual(steps[-1]["result"], -1)
        self.assertEqual((steps[-1]["outcome"], steps[-1]["reason"]),
                         ("not saved", 'the category "../outside" is not one of the eleven a lookup reads: set '
                                       'CATEGORY to blues, classical, country, data, folk, jazz, misc, newage, reggae, '
                                       'rock, soundtrack'))
        self.assertFalse((db.parent / "outside").exists())
        self.assertIn("Category ../outside is not a directory name! Entry not saved", self.log.read_text())

    def test_typed_text_is_stored_in_the_entrys_own_encoding(self):
        """UTF-8 typed into a Windows-1252 entry is stored as Windows-1252,
        also when only its extended data tells the encoding; a character that
        encoding has not refuses the edit and stores nothing; a UTF-8 entry
        takes UTF-8 as it is."""
        toc, disc_id = example_discs()[0][:2]
        db = self.use_layout("unix")
        path = db / "rock" / disc_id
        entry = ("# xmcd\n#\n# Revision: 2\n#\nDISCID={}\nDTITLE={} / Harbour Lights\n"
                 "TTITLE0=One\nTTITLE1=Two\nEXTD={}\nEXTT0=\nEXTT1=\nPLAYORDER=\n")
        for encoding, artist, extd in (("cp1252", "Caf\u00e9 \u20ac", ""), ("utf-8", "Caf\u00e9 \u0100", ""),
                                       ("cp1252", "Plain Artist", "Notes from the caf\u00e9")):
            with self.subTest(encoding=encoding, artist=artist):
                path.write_bytes(entry.format(disc_id, artist, extd).encode(encoding))
                steps = self.lookup(toc, "set", "TITLE=Cr\u00e8me Br\u00fbl\u00e9e", "save")
                self.assertEqual(steps[-1]["result"], 0)
                saved = path.read_bytes()
                self.assertIn(f"DTITLE={artist} / Cr\u00e8me Br\u00fbl\u00e9e".encode(encoding), saved)
                self.assertEqual(saved.decode(encoding).encode(encoding), saved)  # one encoding throughout
        path.write_bytes(entry.format(disc_id, "Caf\u00e9", "").encode("cp1252"))
        before = path.read_bytes()
        done = self.run_vantrel("--toc", toc, "lookup", "set", "TITLE=\u0100", "save", check=False)
        self.assertEqual(done.returncode, 1)
        self.assertIn("Windows-1252", done.stderr)
        self.assertEqual(path.read_bytes(), before)

    def test_log_of_a_windows_lookup(self):
        db = self.use_layout("windows")
        known = next(d for d in example_discs() if d[2] == "jazz")
        self.lookup(known[0])
        log = [line[8:] for line in self.log.read_text().splitlines()]
        start = log.index("Query local")
        self.assertEqual(log[start:start + 8], [
            "Query local", f"Scanning {db}/blues/*.*", f"Scanning {db}/classica/*.*",
            f"Scanning {db}/country/*.*", f"Scanning {db}/data/*.*", f"Scanning {db}/folk/*.*",
            f"Scanning {db}/jazz/*.*", f"Found file {db}/jazz/30to3f"])
        self.assertIn(f"Found disc {known[3]} / {known[4]} in category jazz!", log)


class TrayStatusLine(VantrelCase):
    """The notification area's stand-in: a status line on standard error while
    the icon is shown, only where standard error is a terminal."""

    def setUp(self):
        super().setUp()
        self.write_profile(f"[CDDB]\nPath={self.copy_example('unix')}\nType=2\nOptions=1\n")

    def test_drawn_on_a_terminal_and_cleared(self):
        toc = example_discs()[0][0]
        master, slave = os.openpty()
        env = dict(os.environ, XDG_CONFIG_HOME=str(self.home / "config"), XDG_STATE_HOME=str(self.home / "state"))
        with subprocess.Popen([VANTREL, "--toc", toc, "lookup"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=slave, env=env, cwd=self.home) as process:
            os.close(slave)
            out = process.stdout.read()
            process.wait()
        seen = b""
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:  # the other side is closed and everything is read
                break
            if not data:
                break
            seen += data
        os.close(master)
        self.assertIn(b"lookup: found (result 1)", out)
        self.assertIn(b"\r" + b"[local] Vantrel CD Player - Query local database".ljust(79), seen)
        self.assertTrue(seen.endswith(b"\r" + b" " * 79 + b"\r"), seen)  # removed with the icon

    def test_not_drawn_where_standard_error_is_no_terminal(self):
        done = self.run_vantrel("--toc", example_discs()[0][0], "lookup")
        self.assertNotIn("Vantrel CD Player - Query", done.stderr)


if __name__ == "__main__":
    unittest.main()
