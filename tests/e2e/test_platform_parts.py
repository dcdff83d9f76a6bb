"""The parts that bring large libraries with them, ncurses for the terminal's
dialogs, libcdio for drives and images, libarchive for an import's archives:
a lookup of a table of contents loads none of them, nor the system's C++
library where what ships carries its own, and each comes when it is used."""
import json
import os
import pathlib
import subprocess

from vantrel_run import VantrelCase

TOC = "1 2 22651 150 13650"


class PlatformParts(VantrelCase):
    def loaded(self, *args, status=0):
        """The libraries the dynamic loader opened while vantrel ran (its own
        account, LD_DEBUG=libs), and vantrel's run."""
        os.environ["LD_DEBUG"] = "libs"
        try:
            done = self.run_vantrel(*args, status=status)
        finally:
            del os.environ["LD_DEBUG"]
        opened = {line.split("calling init: ")[1].rsplit("/", 1)[-1]
                  for line in done.stderr.splitlines() if "calling init: " in line}
        return opened, done

    def test_a_lookup_loads_neither_ncurses_nor_libcdio(self):
        self.write_profile(f"[CDDB]\nPath={self.copy_example('unix')}\nType=2\nOptions=1\n")
        opened, done = self.loaded("--toc", TOC, "lookup")
        self.assertIn("The Lantern Makers", done.stdout)
        self.assertIn("libvantrel-platform.so", opened)
        unwanted = ("libncurses", "libtinfo", "libcdio", "libvantrel-terminal", "libvantrel-cdio", "libarchive",
                    "libvantrel-archive")
        if os.environ.get("VCDDB_OWN_CXX_RUNTIME") == "ON":
            unwanted += ("libstdc++", "libm.")
        for name in opened:
            self.assertFalse(name.startswith(unwanted), name)

    def test_a_disc_image_loads_libcdio_and_is_read(self):
        # A CUE sheet of two audio tracks: the example disc, 0d012c02.
        (self.home / "example.cue").write_text(
            'FILE "example.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n'
            '  TRACK 02 AUDIO\n    INDEX 01 03:00:00\n')
        with open(self.home / "example.bin", "wb") as image:
            image.truncate(22501 * 2352)
        opened, done = self.loaded("--device", str(self.home / "example.cue"), "discid")
        self.assertIn("0d012c02", done.stdout)
        self.assertIn("libvantrel-cdio.so", opened)
        self.assertTrue(any(name.startswith("libcdio") for name in opened), opened)
        self.assertFalse(any(name.startswith("libncurses") for name in opened), opened)

    def test_an_archive_import_loads_libarchive_and_reads_it(self):
        dump = self.home / "dump"
        (dump / "rock").mkdir(parents=True)
        example = pathlib.Path(self.copy_example("unix")) / "rock" / "0d012c02"
        (dump / "rock" / "0d012c02").write_bytes(example.read_bytes())
        archive = self.home / "dump.tar.gz"
        subprocess.run(["tar", "-czf", str(archive), "-C", str(dump), "rock"], check=True)
        self.write_profile(f"[CDDB]\nPath={self.home / 'db'}\nType=1\nOptions=1\n")
        opened, done = self.loaded("--json", "import", str(archive))
        self.assertEqual(json.loads(done.stdout)["entries"], 1, done.stdout)
        self.assertIn("libvantrel-archive.so", opened)
        self.assertTrue(any(name.startswith("libarchive") for name in opened), opened)
