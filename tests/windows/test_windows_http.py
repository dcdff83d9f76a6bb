"""Lookups over HTTP under Wine against a stock web server: Python's own
http.server running the CDDB test server as its CGI on port 80. It answers and
closes the connection as soon as it has read the request's empty line, so any
byte the driver sent behind that line would meet the reset of a closed
connection, which on Windows can take the answer with it. Ten lookups in a row
must all succeed.

Like test_windows_remote, it needs the private network namespace of
scripts/test-windows.sh (port 80 free, only loopback); elsewhere it is skipped.
"""
import json
import os
import subprocess
import sys
import unittest

from windows_run import SOURCE, WindowsHostTest

sys.path.insert(0, os.path.join(SOURCE, "tests", "servers"))
import servers  # noqa: E402

LANTERN = "1 2 22651 150 13650"  # rock 0d012c02, exact
LOOKUPS = 10


class StockHttpServerTest(WindowsHostTest):
    def setUp(self):
        super().setUp()
        if not servers.in_private_netns():
            self.skipTest("needs the private network namespace of scripts/test-windows.sh")
        os.environ["VANTREL_TEST_HOSTS"] = "www.cddb.test=127.0.0.1"
        www = os.path.join(self.dir, "www")
        os.makedirs(os.path.join(www, "cgi-bin"))
        os.symlink(os.path.join(SOURCE, "tests", "servers", "cddb_server.py"),
                   os.path.join(www, "cgi-bin", "cddb.cgi"))
        # The CGI runs as nobody when the server runs as root: it must reach
        # the script through the test's directory.
        os.chmod(self.dir, 0o755)
        self.server = subprocess.Popen(
            ["/usr/bin/python3", "-m", "http.server", "--cgi", "--bind", "127.0.0.1", "--directory", www, "80"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.server.wait)
        self.addCleanup(self.server.terminate)
        servers.wait_for_port(80, self.server, "http.server")
        self.write_profile(["Options=32", "RemoteHTTPServer=www.cddb.test", "RemoteHTTPPath=/cgi-bin/cddb.cgi",
                            "RemoteTimeout=5", "EmailAddress=tester@example.org", "LOGFILE=1"])

    def test_every_lookup_gets_its_answer(self):
        failed = []
        for n in range(LOOKUPS):
            out, err = self.run_host("--json", "--toc", LANTERN, "get", "show", ui="headless")
            steps = [json.loads(line) for line in out.splitlines()]
            if steps[0]["result"] != 1 or steps[1]["tracks"] != ["Harbour Lights", "Salt on the Wire"]:
                failed.append((n, steps, err))
        self.assertEqual(failed, [], "\n".join(self.log_messages()))
        self.assertFalse([m for m in self.log_messages() if m.startswith("send() failed")])


if __name__ == "__main__":
    unittest.main()
