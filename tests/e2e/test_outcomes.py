"""What vantrel says a step came to, and its exit status: the words and
reasons a newcomer reads, the typos it refuses before anything runs, and the
forms of table of contents it takes."""
import os
import pathlib
import shutil
import socket
import subprocess
import unittest

from vantrel_run import V_CDDB, VANTREL, VantrelCase

TOC = "1 2 22651 150 13650"  # disc 0d012c02, in the example database as rock


class Outcomes(VantrelCase):
    def as_someone_else(self):
        """The command that runs vantrel as a user for whom a file's mode
        counts: root reads and writes whatever the mode says. That user may
        not reach the build tree (a checkout under /root, say), so it runs a
        copy of vantrel, the module and the platform in the test's own home."""
        if os.geteuid() != 0:
            return [VANTREL]
        copies = self.home / "bin"
        copies.mkdir(exist_ok=True)
        platform = pathlib.Path(V_CDDB).parent / "platform" / "linux" / "libvantrel-platform.so"
        for built in (VANTREL, V_CDDB, platform):
            shutil.copy2(built, copies)
        for path in [self.home, *self.home.rglob("*")]:
            if path.is_dir():
                path.chmod(path.stat().st_mode | 0o755)
        return ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", str(copies / "vantrel")]

    def run_prefixed(self, command, *args, status):
        env = dict(os.environ, XDG_CONFIG_HOME=str(self.home / "config"), XDG_STATE_HOME=str(self.home / "state"))
        done = subprocess.run([*command, *args], env=env, cwd=self.home, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, status, done.stdout + done.stderr)
        return done

    def test_a_lookup_that_can_find_nothing_says_why(self):
        cases = [
            ("", "Options=0 asks neither the local database (add 1, and set Path and Type) nor a remote server"),
            ("[CDDB]\nOptions=1\nType=2\n", "Options asks the local database, but Path is not set"),
            ("[CDDB]\nOptions=1\nType=2\nPath=/no/such/dir\n", "the database directory /no/such/dir/ (Path) does "
                                                               "not exist"),
            (f"[CDDB]\nOptions=1\nPath={self.home}\n", "Type=0 names no database layout (1 Windows, 2 Unix)"),
        ]
        for profile, reason in cases:
            with self.subTest(profile=profile):
                if profile:
                    self.write_profile(profile)
                steps, done = self.run_json("--toc", TOC, "lookup", status=3)
                self.assertEqual(steps[0]["outcome"], "not found")
                self.assertIn(reason, steps[0]["reason"])
                self.assertIn(f"[CDDB] section of {self.profile}", steps[0]["reason"])
                text = self.run_vantrel("--toc", TOC, "lookup", status=3).stdout
                self.assertTrue(text.startswith("lookup: not found: "), text)
                self.assertIn(reason, text.splitlines()[0])

    def test_a_save_says_whether_it_wrote_and_why_not(self):
        db = self.copy_example("unix")
        cases = [
            (f"Options=1\nType=2\nPath={db}", "not saved", "storing changes is off: add 4 to Options"),
            (f"Options=5\nPath={db}", "not saved", "Type=0 names no database layout"),
            ("Options=5\nType=2\nPath=/no/such/dir", "not saved", "the database directory /no/such/dir/ (Path) does "
                                                                 "not exist"),
            (f"Options=5\nType=2\nPath={db}", "saved", None),
        ]
        for keys, outcome, reason in cases:
            with self.subTest(keys=keys):
                self.write_profile("[CDDB]\n" + keys + "\n")
                steps, _ = self.run_json("--toc", TOC, "lookup", "track", "2=Live", "save",
                                         status=0 if outcome == "saved" else 1)
                self.assertEqual(steps[-1]["outcome"], outcome)
                if reason is None:
                    self.assertEqual(steps[-1]["file"], f"{db}/rock/0d012c02")
                    self.assertIn("TTITLE1=Live", (db / "rock" / "0d012c02").read_text())
                else:
                    self.assertIn(reason, steps[-1]["reason"])

    def test_a_save_into_a_database_it_may_not_write_is_not_saved(self):
        db = self.copy_example("unix")
        self.write_profile(f"[CDDB]\nOptions=5\nType=2\nPath={db}\n")
        before = (db / "rock" / "0d012c02").read_bytes()
        prefix = self.as_someone_else()
        for directory in (db, db / "rock"):
            directory.chmod(0o555)
        done = self.run_prefixed(prefix, "--toc", TOC, "lookup", "set", "TITLE=Changed", "save", status=1)
        self.assertIn(f"save: not saved: the directory {db}/rock/ cannot be written: Permission denied", done.stdout)
        self.assertEqual((db / "rock" / "0d012c02").read_bytes(), before)

    def test_a_remote_lookup_says_what_went_wrong(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            closed = s.getsockname()[1]  # nothing listens there once it is closed
        cases = [
            ("", "the server name cddb.vantrel.example (RemoteServer) is a placeholder, which names no server: set "
                 "RemoteServer to a CDDB server in the [CDDB] section of", str(self.profile)),
            ("RemoteServer=cddb.example.invalid\n", "the server name cddb.example.invalid (RemoteServer) is a "
                                                    "placeholder", ""),
            ("RemoteServer=cddb.nowhere.test\n", "the server name cddb.nowhere.test (RemoteServer) does not resolve",
             "set RemoteServer in the [CDDB] section of"),
            (f"RemoteServer=127.0.0.1\nRemotePort={closed}\n",
             f"Failed to connect to remote server! (127.0.0.1, port {closed}: Connection refused)", ""),
        ]
        for keys, reason, more in cases:
            with self.subTest(keys=keys):
                self.write_profile("[CDDB]\nOptions=0\nRemoteTimeout=1\n" + keys)
                steps, _ = self.run_json("--toc", TOC, "get", status=1)
                self.assertEqual(steps[0]["outcome"], "failed")
                self.assertIn(reason, steps[0]["reason"])
                self.assertIn(more, steps[0]["reason"])

    def test_typos_are_refused_before_any_step_runs(self):
        cases = [
            (["set", "ARTST=x", "show"], 'set: unknown key "ARTST"; the keys are ARTIST, TITLE, CATEGORY and ORDER'),
            (["set", "CATEGORY=" + "c" * 32], "set: a CATEGORY holds at most 31 characters, not 32"),
            (["--toc", TOC, "lookup", "track", "5=x"], "track 5=x: the disc has 2 tracks"),
            (["--toc", TOC, "track", "1=x", "lookup"], "track 1=x needs lookup or get before it"),
            (["--toc", TOC + " 99", "lookup"], "bad --toc: too many track offsets"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = self.run_vantrel(*args, status=2)
                self.assertIn(message, done.stderr)
                self.assertEqual(done.stdout, "")
        done = self.run_vantrel("--toc", "1 2 x", "lookup", status=2)
        self.assertIn("--toc takes one of: FIRST LAST LEADOUT OFFSET1 ... OFFSETn (libdiscid's TOC string), "
                      "DISCID TRACKS OFFSET1 ... OFFSETn SECONDS (the line cd-discid prints), "
                      "TRACKS OFFSET1 ... OFFSETn LEADOUT (cd-discid --musicbrainz)", done.stderr)

    def test_an_unreadable_profile_is_named_in_a_warning(self):
        self.config.mkdir(parents=True)
        self.profile.mkdir()
        done = self.run_vantrel("version")
        self.assertIn(f"vantrel: warning: cannot read the settings file {self.profile} (it is a directory); "
                      "the driver runs on its defaults\n", done.stderr)
        self.profile.rmdir()
        self.write_profile("[CDDB]\nOptions=5\n")
        self.profile.chmod(0)
        done = self.run_prefixed(self.as_someone_else(), "version", status=0)
        self.assertIn(f"vantrel: warning: cannot read the settings file {self.profile} (Permission denied)",
                      done.stderr)

    def test_the_tables_of_contents_people_have(self):
        forms = ["1 2 22651 150 13650", "0d012c02 2 150 13650 302", "0D012C02 2 150 13650 302",
                 "2 150 13650 22651"]
        for toc in forms:
            with self.subTest(toc=toc):
                steps, _ = self.run_json("--toc", toc, "discid")
                self.assertEqual(steps[0], {"step": "discid", "outcome": "done", "discid": "0d012c02",
                                            "toc": "1 2 22651 150 13650" if "22651" in toc else "1 2 22650 150 13650",
                                            "cd_discid": "0d012c02 2 150 13650 302",
                                            "musicbrainz": "2 150 13650 22651" if "22651" in toc else
                                            "2 150 13650 22650",
                                            **({} if "22651" in toc else {"leadout_rebuilt": True})})
        done = self.run_vantrel("--toc", "0d012c03 2 150 13650 302", "lookup", status=2)
        self.assertIn("bad --toc: the disc ID 0d012c03 does not belong to these offsets and length, which give "
                      "0d012c02", done.stderr)
        text = self.run_vantrel("--toc", TOC, "discid").stdout
        self.assertEqual(text, "discid: done\n  disc ID:      0d012c02\n  libdiscid:    1 2 22651 150 13650\n"
                               "  cd-discid:    0d012c02 2 150 13650 302\n  musicbrainz:  2 150 13650 22651\n")

    def test_control_characters_of_an_entry_are_shown_escaped(self):
        done = self.run_vantrel("set", "ARTIST=\x1b[31mred\x1b[0m", "set", "TITLE=a\x9bb", "show")
        self.assertIn("  artist:   \\x1b[31mred\\x1b[0m\n", done.stdout)
        self.assertNotIn("\x1b", done.stdout)
        steps, _ = self.run_json("set", "ARTIST=\x1b[31m", "show")
        self.assertEqual(steps[1]["artist"], "\x1b[31m")  # JSON escapes it itself, and keeps it

    def test_output_that_cannot_be_written_fails(self):
        with open("/dev/full", "w") as full:
            done = subprocess.run([VANTREL, "version"], stdout=full, stderr=subprocess.PIPE, text=True,
                                  env=dict(os.environ, XDG_CONFIG_HOME=str(self.home / "config")))
        self.assertEqual(done.returncode, 1)
        self.assertIn("vantrel: cannot write to standard output: No space left on device", done.stderr)

    def test_version_and_exit_codes_in_the_help(self):
        self.assertRegex(self.run_vantrel("--version").stdout, r"^vantrel \d+\.\d+\n$")
        help_text = self.run_vantrel("--help").stdout
        for line in ("  0  every step did what it was asked", "  1  a step failed or saved nothing",
                     "  2  the command line is wrong", "  3  a lookup found no entry", "  4  the user cancelled"):
            self.assertIn(line, help_text)


if __name__ == "__main__":
    unittest.main()
