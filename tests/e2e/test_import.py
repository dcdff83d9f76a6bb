"""vantrel import as a user runs it: the example database as a dump archive
into the other layout and back, the step's JSON and exit status, a truncated
archive, and its progress, which only a terminal sees."""
import os
import pty
import shutil
import subprocess
import tarfile
import unittest

from test_localdb import example_discs
from vantrel_run import SOURCE, VANTREL, VantrelCase


class Import(VantrelCase):
    def dump_of(self, directory, name="dump.tar.bz2", mode="w:bz2"):
        """A dump archive of a directory, as the public ones are made."""
        archive = self.home / name
        with tarfile.open(archive, mode) as tar:
            tar.add(directory, arcname=".")
        return archive

    def use(self, db, layout):
        self.write_profile(f"[CDDB]\nPath={db}\nType={layout}\nOptions=5\n")

    def expect_every_example_disc(self):
        for toc, disc_id, category, artist, title in example_discs():
            if category == "-":
                continue
            steps, _ = self.run_json("--toc", toc, "lookup")
            self.assertEqual((steps[0]["outcome"], steps[0]["category"], steps[0]["artist"], steps[0]["title"]),
                             ("found", category, artist, title), disc_id)

    def test_a_dump_into_the_windows_layout_then_converted_to_the_unix_layout(self):
        unix = self.copy_example("unix")
        (unix / "COPYING").write_text("the dump's licence\n")
        (unix / "rock" / "readme.txt").write_text("not an entry\n")
        archive = self.dump_of(unix)
        windows_db = self.home / "whole-cddb"
        self.use(windows_db, 1)
        steps, done = self.run_json("import", str(archive))
        self.assertEqual(done.stderr, "")  # no progress on a pipe
        step = steps[0]
        self.assertEqual((step["step"], step["outcome"], step["layout"]), ("import", "done", "windows"))
        self.assertEqual((step["entries"], step["added"], step["replaced"], step["kept"], step["rejected"]),
                         (3, 3, 0, 0, 1))
        self.assertEqual(step["rejected_list"], f"{windows_db}/import-rejected.txt")
        self.assertIn("rock/readme.txt", (windows_db / "import-rejected.txt").read_text())
        self.expect_every_example_disc()

        # Again: everything kept, and the text form's closing line says so.
        done = self.run_vantrel("import", str(archive))
        self.assertEqual(done.stdout.splitlines()[0], "import: done")
        self.assertRegex(done.stdout.splitlines()[1],
                         r"^  3 entries \(0 new, 0 replaced, 3 kept\), 1 rejected \(listed in .*\), 0 files written, ")

        # The Windows database into a Unix one: a conversion.
        unix_db = self.home / "converted"
        self.use(unix_db, 2)
        steps, _ = self.run_json("import", str(windows_db))
        self.assertEqual((steps[0]["outcome"], steps[0]["layout"], steps[0]["entries"], steps[0]["rejected"]),
                         ("done", "unix", 3, 0))
        self.assertEqual((unix_db / "rock" / "0d012c02").read_bytes(), (unix / "rock" / "0d012c02").read_bytes())
        self.expect_every_example_disc()

    def test_a_truncated_archive_fails_and_keeps_what_came_before(self):
        unix = self.copy_example("unix")
        # Enough after the example discs that the cut falls well behind them.
        entry = (unix / "rock" / "0d012c02").read_text()
        for n in range(2000):
            disc_id = f"f{n:07x}"
            (unix / "rock" / disc_id).write_text(entry.replace("0d012c02", disc_id))
        archive = self.dump_of(unix, "dump.tar.gz", "w:gz")
        data = archive.read_bytes()
        archive.write_bytes(data[:len(data) * 3 // 4])
        self.use(self.home / "db", 1)
        steps, _ = self.run_json("import", str(archive), status=1)
        self.assertEqual(steps[0]["outcome"], "failed")
        self.assertIn(str(archive), steps[0]["reason"])
        self.assertGreater(steps[0]["entries"], 0)
        toc, disc_id, category, artist, title = next(d for d in example_discs() if d[1] == "0d012c02")
        found, _ = self.run_json("--toc", toc, "lookup")
        self.assertEqual((found[0]["outcome"], found[0]["artist"]), ("found", artist))

    def test_the_command_line(self):
        done = self.run_vantrel("import", status=2)
        self.assertIn("import needs a source", done.stderr)
        self.use(self.home / "db", 0)
        steps, _ = self.run_json("import", str(self.copy_example("unix")), status=1)
        self.assertIn("Type=0 names no database layout", steps[0]["reason"])

    def test_progress_on_a_terminal(self):
        source = self.home / "many"
        rock = source / "rock"
        rock.mkdir(parents=True)
        entry = (SOURCE / "examples" / "cddb-unix" / "rock" / "0d012c02").read_text()
        for n in range(30000):
            disc_id = f"{n % 250:02x}{n:06x}"
            (rock / disc_id).write_text(entry.replace("0d012c02", disc_id))
        self.use(self.home / "db", 1)
        master, slave = pty.openpty()
        env = dict(os.environ, XDG_CONFIG_HOME=str(self.home / "config"), XDG_STATE_HOME=str(self.home / "state"))
        done = subprocess.run([VANTREL, "import", str(source)], env=env, stdout=subprocess.PIPE, stderr=slave,
                              stdin=subprocess.DEVNULL)
        os.close(slave)
        shown = b""
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        os.close(master)
        self.assertEqual(done.returncode, 0)
        text = shown.decode()
        self.assertIn(f"{source}: ", text)
        self.assertIn(" entries", text)
        self.assertTrue(text.endswith("\r\x1b[K"), repr(text[-80:]))  # taken away at the end
        self.assertIn(b"30000 entries (30000 new", done.stdout)


if __name__ == "__main__":
    unittest.main()
