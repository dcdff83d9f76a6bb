"""End-to-end runs of vantrel.exe with V_CDDB.dll under Wine."""
import json
import os
import shutil
import unittest

from windows_run import SOURCE, VANTREL_RELEASE, WindowsHostTest, crlf, windows_path

LANTERN = "1 2 22651 150 13650"  # 0d012c02, rock, in the example databases


class VersionAndLookupTest(WindowsHostTest):
    def test_version_text_from_the_dll(self):
        out, _ = self.run_host("--json", "version")
        step = json.loads(out)
        self.assertEqual(step["step"], "version")
        self.assertTrue(step["text"].startswith("Vantrel CD Player - CDDB driver 1.07\n"))
        self.assertEqual(step["result"], len(step["text"]))

    def test_miss_logs_the_disc_in_crlf_lines_on_drive_c(self):
        self.write_profile(["LOGFILE=1", "Options=1", "Path=" + windows_path(self.dir) + "\\empty"])
        out, _ = self.run_host("--json", "--toc", LANTERN, "lookup", expect=3)
        step = json.loads(out)
        self.assertEqual(step["outcome"], "not found")
        self.assertEqual(step["discid"], "0d012c02")
        self.assertEqual(step["tracks"], ["Track 1", "Track 2"])
        messages = self.log_messages()
        self.assertIn("-" * 104, messages)
        for line in ["Frame 1 = 150", "Frame 2 = 13650", "Frame End = 22651", "Disc length = 302",
                     "Disc ID = 0d012c02"]:
            self.assertIn(line, messages)

    def test_the_shipped_host_asks_mci_and_says_why_a_drive_fails(self):
        # Wine has no CD drive: MCI's own reason comes back; virtual discs
        # are the test build's alone.
        _, err = self.run_host("--device", "Q:", "lookup", exe=VANTREL_RELEASE, expect=1)
        self.assertIn("vantrel: cannot open Q:: ", err)
        _, err = self.run_host("--toc", LANTERN, "lookup", exe=VANTREL_RELEASE, expect=2)
        self.assertIn("virtual discs need the test build", err)

    def test_bad_toc_is_a_usage_error(self):
        _, err = self.run_host("--toc", "1 2 3", "lookup", expect=2)
        self.assertIn("bad --toc", err)


class MessageBoxTest(WindowsHostTest):
    def test_box_is_shown_and_answered_through_its_window(self):
        # No server configured: DBInternetGet says so in a box without owner.
        self.write_profile(["RemoteServer="])
        script = os.path.join(self.dir, "answers.txt")
        with open(script, "w") as f:
            f.write("ok\n")
        out, err = self.run_host("--ui-script", script, "--toc", LANTERN, "get", ui="", expect=1)
        # The host's standard output is a text stream too: CR LF.
        self.assertTrue(out.startswith("get: failed: You must configure a remote server to use this function!"), out)
        self.assertTrue(out.endswith(" (result 0)\r\n"), out)
        self.assertIn("Vantrel CD Player - CDDB driver: You must configure a remote server to use this function!",
                      err)


if __name__ == "__main__":
    unittest.main()


