"""Today's CDDB service, end to end: vantrel and V_CDDB.so against the test
server that behaves like it (tests/servers/cddb_service.py) over CDDBP, behind
lighttpd on port 80 with its name-based Host check, and through tinyproxy:
protocol level 6 and its UTF-8 entries (Cyrillic, Japanese) shown, saved and
submitted as UTF-8; the same discs at level 1 in the service's Latin-1; the
refusal of an unknown developer address; submission by HTTP POST to its
submit.cgi.

The whole module runs inside a private network namespace with only loopback
(it starts itself again there), so port 80 is free and no byte can leave the
machine. Names resolve through VANTREL_TEST_HOSTS, never through DNS; the
proxy resolves "localhost" from /etc/hosts.
"""
import sys
import unittest

from server_case import ServerCase, servers


if __name__ != "__main__":
    servers.reexec_in_private_netns([sys.executable, "-m", "unittest", "-v", "test_service"])

SERVICE = "cddb.service.test"
HOSTS = f"{SERVICE}=127.0.0.1 proxy.test=127.0.0.1 localhost=127.0.0.1"
HTTP_PORT = 80
PROXY_PORT = 8888

# The discs of tests/servers/service-fixture/: table of contents, and what the
# service holds.
RIVER = "1 3 41250 150 12650 27300"   # folk 1e022403, Cyrillic
MOON = "1 2 33900 150 17025"          # misc 0d01c202, Japanese
ZOE = "1 2 25500 150 11475"           # jazz 0b015202, Latin-1 and two characters it lacks
TWICE = "1 2 30150 150 15300"         # classical and soundtrack 08019002

RIVER_SHOWN = ("Белая Река", "Северный ветер", "folk", ["Первый снег", "Дорога домой", "Ночной поезд"])
MOON_SHOWN = ("青い月", "夜明けの歌", "misc", ["春の雨", "海辺の町"])
ZOE_AT_6 = ("Zoë Ångström Trio", "Œuvres pour la nuit", "jazz", ["Café à minuit", "Señor’s Waltz"])
ZOE_AT_1 = ("Zoë Ångström Trio", "?uvres pour la nuit", "jazz", ["Café à minuit", "Señor?s Waltz"])


class ServiceCase(ServerCase):
    hosts = HOSTS

    def cddbp(self):
        return self.keep(servers.CddbpServer(self.servers_dir, service=True))

    def http(self, name=SERVICE):
        return self.keep(servers.HttpServers(self.servers_dir, HTTP_PORT, PROXY_PORT, service=True, name=name))

    def configure(self, options, port=8880, level=6, **extra):
        self.write_keys({"Path": str(self.db) + "/", "Type": 2, "Options": options, "RemoteServer": SERVICE,
                         "RemotePort": port, "RemoteHTTPServer": SERVICE, "RemoteHTTPPath": "/~cddb/cddb.cgi",
                         "RemoteProxyServer": "proxy.test", "RemoteProxyPort": PROXY_PORT, "RemoteTimeout": 5,
                         "EmailAddress": "tester@example.org", "ProtocolLevel": level, "LOGFILE": 1}, extra)

    def get(self, toc, *extra, status=0):
        return self.get_and_show(toc, *extra, status=status)

    def shown(self, show):
        return show["artist"], show["title"], show["category"], show["tracks"]

    def log_text(self):
        return self.log.read_text(encoding="latin-1") if self.log.exists() else ""


