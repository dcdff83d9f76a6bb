"""The module and its host, end to end."""
import re
import pathlib
import subprocess
import unittest

from vantrel_run import SOURCE, V_CDDB, VantrelCase


class ModuleExports(unittest.TestCase):
    def test_only_db_names_are_visible(self):
        out = subprocess.run(["nm", "-D", "--defined-only", V_CDDB], capture_output=True, text=True,
                             check=True).stdout
        names = [line.split()[-1].split("@")[0] for line in out.splitlines() if line.strip()]
        # The version script adds its version node's name; nothing else is ours.
        others = [n for n in names if not n.startswith("DB") and n != "V_CDDB"]
        self.assertEqual(others, [])
        # Every name of the export table is there, once: a name left out of
        # the link would only show when a host calls it.
        listed = [line.split()[1] for line in (SOURCE / "driver/exports.list").read_text().splitlines()
                  if line.strip() and not line.startswith("#")]
        self.assertEqual(sorted(n for n in names if n != "V_CDDB"), sorted(listed))

    def test_no_test_hooks_ship(self):
        # The module, and the platform that ships beside it, hold none of the
        # tests' ways in: no host table from the environment, no hooks, no
        # fault plan. (Their test twin, build/test-platform, has them.)
        shipped = [pathlib.Path(V_CDDB), pathlib.Path(V_CDDB).parent / "platform/linux/libvantrel-platform.so"]
        for path in shipped:
            data = path.read_bytes()
            for text in (b"VANTREL_TEST_HOSTS", b"SetResolverHook", b"SetConnectHook", b"ClearFileFaults",
                         b"ExitAtFileOp"):
                self.assertNotIn(text, data, f"{path.name} holds {text.decode()}")


class HostSteps(VantrelCase):
    def test_version_and_an_empty_entry(self):
        steps, _ = self.run_json("version", "show")
        self.assertEqual(steps[0]["step"], "version")
        self.assertTrue(steps[0]["text"].startswith("Vantrel CD Player - CDDB driver 1.07\n"))
        self.assertEqual(steps[0]["result"], len(steps[0]["text"]))
        self.assertEqual(steps[1], {"step": "show", "outcome": "done", "result": -1, "discid": "", "artist": "",
                                    "title": "", "category": "", "order": "", "numplay": "", "tracks": []})
        self.assertEqual(list(steps[1].keys())[:3], ["step", "outcome", "result"])

    def test_set_then_show(self):
        steps, _ = self.run_json("set", "ARTIST=Ann", "set", "order=1,2", "show")
        self.assertEqual(steps[0], {"step": "set", "outcome": "done", "result": 1})
        self.assertEqual(steps[2]["artist"], "Ann")
        self.assertEqual(steps[2]["order"], "1,2")
        self.assertEqual(steps[2]["numplay"], "1")

    def test_readable_output(self):
        done = self.run_vantrel("set", "TITLE=Songs", "show")
        self.assertIn("title:    Songs", done.stdout)

    def test_latin1_text_is_printed_as_utf8(self):
        # A byte that is not UTF-8 on its own: read as Windows-1252.
        done = self.run_vantrel("--json", b"set", b"ARTIST=caf\xe9 \x80", "show")
        self.assertIn('"artist":"caf\u00e9 \u20ac"', done.stdout)

    def test_usage_errors_exit_2(self):
        for args in (["frobnicate"], ["--bogus", "show"], ["set"], ["set", "novalue"], ["track", "0=x"],
                     ["track", "x=y"], [], ["--driver"], ["--yes", "--no", "show"]):
            done = self.run_vantrel(*args, check=False)
            self.assertEqual(done.returncode, 2, args)
            self.assertIn("usage: vantrel", done.stderr, args)

    def test_a_field_is_held_to_its_bound(self):
        # DTITLE continued over many lines would join into 1.6 MB, more than
        # a host's buffer for DBGetInfo may hold: the record keeps 65,535
        # characters of it, and the rest of the entry is read as usual.
        db = self.home / "db"
        (db / "rock").mkdir(parents=True)
        lines = ["# xmcd", "DISCID=0d012c02"] + ["DTITLE=" + "A" * 200] * 8000 + ["TTITLE0=x", "TTITLE1=y"]
        (db / "rock" / "0d012c02").write_text("\n".join(lines) + "\n")
        self.write_profile(f"[CDDB]\nPath={db}\nType=2\nOptions=1\n")
        steps, _ = self.run_json("--toc", "1 2 22651 150 13650", "lookup")
        self.assertEqual((steps[0]["outcome"], steps[0]["result"]), ("found", 1))
        self.assertEqual(steps[0]["artist"], "A" * 65535)
        self.assertEqual(steps[0]["title"], "")
        self.assertEqual(steps[0]["tracks"], ["x", "y"])

    def test_help_lists_every_step(self):
        done = self.run_vantrel("--help")
        for word in ("version", "show", "set", "track", "lookup", "get", "save", "submit", "options", "discid",
                     "--json", "--yes", "--no", "--choose", "--ui-script", "--driver", "--toc", "--device",
                     "--version"):
            self.assertRegex(done.stdout, r"(?m)^  (--[a-z]+, )?" + re.escape(word) + r"\b", word)

    def test_a_module_that_cannot_be_loaded(self):
        done = self.run_vantrel("--driver", str(self.home / "missing.so"), "version", check=False)
        self.assertEqual(done.returncode, 1)
        self.assertIn("cannot load the driver", done.stderr)


class StartBanner(VantrelCase):
    def test_banner_with_logfile_on(self):
        self.write_profile("[CDDB]\nLOGFILE=1\n")
        self.run_vantrel("version")
        lines = self.log.read_text().split("\n")
        self.assertRegex(lines[0], r"^\d{6}: -{104}$")
        self.assertRegex(lines[1], r"^\d{6}: Starting version 1\.07\(built [A-Z][a-z]{2} [ \d]\d \d{4}-"
                                   r"\d\d:\d\d:\d\d\) at [A-Z][a-z]{2} [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d \d{4}$")
        self.assertEqual(lines[2], "")

    def test_no_log_without_logfile(self):
        self.write_profile("[Vantrel CD Player]\nVolume=3\n")
        self.run_vantrel("version", "show")
        self.assertFalse(self.state.exists())
        self.assertEqual(self.profile.read_text(), "[Vantrel CD Player]\nVolume=3\n")


class MessageBoxes(VantrelCase):
    def test_headless_box_goes_to_stderr(self):
        self.write_profile("[CDDB]\nRemoteServer=\n")
        steps, done = self.run_json("--toc", "1 2 22651 150 13650", "get", status=1)
        self.assertIn("Vantrel CD Player - CDDB driver: You must configure a remote server to use this function!\n",
                      done.stderr)
        self.assertEqual((steps[0]["outcome"], steps[0]["result"]), ("failed", 0))
        self.assertTrue(steps[0]["reason"].startswith("You must configure a remote server to use this function! "
                                                      "(set RemoteServer and RemotePort in the [CDDB] section of "),
                        steps[0]["reason"])


if __name__ == "__main__":
    unittest.main()