class LocalDatabaseTest(WindowsHostTest):
    """The Windows layout: range files of CR LF lines, found and rewritten."""

    def setUp(self):
        super().setUp()
        self.db = os.path.join(self.dir, "cddb")
        shutil.copytree(os.path.join(SOURCE, "examples", "cddb-windows"), self.db)
        self.range_file = os.path.join(self.db, "rock", "00to1f")
        self.write_profile(["Path=" + windows_path(self.db), "Type=1", "Options=5", "LOGFILE=1"])

    def test_lookup_reads_the_range_file_of_crlf_lines(self):
        out, _ = self.run_host("--json", "--toc", LANTERN, "lookup")
        step = json.loads(out)
        self.assertEqual(step["outcome"], "found")
        self.assertEqual(step["discid"], "0d012c02")
        self.assertEqual(step["artist"], "The Lantern Makers")
        self.assertEqual(step["title"], "Harbour Lights")
        self.assertEqual(step["category"], "rock")
        self.assertEqual(step["tracks"], ["Harbour Lights", "Salt on the Wire"])
        # The driver names the file with the platform's separator.
        self.assertIn("Found file " + windows_path(self.db) + "\\rock\\00to1f", self.log_messages())

    def test_save_rewrites_the_range_file_in_crlf_and_keeps_the_other_entries(self):
        with open(self.range_file, "rb") as f:
            before = f.read()
        other = before[:before.index(b"#FILENAME=0d012c02")]
        out, _ = self.run_host("--json", "--toc", LANTERN, "lookup", "set", "TITLE=Harbour Lights (live)",
                               "track", "2=Salt on the Wire (encore)", "save")
        steps = [json.loads(line) for line in out.splitlines()]
        self.assertEqual(steps[-1]["step"], "save")
        with open(self.range_file, "rb") as f:
            after = f.read()
        self.assertTrue(after.startswith(other), after[:200])
        self.assertIn(b"\r\n#FILENAME=0d012c02\r\n", b"\r\n" + after)
        self.assertIn(b"\r\nDTITLE=The Lantern Makers / Harbour Lights (live)\r\n", after)
        self.assertIn(b"\r\nTTITLE1=Salt on the Wire (encore)\r\n", after)
        self.assertNotIn(b"\n", after.replace(b"\r\n", b""), "a line that ends in a bare LF")
        self.assertEqual(after.count(b"#FILENAME="), before.count(b"#FILENAME="))
        # Nothing left behind: no scratch files beside the range file (the
        # directory's lock file stays) or on drive C.
        self.assertEqual(sorted(os.listdir(os.path.dirname(self.range_file))), [".vantrel-lock", "00to1f"])
        self.assertEqual(sorted(os.listdir(self.drive_c)), ["V_CDDB.LOG"])
        # And the next lookup reads the saved entry back.
        out, _ = self.run_host("--json", "--toc", LANTERN, "lookup")
        step = json.loads(out)
        self.assertEqual(step["title"], "Harbour Lights (live)")
        self.assertEqual(step["tracks"], ["Harbour Lights", "Salt on the Wire (encore)"])


    def test_a_field_is_held_to_its_bound(self):
        # DTITLE continued over many lines would join into 1.6 MB, more than
        # vantrel.exe's 1 MiB buffer for DBGetInfo: the record keeps 65,535
        # characters of it, and the rest of the entry is read as usual.
        db = os.path.join(self.dir, "unix")
        os.makedirs(os.path.join(db, "rock"))
        lines = ["# xmcd", "DISCID=0d012c02"] + ["DTITLE=" + "A" * 200] * 8000 + ["TTITLE0=x", "TTITLE1=y"]
        with open(os.path.join(db, "rock", "0d012c02"), "w", newline="") as f:
            f.write(crlf(lines))
        self.write_profile(["Path=" + windows_path(db), "Type=2", "Options=1"])
        out, _ = self.run_host("--json", "--toc", LANTERN, "lookup")
        step = json.loads(out)
        self.assertEqual(step["result"], 1)
        self.assertEqual(step["artist"], "A" * 65535)
        self.assertEqual(step["title"], "")
        self.assertEqual(step["tracks"], ["x", "y"])