class LookupTest(ServiceCase):
    def test_cddbp_at_level_6_shows_the_entries_as_they_are(self):
        server = self.cddbp()
        self.configure(0, server.port)
        for toc, expected in ((RIVER, RIVER_SHOWN), (MOON, MOON_SHOWN), (ZOE, ZOE_AT_6)):
            with self.subTest(toc=toc):
                get, show, done = self.get(toc)
                self.assertEqual(get["outcome"], "found", done.stderr)
                self.assertEqual(self.shown(show), expected)
        received = server.received().decode("latin-1")
        self.assertIn("cddb hello tester example.org VantrelCDPlayer(CDDB) 1.07\nproto 6\ncddb query 1e022403 ",
                      received)

    def test_the_same_discs_at_level_1_come_in_the_services_latin_1(self):
        server = self.cddbp()
        self.configure(0, server.port, level=1)
        get, show, _ = self.get(ZOE)
        self.assertEqual(self.shown(show), ZOE_AT_1)
        get, show, _ = self.get(RIVER)
        self.assertEqual(self.shown(show)[:2], ("????? ????", "???????? ?????"))
        self.assertNotIn(b"proto", server.received())

    def test_http_direct_and_through_tinyproxy_at_level_6(self):
        for proxied in (False, True):
            with self.subTest(proxied=proxied):
                # Through the proxy the service's name is one the proxy
                # resolves itself.
                name = "localhost" if proxied else SERVICE
                web = self.http(name)
                self.configure(96 if proxied else 32, RemoteHTTPServer=name)
                get, show, done = self.get(MOON)
                self.assertEqual(get["outcome"], "found", done.stderr + self.log_text())
                self.assertEqual(self.shown(show), MOON_SHOWN)
                requests = web.received().decode("latin-1").splitlines()
                self.assertEqual(len(requests), 2, requests)
                for request in requests:
                    self.assertIn("&proto=6 Host=" + name, request)
                web.stop()
                self.started.clear()

    def test_several_exact_matches_at_level_6_are_chosen_from(self):
        server = self.cddbp()
        self.configure(0, server.port)
        get, show, done = self.get(TWICE, "--choose", "2")
        self.assertEqual(get["outcome"], "found", done.stderr)
        self.assertEqual((show["category"], show["title"]), ("soundtrack", "Nocturnos (película)"))
        self.assertIn("Several exact matches! Building list!", self.log_text())
        # At level 1 the service lists them as inexact matches.
        self.configure(0, server.port, level=1)
        get, show, _ = self.get(TWICE, "--choose", "2")
        self.assertEqual((show["category"], show["title"]), ("soundtrack", "Nocturnos (película)"))

    def test_an_unknown_developer_address_is_quoted_to_the_user(self):
        server = self.cddbp()
        self.http()
        refusal = ("Unknown developer email for stranger@example.org: register it with the service first.")
        for options, box in ((0, "Remote server denies clients for the moment."), (32, "Server error!")):
            with self.subTest(options=options):
                self.configure(options, server.port, EmailAddress="stranger@example.org")
                get, show, done = self.get(RIVER, status=1)
                self.assertEqual(get["outcome"], "failed")
                self.assertEqual(get["reason"], f'{box} The server says: "{refusal}"')
                self.assertIn(refusal, done.stderr)

    def test_a_request_without_the_services_name_is_a_bad_request(self):
        self.http()
        # The right address, another name: what a request without Host meets.
        self.configure(32, RemoteHTTPServer="localhost")
        get, _, done = self.get(RIVER, status=1)
        self.assertEqual(get["outcome"], "failed")
        self.assertTrue(get["reason"].startswith('URL not found on remote server! The server answered '
                                                 '"HTTP/1.0 400 Bad Request"'), get["reason"])
        self.assertEqual(get["server"], {"code": "400", "text": "Bad Request"})

    def test_the_entry_is_saved_in_the_encoding_it_came_in(self):
        server = self.cddbp()
        for level, toc, path, title in ((6, RIVER, "folk/1e022403", "DTITLE=Белая Река / Северный ветер"),
                                        (1, ZOE, "jazz/0b015202", "DTITLE=Zoë Ångström Trio / ?uvres pour la nuit")):
            with self.subTest(level=level):
                self.configure(2 | 4 | 16 | 1, server.port, level=level)
                steps, done = self.run_json("--toc", toc, "lookup", "save")
                self.assertEqual([s["outcome"] for s in steps], ["found", "saved"], done.stderr)
                data = (self.db / path).read_bytes()
                if level == 6:
                    self.assertIn(title.encode("utf-8"), data)
                    data.decode("utf-8")  # valid UTF-8 throughout
                else:
                    self.assertIn(title.encode("latin-1"), data)
                    with self.assertRaises(UnicodeDecodeError):
                        data.decode("utf-8")
                # A local lookup gives the same text back.
                steps, _ = self.run_json("--toc", toc, "lookup")
                self.assertEqual(steps[0]["title"], title.split(" / ", 1)[1])


