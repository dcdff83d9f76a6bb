"""vantrel's disc options as a user gives them: --toc and --device."""
import grp
import json
import os
import pathlib
import shutil
import subprocess
import unittest

from vantrel_run import VANTREL, VantrelCase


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

    def test_discid_keeps_the_first_track_and_says_when_the_lead_out_is_rebuilt(self):
        # (--toc, the libdiscid form shown, whether the lead-out is rebuilt)
        cases = [
            ("3 4 22651 150 13650", "3 4 22651 150 13650", False),
            ("1 2 22651 150 13650", "1 2 22651 150 13650", False),
            ("2 150 13650 22651", "1 2 22651 150 13650", False),
            # cd-discid gives whole seconds: 302 s is frame 22650, the disc's own 22650 to 22724.
            ("0d012c02 2 150 13650 302", "1 2 22650 150 13650", True),
        ]
        for toc, form, rebuilt in cases:
            with self.subTest(toc=toc):
                answers, _ = self.run_json("--toc", toc, "discid")
                self.assertEqual(answers[0]["toc"], form)
                self.assertEqual(answers[0].get("leadout_rebuilt", False), rebuilt)
                text = self.run_vantrel("--toc", toc, "discid").stdout
                self.assertIn(f"  libdiscid:    {form}\n", text)
                self.assertEqual("lead-out:     rebuilt as 22650 from the 302 seconds of the cd-discid line; the "
                                 "disc's own may be up to 74 frames later" in text, rebuilt, text)

    def test_a_cd_discid_line_that_ends_before_its_last_track_is_refused(self):
        done = self.run_vantrel("--toc", "0d012c02 2 150 22800 302", "discid", check=False)
        self.assertEqual(done.returncode, 2)
        self.assertIn("bad --toc: the disc's length, 302 seconds, ends before its last track starts (frame 22800)",
                      done.stderr)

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

    def run_with_dev(self, dev, *args, status):
        """vantrel in a mount namespace of its own whose /dev holds only what
        dev names (name -> target of a link), so that the default drive is
        the test's and not the machine's."""
        links = " && ".join(f'ln -s "{target}" "/dev/{name}"' for name, target in dev.items()) or "true"
        user = [] if os.geteuid() == 0 else ["--map-root-user"]
        env = dict(os.environ, XDG_CONFIG_HOME=str(self.home / "config"), XDG_STATE_HOME=str(self.home / "state"))
        done = subprocess.run(["unshare", *user, "--mount", "sh", "-c", f'mount -t tmpfs tmpfs /dev && {links} && '
                               'exec "$@"', "sh", VANTREL, *args], env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, status, done.stdout + done.stderr)
        return done

    def test_without_toc_or_device_the_default_drive_is_read(self):
        self.write_profile("[CDDB]\nOptions=0\n")
        cue = self.write_cue_image("example", ["00:00:00", "03:00:00"], 22501)
        done = self.run_with_dev({"cdrom": cue}, "--json", "lookup", "discid", status=3)
        steps = [json.loads(line) for line in done.stdout.splitlines()]
        self.assertEqual((steps[0]["discid"], steps[1]["toc"]), ("0d012c02", "1 2 22651 150 13650"))
        # No drive: said before any step runs, naming the drive and the options.
        done = self.run_with_dev({}, "set", "ARTIST=Ann", "lookup", status=1)
        self.assertEqual(done.stdout, "")
        self.assertIn("vantrel: cannot open the default CD drive, /dev/cdrom: No such file or directory (--device "
                      "names a drive or an image, --toc gives a table of contents)", done.stderr)

    def test_a_drive_the_user_may_not_read_says_which_group_may(self):
        cue = self.write_cue_image("example", ["00:00:00", "03:00:00"], 22501)
        image = pathlib.Path(cue)
        if os.geteuid() == 0:
            # Root reads anything: the drive's group on Debian, the owner's bits off, and root
            # without the capabilities that pass over them. (Not another user: the build may
            # stand where only root may go, /root say, and its libraries could not be loaded.)
            group = "cdrom"
            shutil.chown(image, group=group)
            image.chmod(0o040)
            command = ["setpriv", "--bounding-set=-dac_override,-dac_read_search", VANTREL]
        else:
            group = grp.getgrgid(os.getgid()).gr_name
            image.chmod(0o040)  # the group may read it, its owner may not
            command = [VANTREL]
        done = subprocess.run([*command, "--device", cue, "discid"], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, env=dict(os.environ, XDG_CONFIG_HOME=str(self.home / "c")))
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(f"cannot open {cue}: Permission denied: its group {group} may read it; join it (sudo adduser "
                      f"$USER {group}) and log in again", done.stderr)

    def test_disc_image(self):
        self.write_profile("[CDDB]\nOptions=0\n")
        cue = self.write_cue_image("example", ["00:00:00", "03:00:00"], 22501)
        answers, _ = self.run_json("--device", cue, "lookup", "discid", status=3)
        self.assertEqual(answers[0]["discid"], "0d012c02")
        self.assertEqual(len(answers[0]["tracks"]), 2)
        self.assertEqual(answers[1]["toc"], "1 2 22651 150 13650")


if __name__ == "__main__":
    unittest.main()