class TypedTextTest(WindowsHostTest):
    """What is typed on the command line reaches the entry in the entry's own
    encoding, from the UTF-16 command line, whatever the system's code page."""

    JAZZ = "1 5 90340 150 18190 35402 52817 71460"  # 3204b205
    PRELUDES = "1 8 215797 182 24650 51112 77385 102204 130655 158930 187005"  # 5c0b3b08

    def setUp(self):
        super().setUp()
        self.db = os.path.join(self.dir, "cddb")
        entries = {
            # Windows-1252, as the player's own entries are.
            ("rock", "0d012c02"): ["DISCID=0d012c02", "DTITLE=The Lantern Makers / Harbour Lights",
                                   "TTITLE0=Caf\u00e9 du Port", "TTITLE1=Salt on the Wire"],
            # UTF-8, as entries of today's service are.
            ("jazz", "3204b205"): ["DISCID=3204b205", "DTITLE=Mira Okonkwo Quartet / N\u00e4chte"] +
                                  ["TTITLE%d=Track %d" % (i, i + 1) for i in range(5)],
            # ASCII alone: nothing tells.
            ("classical", "5c0b3b08"): ["DISCID=5c0b3b08", "DTITLE=Aldous Fenn / Eight Small Preludes"] +
                                       ["TTITLE%d=Prelude %d" % (i, i + 1) for i in range(8)],
        }
        for (category, discid), lines in entries.items():
            os.makedirs(os.path.join(self.db, category), exist_ok=True)
            encoding = "utf-8" if category == "jazz" else "cp1252"
            with open(os.path.join(self.db, category, discid), "wb") as f:
                f.write(crlf(["# xmcd"] + lines + ["EXTD=", "PLAYORDER="]).encode(encoding))
        self.write_profile(["Path=" + windows_path(self.db), "Type=2", "Options=5"])

    def entry(self, category, discid):
        with open(os.path.join(self.db, category, discid), "rb") as f:
            return f.read()

    def test_each_entry_takes_typed_text_in_its_own_encoding(self):
        typed = "\u00c7a \u00dcber \u20ac \u6771"  # Ça Über € 東
        out, err = self.run_host("--json", "--toc", self.JAZZ, "lookup", "track", "2=" + typed, "save")
        self.assertEqual(json.loads(out.splitlines()[-1])["outcome"], "saved", err)
        self.assertIn(b"\r\nTTITLE1=" + typed.encode("utf-8") + b"\r\n", self.entry("jazz", "3204b205"))
        out, _ = self.run_host("--json", "--toc", self.JAZZ, "lookup")
        self.assertEqual(json.loads(out)["tracks"][1], typed)

        # Windows-1252 holds all but the last character.
        out, err = self.run_host("--json", "--toc", LANTERN, "lookup", "track", "2=" + typed[:-2], "save")
        self.assertEqual(json.loads(out.splitlines()[-1])["outcome"], "saved", err)
        self.assertIn(b"\r\nTTITLE1=\xc7a \xdcber \x80\r\n", self.entry("rock", "0d012c02"))

    def test_a_character_the_entry_cannot_hold_is_refused_and_nothing_is_stored(self):
        before = self.entry("rock", "0d012c02")
        out, err = self.run_host("--json", "--toc", LANTERN, "lookup", "track", "2=Harbour \u6771", "save",
                                 expect=1)
        self.assertIn('the entry is in Windows-1252, which has no "\u6771"; nothing was stored', err)
        self.assertEqual([json.loads(line)["step"] for line in out.splitlines()], ["lookup"])
        self.assertEqual(self.entry("rock", "0d012c02"), before)
        # An entry of ASCII alone takes the system's code page, which has no 東 either.
        before = self.entry("classical", "5c0b3b08")
        _, err = self.run_host("--toc", self.PRELUDES, "lookup", "set", "TITLE=\u6771", "save", expect=1)
        self.assertIn('the system\'s code page has no "\u6771"', err)
        self.assertEqual(self.entry("classical", "5c0b3b08"), before)

    def test_a_system_whose_code_page_is_not_1252(self):
        # Russian Windows, code page 1251: argv would hold no é, and its bytes
        # were read as if they were Windows-1252.
        russian = "ru_RU.UTF-8"
        out, err = self.run_host("--json", "--toc", self.JAZZ, "lookup", "track", "2=\u0416\u0430\u0440", "save",
                                 locale=russian)
        self.assertEqual(json.loads(out.splitlines()[-1])["outcome"], "saved", err)
        self.assertIn(b"\r\nTTITLE1=\xd0\x96\xd0\xb0\xd1\x80\r\n", self.entry("jazz", "3204b205"))
        out, err = self.run_host("--json", "--toc", LANTERN, "lookup", "track", "2=Caf\u00e9", "save",
                                 locale=russian)
        self.assertEqual(json.loads(out.splitlines()[-1])["outcome"], "saved", err)
        self.assertIn(b"\r\nTTITLE1=Caf\xe9\r\n", self.entry("rock", "0d012c02"))
        # Into ASCII alone, the system's own code page: Жар in 1251.
        out, err = self.run_host("--json", "--toc", self.PRELUDES, "lookup", "set", "TITLE=\u0416\u0430\u0440",
                                 "save", locale=russian)
        self.assertEqual(json.loads(out.splitlines()[-1])["outcome"], "saved", err)
        self.assertIn(b"\r\nDTITLE=Aldous Fenn / \xc6\xe0\xf0\r\n", self.entry("classical", "5c0b3b08"))


HOST_SECTION = ["[Vantrel CD Player]", "WindowX=10"]


class ImportTest(WindowsHostTest):
    """vantrel.exe import: a dump unpacked into a directory, into the Windows layout."""

    def test_an_unpacked_dump_into_the_windows_layout(self):
        # A name beyond ASCII: the command line comes as UTF-16, the file calls take the code page.
        dump = os.path.join(self.dir, "dump \u00e9t\u00e9")
        shutil.copytree(os.path.join(SOURCE, "examples", "cddb-unix"), dump)
        with open(os.path.join(dump, "COPYING"), "w") as f:
            f.write("the dump's licence\n")
        db = os.path.join(self.dir, "whole-cddb")
        self.write_profile(["Path=" + windows_path(db), "Type=1", "Options=5"])
        out, _ = self.run_host("--json", "import", windows_path(dump))
        step = json.loads(out)
        self.assertEqual((step["outcome"], step["entries"], step["rejected"], step["files"]), ("done", 3, 0, 3))
        with open(os.path.join(db, "rock", "0dTO0d"), "rb") as f:
            self.assertTrue(f.read().startswith(b"#FILENAME=0d012c02\n# xmcd"))
        out, _ = self.run_host("--json", "--toc", LANTERN, "lookup")
        self.assertEqual(json.loads(out)["artist"], "The Lantern Makers")

    def test_an_archive_needs_unpacking_first(self):
        archive = os.path.join(self.dir, "dump.tar.bz2")
        with open(archive, "wb") as f:
            f.write(b"BZh9")
        self.write_profile(["Path=" + windows_path(os.path.join(self.dir, "db")), "Type=1"])
        out, _ = self.run_host("--json", "import", windows_path(archive), expect=1)
        step = json.loads(out)
        self.assertEqual(step["outcome"], "failed")
        self.assertIn("unpack the dump first", step["reason"])