class SubmitTest(ServiceCase):
    def submit(self, toc, *extra, status=0):
        steps, done = self.run_json("--yes", "--toc", toc, "get", *extra, "submit", status=status)
        self.assertEqual(steps[0]["outcome"], "found", done.stderr + self.log_text())
        return steps[-1], done

    def test_a_level_6_entry_is_posted_as_utf_8_in_test_mode(self):
        web = self.http()
        self.configure(32, SubmitMethod="http")
        step, done = self.submit(RIVER)
        self.assertEqual(step["outcome"], "submitted", done.stderr)
        self.assertIn("as a test only", step["reason"])
        posts = web.submissions()
        self.assertEqual(len(posts), 1)
        post = posts[0]
        self.assertEqual(post["answer"], "200 OK, submission has been checked (test mode); nothing was added.")
        headers = post["headers"]
        for key, value in (("Host", SERVICE), ("Category", "folk"), ("Discid", "1e022403"),
                           ("User-Email", "tester@example.org"), ("Submit-Mode", "test"), ("Charset", "UTF-8")):
            self.assertEqual(headers.get(key), value, headers)
        text = post["body"].decode("utf-8")
        # The year and genre go too: a revision without them would erase them on the service.
        self.assertIn("\nDTITLE=Белая Река / Северный ветер\nDYEAR=2019\nDGENRE=Фолк-рок\nTTITLE0=", text)
        self.assertIn("\nTTITLE2=Ночной поезд\n", text)
        self.assertIn("\n# Revision: 3\n", text)  # the service's 2, raised

    def test_what_is_typed_into_an_ascii_level_6_entry_stays_utf_8(self):
        # An entry read at level 6 is UTF-8 even while its bytes are plain
        # ASCII (the classical entry of this disc): a title typed into it is
        # stored and posted as UTF-8, not in the code page of the host.
        web = self.http()
        self.configure(32 | 4 | 1, SubmitMethod="http")
        steps, done = self.run_json("--yes", "--choose", "1", "--toc", TWICE, "get", "set", "TITLE=Nocturnos é",
                                    "save", "submit")
        self.assertEqual([s["outcome"] for s in steps], ["found", "done", "saved", "submitted"],
                         done.stderr + self.log_text())
        saved = (self.db / "classical" / "08019002").read_bytes()
        self.assertIn("Nocturnos é".encode("utf-8"), saved)
        saved.decode("utf-8")
        post = web.submissions()[0]
        self.assertEqual(post["headers"].get("Charset"), "UTF-8")
        self.assertIn("Nocturnos é".encode("utf-8"), post["body"])

    def test_through_tinyproxy_for_real_and_a_latin_1_entry(self):
        web = self.http("localhost")
        self.configure(96, level=1, RemoteHTTPServer="localhost", SubmitMethod="http", SubmitMode="submit")
        step, done = self.submit(ZOE)
        self.assertEqual((step["outcome"], step["reason"]),
                         ("submitted", 'The server says: "200 OK, submission has been sent."'), done.stderr)
        post = web.submissions()[0]
        self.assertEqual((post["headers"]["Charset"], post["headers"]["Submit-Mode"]), ("ISO-8859-1", "submit"))
        self.assertIn("\nDTITLE=Zoë Ångström Trio / ?uvres pour la nuit\n", post["body"].decode("latin-1"))

    def test_what_the_service_refuses_is_shown(self):
        web = self.http()
        cases = [
            ("http://127.0.0.1/~cddb/submit.cgi", 'Submission failed: the server answered "HTTP/1.0 400 Bad Request"'),
            (f"http://{SERVICE}/~cddb/nothing.cgi", 'Submission failed: the server answered "HTTP/1.0 404 Not Found"'),
        ]
        for url, reason in cases:
            with self.subTest(url=url):
                self.configure(32, SubmitMethod="http", SubmitURL=url)
                step, done = self.submit(RIVER, status=1)
                self.assertEqual(step["outcome"], "failed", done.stderr)
                self.assertTrue(step["reason"].startswith(reason), step["reason"])
        self.assertEqual(web.submissions(), [])

    def test_an_edited_entry_fails_the_services_checks_as_it_would_fail_the_drivers(self):
        # The driver's own checks stop it first: nothing reaches the service.
        web = self.http()
        self.configure(32, SubmitMethod="http")
        step, done = self.submit(RIVER, "track", "1=Track 1", status=1)
        self.assertEqual((step["outcome"], step["reason"]), ("failed", "Illegal track name"))
        self.assertEqual(web.submissions(), [])


if __name__ == "__main__":
    unittest.main()
