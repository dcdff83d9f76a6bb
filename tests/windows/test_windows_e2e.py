"""End-to-end runs of vantrel.exe with V_CDDB.dll under Wine."""
import json
import os
import shutil
import unittest

from windows_run import SOURCE, WindowsHostTest, crlf, windows_path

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
        out, _ = self.run_host("--json", "--toc", LANTERN, "lookup")
        step = json.loads(out)
        self.assertEqual(step["discid"], "0d012c02")
        self.assertEqual(step["tracks"], ["Track 1", "Track 2"])
        messages = self.log_messages()
        self.assertIn("-" * 104, messages)
        for line in ["Frame 1 = 150", "Frame 2 = 13650", "Frame End = 22651", "Disc length = 302",
                     "Disc ID = 0d012c02"]:
            self.assertIn(line, messages)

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
        out, err = self.run_host("--ui-script", script, "--toc", LANTERN, "get", ui="")
        # The host's standard output is a text stream too: CR LF.
        self.assertEqual(out, "get: result 0\r\n")
        self.assertIn("Vantrel CD Player - CDDB driver: You must configure a remote server to use this function!",
                      err)


if __name__ == "__main__":
    unittest.main()