class OptionsDialogTest(WindowsHostTest):
    """`vantrel options`: DBProperties' dialog 100 from the module's resources,
    driven through its real window by the host's automation thread."""

    def script(self, *lines):
        path = os.path.join(self.dir, "script.txt")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    def write_host_profile(self, cddb_lines):
        with open(os.path.join(self.windir, "CDPLAYER.INI"), "w", newline="") as f:
            f.write(crlf(HOST_SECTION + ["[CDDB]"] + cddb_lines))

    def test_settings_saved_are_read_at_the_next_load(self):
        self.write_host_profile(["Domain=example.org"])
        db = windows_path(os.path.join(self.dir, "db"))
        os.makedirs(os.path.join(self.dir, "db"))
        out, _ = self.run_host("--ui-script", self.script(
            "check 1000", "check 1011", "set 1003 " + db, "select 1004 2", "set 1005 my.server",
            "set 1016 cgi/x.cgi", "press 1"), "options", ui="")
        self.assertEqual(out, "options: saved (result 1)\r\n")
        profile = self.profile().decode("latin-1")
        self.assertTrue(profile.startswith(crlf(HOST_SECTION + ["[CDDB]", "Domain=example.org"])), profile)
        for line in ["PATH=" + db + "\\", "TYPE=2", "OPTIONS=17", "RemoteServer=my.server",
                     "RemoteHTTPPath=/cgi/x.cgi"]:
            self.assertIn("\r\n" + line + "\r\n", profile)
        self.assertNotIn("\n", profile.replace("\r\n", ""))
        # A second run opens the dialog on what the first saved; Cancel keeps it.
        out, _ = self.run_host("--ui-script", self.script("press 2"), "options", ui="", expect=4)
        self.assertEqual(out, "options: cancelled (result 0)\r\n")
        self.assertEqual(self.profile().decode("latin-1"), profile)

    def test_rule_messages_and_box_answers_in_the_script(self):
        out, err = self.run_host("--ui-script", self.script(
            "check 1001", "set 1006 abc", "press 1", "ok", "set 1006 8880", "press 1"), "options", ui="")
        self.assertEqual(out, "options: saved (result 1)\r\n")
        self.assertIn("Vantrel CD Player - CDDB driver: Query remote database server requires a server port", err)
        self.assertIn(b"\r\nRemotePort=8880\r\n", self.profile())

    def test_headless_the_dialog_is_written_out_and_taken_as_it_stands(self):
        self.write_host_profile(["RemotePort=8880"])
        out, err = self.run_host("options")
        self.assertEqual(out, "options: saved (result 1)\r\n")
        for shown in ('dialog "CDDB Options"\n', "  [ ] Auto query local database (1000)\n",
                      "  edit (1006): 8880\n", "  <<OK>> (1)\n", "  -- E-mail information --\n"):
            self.assertIn(shown, err.replace("\r\n", "\n"))
        self.assertIn(b"\r\nRemotePort=8880\r\n", self.profile())

    def test_headless_a_refused_ok_is_cancelled(self):
        # Storing in a local database that has no path: OK is refused with a
        # box; the dialog, still open, gets Cancel and the file stays as it was.
        self.write_host_profile(["Options=5"])
        before = self.profile()
        out, err = self.run_host("options", expect=4)
        self.assertEqual(out, "options: cancelled (result 0)\r\n")
        self.assertIn("ui: the dialog stayed open after its default button; cancelled", err)
        self.assertEqual(self.profile(), before)

    def test_an_action_on_a_control_the_dialog_lacks(self):
        out, err = self.run_host("--ui-script", self.script("check 1000", "check 1099", "press 1"), "options",
                                 ui="", expect=1)
        self.assertEqual(out, "options: failed: the --ui-script did not fit what the driver showed (see above)"
                              " (result 0)\r\n")
        self.assertIn('"check 1099": no such control', err)
        self.assertFalse(os.path.exists(os.path.join(self.windir, "CDPLAYER.INI")))
