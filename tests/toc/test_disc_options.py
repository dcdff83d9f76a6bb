"""vantrel's disc options as a user gives them: --toc and --device."""
import os
import unittest

from vantrel_run import VantrelCase


class DiscOptions(VantrelCase):
    def write_cue_image(self, name, indexes, sectors):
        lines = [f'FILE "{name}.bin" BINARY']
        for number, index in enumerate(indexes, start=1):
            lines += [f"  TRACK {number:02d} AUDIO", f"    INDEX 01 {index}"]
        (self.home / f"{name}.cue").write_text("\n".join(lines) + "\n")
        with open(self.home / f"{name}.bin", "wb") as image:
            image.truncate(sectors * 2352)
        return str(self.home / f"{name}.cue")

    def test_virtual_disc_lookup_logs_the_table_of_contents(self):
        self.write_profile("[CDDB]\nLOGFILE=1\nOptions=0\n")
        answers, _ = self.run_json("--toc", "1 2 22651 150 13650", "lookup", status=3)
        self.assertEqual(answers[0]["discid"], "0d012c02")
        self.assertEqual(answers[0]["tracks"], ["Track 1", "Track 2"])
        messages = [line[8:] for line in self.log.read_text().splitlines() if line[6:8] == ": "]
        start = messages.index("-- New disc! " + "-" * 53)
        self.assertEqual(messages[start + 1:start + 6], ["Frame 1 = 150", "Frame 2 = 13650", "Frame End = 22651",
                                                         "Disc length = 302", "Disc ID = 0d012c02"])

    def test_bad_toc_says_what_is_wrong(self):
        cases = [
            ("1 2", "bad --toc: too few numbers (2)"),
            ("1 2 22651 13650 150", "bad --toc: track offsets do not increase"),
            ("1 2 13650 150 13650", "bad --toc: LEADOUT 13650 is not after the start of the last track"),
            ("1 2 22651 150 x", "bad --toc: OFFSET2 is not a number: \"x\""),
        ]
        for toc, message in cases:
            with self.subTest(toc=toc):
                done = self.run_vantrel("--toc", toc, "lookup", check=False)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr)
                self.assertEqual(done.stdout, "")

    def test_device_that_is_not_there(self):
        (self.home / "notes.txt").write_text("no disc here\n")
        cases = [
            ("/dev/vantrel-no-such-drive", "cannot open /dev/vantrel-no-such-drive: No such file or directory"),
            (str(self.home / "notes.txt"), "not a CD drive or a disc image that can be read"),
            (str(self.home), "a directory, not a CD drive or disc image"),
        ]
        for path, message in cases:
            with self.subTest(path=path):
                done = self.run_vantrel("--json", "--device", path, "lookup", check=False)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(message, done.stderr)
                self.assertEqual(done.stdout, "")

    def test_disc_image(self):
        self.write_profile("[CDDB]\nOptions=0\n")
        cue = self.write_cue_image("example", ["00:00:00", "03:00:00"], 22501)
        answers, _ = self.run_json("--device", cue, "lookup", "discid", status=3)
        self.assertEqual(answers[0]["discid"], "0d012c02")
        self.assertEqual(len(answers[0]["tracks"]), 2)
        self.assertEqual(answers[1]["toc"], "1 2 22651 150 13650")


if __name__ == "__main__":
    unittest.main()
