"""A disc looked up on a remote CDDB server, end to end: vantrel and V_CDDB.so
against the CDDB test server over CDDBP, against lighttpd running it as a CGI
on port 80, and through tinyproxy; libcddb asks the same servers the same
questions.

The whole module runs inside a private network namespace with only loopback
(it starts itself again there), so port 80 is free and no byte can leave the
machine. Names resolve through VANTREL_TEST_HOSTS, never through DNS.
"""
import os
import pathlib
import subprocess
import sys
import unittest

from server_case import ServerCase, servers


if __name__ != "__main__":
    servers.reexec_in_private_netns([sys.executable, "-m", "unittest", "-v", "test_remote"])

LIBCDDB_CLIENT = pathlib.Path(os.environ["VCDDB_BINARY"]) / "tests" / "remote" / "libcddb_client"
HOSTS = "cddb.test=127.0.0.1 www.cddb.test=127.0.0.1 proxy.test=127.0.0.1"
HTTP_PORT = 80
PROXY_PORT = 8888

# The fixture discs: table of contents, and what the test database holds.
LANTERN = "1 2 22651 150 13650"                                       # rock 0d012c02, exact
FERRY = "1 5 90340 150 18190 35402 52817 71460"                      # jazz 3204b205, exact
PRELUDES = "1 8 215797 182 24650 51112 77385 102204 130655 158930 187005"  # classical and misc: 211
UNKNOWN = "1 4 120500 150 30100 61250 90400"                         # 1e064404: 211 of three others
MISSING = "1 1 30000 150"                                            # not there at all: 202


def toc_numbers(toc):
    numbers = [int(n) for n in toc.split()]
    return numbers[3:], numbers[2] // 75


class RemoteCase(ServerCase):
    hosts = HOSTS

    def cddbp(self, **options):
        return self.keep(servers.CddbpServer(self.servers_dir, **options))

    def http(self, proxy=True, **options):
        return self.keep(servers.HttpServers(self.servers_dir, HTTP_PORT, PROXY_PORT if proxy else None, **options))

    def configure(self, options, port=0, **extra):
        self.write_keys({"Path": str(self.db) + "/", "Type": 2, "Options": options, "RemoteServer": "cddb.test",
                         "RemotePort": port, "RemoteHTTPServer": "www.cddb.test", "RemoteHTTPPath": "/~cddb/cddb.cgi",
                         "RemoteProxyServer": "proxy.test", "RemoteProxyPort": PROXY_PORT, "RemoteTimeout": 1,
                         "EmailAddress": "tester@example.org", "LOGFILE": 1}, extra)

    def get(self, toc, *extra, status=0):
        """`get show` on the disc; the get step's result, the show step's
        object and the run."""
        get, show, done = self.get_and_show(toc, *extra, status=status)
        self.last_get = get
        return get["result"], show, done

    def libcddb(self, way, toc, match=0):
        offsets, seconds = toc_numbers(toc)
        if way == "cddbp":
            target = ["cddbp", "127.0.0.1", str(self.started[0].port)]
        elif way == "http":
            target = ["http", "127.0.0.1", str(HTTP_PORT)]
        else:
            target = ["proxy", "127.0.0.1", str(HTTP_PORT), "127.0.0.1", str(PROXY_PORT)]
        done = subprocess.run([str(LIBCDDB_CLIENT), *target, "--match", str(match), str(seconds),
                               *map(str, offsets)], capture_output=True, text=True, encoding="latin-1")
        fields = {}
        for line in done.stdout.splitlines():
            key, _, value = line.partition("\t")
            fields.setdefault(key, []).append(value)
        return fields

    def log_text(self):
        return self.log.read_text(encoding="latin-1") if self.log.exists() else ""


