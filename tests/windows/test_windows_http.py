"""Lookups over HTTP under Wine against a stock web server: Python's own
http.server (stock_http_server.py puts the CDDB test server's answers behind
it) on port 80. It answers each request at once and closes the connection as
soon as it has read the request's empty line, so any byte the driver sent
behind that line would be left unread, the close would reset the connection,
and on Windows the reset can take the answer with it. Ten lookups in a row
must all get their answer.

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
            self.fail("needs the private network namespace of scripts/test-windows.sh")
        os.environ["VANTREL_TEST_HOSTS"] = "www.cddb.test=127.0.0.1"
        self.requests = os.path.join(self.dir, "requests.log")
        self.server = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SOURCE, "tests", "windows", "stock_http_server.py"), "80"],
            stdout=subprocess.PIPE, text=True, env=dict(os.environ, CDDB_LOG=self.requests))
        self.addCleanup(self.server.stdout.close)
        self.addCleanup(self.server.wait)
        self.addCleanup(self.server.terminate)
        self.assertTrue(self.server.stdout.readline().startswith("PORT "), "the stock HTTP server did not start")
        self.write_profile(["Options=32", "RemoteHTTPServer=www.cddb.test", "RemoteTimeout=5",
                            "EmailAddress=tester@example.org", "LOGFILE=1"])

    def test_every_lookup_gets_its_answer(self):
        failed = []
        for n in range(LOOKUPS):
            out, err = self.run_host("--json", "--toc", LANTERN, "get", "show", ui="headless")
            steps = [json.loads(line) for line in out.splitlines()]
            if steps[0]["result"] != 1 or steps[1]["tracks"] != ["Harbour Lights", "Salt on the Wire"]:
                failed.append(n + 1)
        log = self.log_messages()
        self.assertEqual(failed, [], "lookups without their answer\n" + "\n".join(log))
        self.assertEqual([m for m in log if m.startswith("send() failed") or m.startswith("GetString() failed")], [])
        with open(self.requests) as f:
            requests = f.read().splitlines()
        self.assertEqual(len(requests), 2 * LOOKUPS)
        self.assertTrue(all(r.endswith("&proto=1 HTTP/1.0") for r in requests), requests)


if __name__ == "__main__":
    unittest.main()