class CddbpTest(RemoteCase):
    def test_get_over_cddbp_sends_the_dialogue_and_fills_the_entry(self):
        for lf in (False, True):
            with self.subTest(lf=lf):
                server = self.cddbp(lf=lf)
                self.configure(0, server.port)
                result, show, _ = self.get(LANTERN)
                self.assertEqual(result, 1)
                self.assertEqual((show["artist"], show["title"], show["category"]),
                                 ("The Lantern Makers", "Harbour Lights", "rock"))
                self.assertEqual(show["tracks"], ["Harbour Lights", "Salt on the Wire"])
                self.assertEqual(server.received_when_closed(),
                                 b"cddb hello tester example.org VantrelCDPlayer(CDDB) 1.07\n"
                                 b"cddb query 0d012c02 2 150 13650 302\n"
                                 b"cddb read rock 0d012c02\nquit\n")
                server.stop()
                self.started.clear()

    def test_no_match_and_cancel_leave_the_record_empty(self):
        server = self.cddbp()
        self.configure(0, server.port)
        for toc, extra, status, outcome in ((MISSING, (), 3, "not found"),
                                            (PRELUDES, ("--choose", "cancel"), 4, "cancelled")):
            with self.subTest(toc=toc):
                result, show, _ = self.get(toc, *extra, status=status)
                self.assertEqual((result, self.last_get["outcome"]), (0, outcome))
                self.assertEqual((show["artist"], show["title"], show["category"]), ("", "", ""))
                # No title of the driver's: the host's own placeholders.
                self.assertEqual(show["tracks"], [f"Track {n + 1}" for n in range(len(show["tracks"]))])
        self.assertIn("No match on remote server!", self.log_text())

    def test_inexact_matches_are_chosen(self):
        server = self.cddbp()
        self.configure(0, server.port)
        script = self.home / "choose.txt"
        script.write_text("select 1008 3\npress 1\n")
        cases = [
            # One disc ID in two categories; --choose 2 takes the second.
            (PRELUDES, ("--choose", "2"), "misc", "Eight Small Preludes (second pressing)"),
            (UNKNOWN, ("--ui-script", str(script)), "classical", "Eight Small Preludes"),
            # Neither: the headless backend takes the first candidate.
            (UNKNOWN, (), "rock", "Harbour Lights"),
        ]
        for toc, extra, category, title in cases:
            with self.subTest(extra=extra):
                result, show, done = self.get(toc, *extra)
                self.assertEqual(result, 1, done.stderr)
                self.assertEqual((show["category"], show["title"]), (category, title))
        self.assertIn("Choose entry", done.stderr)  # the headless dialog, on stderr
        self.assertIn("The Lantern Makers / Harbour Lights", done.stderr)

    def test_automatic_remote_lookup_stores_the_hit(self):
        server = self.cddbp()
        self.configure(2 | 4 | 16, server.port)
        steps, _ = self.run_json("--toc", FERRY, "lookup")
        self.assertEqual(steps[0]["artist"], "Mira Okonkwo Quartet")
        stored = self.db / "jazz" / "3204b205"
        self.assertTrue(stored.exists())
        self.assertIn("DTITLE=Mira Okonkwo Quartet / Night Ferry", stored.read_text(encoding="latin-1"))

    def test_a_category_from_the_server_never_leaves_the_database(self):
        # A category that is none of the eleven is a server error: nothing is
        # read under it, nothing stored, and no command carries it.
        for name in ("../../x", "ro\x01ck", "ro&cmd=x"):
            with self.subTest(category=name):
                server = self.cddbp(rename=f"rock={name}")
                self.configure(2 | 4 | 16, server.port)
                self.log.unlink(missing_ok=True)
                before = set(self.home.rglob("*"))
                steps, done = self.run_json("--toc", LANTERN, "lookup", status=1)
                self.assertEqual(steps[0]["outcome"], "failed")
                self.assertTrue(steps[0]["reason"].startswith("Server error! The server answered: \"200 "),
                                steps[0]["reason"])
                self.assertEqual(steps[0]["artist"], "")
                self.assertEqual(steps[0]["result"], 2)  # a miss
                self.assertIn("Server error!", done.stderr)
                written = {p for p in set(self.home.rglob("*")) - before
                           if p.is_file() and self.servers_dir not in p.parents}
                self.assertEqual(written, {self.log})  # nothing in the database, nothing beside it
                self.assertIn("Server reported some unsupported error!", self.log_text())
                self.assertNotIn(b"cddb read", server.received())
                server.stop()
                self.started.clear()


class HttpTest(RemoteCase):
    def test_get_over_http_direct_and_through_tinyproxy(self):
        web = self.http()
        cases = [
            (32, {}, b"GET cmd=cddb+query+0d012c02+2+150+13650+302"
                     b"&hello=tester+example.org+VantrelCDPlayer(CDDB)+1.07&proto=1\n"
                     b"GET cmd=cddb+read+rock+0d012c02&hello=tester+example.org+VantrelCDPlayer(CDDB)+1.07&proto=1\n"),
            # The proxy resolves the server named in the URL itself: a dotted
            # address, so that it asks no resolver either.
            (96, {"RemoteHTTPServer": "127.0.0.1"}, None),
        ]
        for options, extra, expected in cases:
            with self.subTest(options=options):
                web.log.unlink(missing_ok=True)
                self.configure(options, 888, **extra)
                result, show, done = self.get(LANTERN)
                self.assertEqual(result, 1, done.stderr + self.log_text())
                self.assertEqual(show["tracks"], ["Harbour Lights", "Salt on the Wire"])
                if expected is not None:
                    self.assertEqual(web.received(), expected)
                else:
                    self.assertEqual(web.received().count(b"GET cmd=cddb+"), 2)
                    self.assertIn("Connected to proxy proxy.test", self.log_text())

    def test_inexact_over_http(self):
        self.http(lf=True)
        self.configure(96, 888, RemoteHTTPServer="127.0.0.1")
        result, show, _ = self.get(PRELUDES, "--choose", "2")
        self.assertEqual((result, show["category"]), (1, "misc"))

    def test_lighttpd_with_its_strict_default_parsing(self):
        # lighttpd's default header parsing wants CR LF after the request line,
        # which is how the driver ends it, and one empty line behind it.
        self.http(proxy=False, strict=True)
        self.configure(32, 888)
        result, show, done = self.get(LANTERN)
        self.assertEqual(result, 1, done.stderr + self.log_text())
        self.assertEqual(show["tracks"], ["Harbour Lights", "Salt on the Wire"])


class LibcddbTest(RemoteCase):
    """libcddb and the driver get the same titles for every fixture disc."""

    def test_same_titles_for_every_fixture_disc(self):
        server = self.cddbp()
        self.http()
        discs = [(LANTERN, 1), (FERRY, 1), (PRELUDES, 1), (PRELUDES, 2)]
        for way, options, extra in (("cddbp", 0, {}), ("http", 32, {}), ("proxy", 96, {"RemoteHTTPServer": "127.0.0.1"})):
            self.configure(options, server.port, **extra)
            for toc, choice in discs:
                with self.subTest(way=way, toc=toc, choice=choice):
                    result, show, done = self.get(toc, "--choose", str(choice))
                    self.assertEqual(result, 1, done.stderr)
                    theirs = self.libcddb(way, toc, choice - 1)
                    self.assertEqual(theirs.get("category"), [show["category"]], theirs)
                    self.assertEqual(theirs.get("artist"), [show["artist"]])
                    self.assertEqual(theirs.get("title"), [show["title"]])
                    self.assertEqual([t.split("\t", 1)[1] for t in theirs.get("track", [])], show["tracks"])


if __name__ == "__main__":
    unittest.main()
