"""Remote lookups end to end under Wine: vantrel.exe and V_CDDB.dll against the
CDDB test server over CDDBP, against lighttpd running it as a CGI on port 80,
and through tinyproxy; inexact matches chosen in the real "Choose entry"
dialog; the test server of today's CDDB service at protocol level 6, its
UTF-8 entries shown as they are, and a submission by HTTP POST to it.

It needs a private network namespace with only loopback, so that port 80 is
free and no byte leaves the machine, and the wineserver must be in it too:
Wine's sockets are made by the wineserver. scripts/test-windows.sh runs the
whole Windows suite so; elsewhere these tests are skipped. Names resolve
through VANTREL_TEST_HOSTS, never through DNS.
"""
import json
import mailbox
import os
import socket
import subprocess
import sys
import time
import unittest

from windows_run import SOURCE, WindowsHostTest, windows_path

sys.path.insert(0, os.path.join(SOURCE, "tests", "servers"))
import servers  # noqa: E402

SERVICE = "cddb.service.test"
HOSTS = "cddb.test=127.0.0.1 www.cddb.test=127.0.0.1 proxy.test=127.0.0.1 %s=127.0.0.1" % SERVICE
HTTP_PORT = 80
PROXY_PORT = 8888
LANTERN = "1 2 22651 150 13650"                                            # rock 0d012c02, exact
PRELUDES = "1 8 215797 182 24650 51112 77385 102204 130655 158930 187005"  # classical and misc: 211
UNKNOWN = "1 4 120500 150 30100 61250 90400"                               # 211 of three others
# Discs of the service's fixture.
RIVER = "1 3 41250 150 12650 27300"   # folk 1e022403, Cyrillic
MOON = "1 2 33900 150 17025"          # misc 0d01c202, Japanese
ZOE = "1 2 25500 150 11475"           # jazz 0b015202, Latin-1 and two characters it lacks
TWICE = "1 2 30150 150 15300"         # classical (plain ASCII) and soundtrack 08019002


class RemoteCase(WindowsHostTest):
    def setUp(self):
        super().setUp()
        if not servers.in_private_netns():
            self.fail("needs the private network namespace of scripts/test-windows.sh")
        os.environ["VANTREL_TEST_HOSTS"] = HOSTS
        self.servers_dir = os.path.join(self.dir, "servers")
        os.makedirs(self.servers_dir)
        self.started = []

    def tearDown(self):
        for s in self.started:
            s.stop()

    def configure(self, options, port=888, **extra):
        keys = {"Path": windows_path(os.path.join(self.dir, "db")), "Type": 1, "Options": options,
                "RemoteServer": "cddb.test", "RemotePort": port, "RemoteHTTPServer": "www.cddb.test",
                "RemoteHTTPPath": "/~cddb/cddb.cgi", "RemoteProxyServer": "proxy.test",
                "RemoteProxyPort": PROXY_PORT, "RemoteTimeout": 2, "EmailAddress": "tester@example.org",
                "LOGFILE": 1}
        keys.update(extra)
        self.write_profile(["%s=%s" % item for item in keys.items()])

    def get(self, toc, *extra, expect=0):
        out, err = self.run_host(*extra, "--json", "--toc", toc, "get", "show", ui="headless", expect=expect)
        steps = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([s["step"] for s in steps], ["get", "show"], err)
        return steps[0]["result"], steps[1], err


class CddbpTest(RemoteCase):
    def test_get_over_cddbp_sends_lf_lines_and_fills_the_entry(self):
        server = servers.CddbpServer(self.servers_dir)
        self.started.append(server)
        self.configure(0, server.port)
        result, show, _ = self.get(LANTERN)
        self.assertEqual(result, 1)
        self.assertEqual((show["artist"], show["title"], show["category"]),
                         ("The Lantern Makers", "Harbour Lights", "rock"))
        self.assertEqual(show["tracks"], ["Harbour Lights", "Salt on the Wire"])
        # Lines to a server end in LF alone, on Windows too.
        self.assertEqual(server.received(),
                         b"cddb hello tester example.org VantrelCDPlayer(CDDB) 1.07\n"
                         b"cddb query 0d012c02 2 150 13650 302\n"
                         b"cddb read rock 0d012c02\nquit\n")

    def test_inexact_matches_are_chosen_in_the_real_dialog(self):
        server = servers.CddbpServer(self.servers_dir)
        self.started.append(server)
        self.configure(0, server.port)
        script = os.path.join(self.dir, "choose.txt")
        with open(script, "w") as f:
            f.write("select 1008 3\npress 1\n")
        for toc, extra, category, title in [
                (PRELUDES, ("--choose", "2"), "misc", "Eight Small Preludes (second pressing)"),
                (UNKNOWN, ("--ui-script", script), "classical", "Eight Small Preludes"),
                (UNKNOWN, (), "rock", "Harbour Lights"),  # the default button on the first candidate
                (PRELUDES, ("--choose", "cancel"), "", "")]:
            with self.subTest(extra=extra):
                # A cancelled choice ends the run with the status of a cancel.
                result, show, err = self.get(toc, *extra, expect=0 if category else 4)
                self.assertEqual(result, 1 if category else 0, err)
                self.assertEqual((show["category"], show["title"]), (category, title))


class HttpTest(RemoteCase):
    def test_get_over_http_direct_and_through_tinyproxy(self):
        web = servers.HttpServers(self.servers_dir, HTTP_PORT, PROXY_PORT)
        self.started.append(web)
        for options, extra in ((32, {}), (96, {"RemoteHTTPServer": "127.0.0.1"})):
            with self.subTest(options=options):
                if os.path.exists(web.log):
                    os.remove(web.log)
                self.configure(options, **extra)
                result, show, err = self.get(LANTERN)
                self.assertEqual(result, 1, err)
                self.assertEqual(show["tracks"], ["Harbour Lights", "Salt on the Wire"])
                self.assertEqual(web.received().count(b"GET cmd=cddb+"), 2)
        self.assertIn("Connected to proxy proxy.test", "\n".join(self.log_messages()))


class ServiceTest(RemoteCase):
    """Today's CDDB service: level 6 over CDDBP, HTTP and the proxy (which
    resolves the service's name itself: "localhost"), its Latin-1 at level 1,
    and the entry posted to its submit.cgi."""

    def start(self, name=SERVICE):
        cddbp = servers.CddbpServer(self.servers_dir, service=True)
        self.started.append(cddbp)
        web = servers.HttpServers(self.servers_dir, HTTP_PORT, PROXY_PORT, service=True, name=name)
        self.started.append(web)
        return cddbp, web

    def test_level_6_entries_are_shown_as_they_are(self):
        cddbp, web = self.start()
        for options, toc, level, expected in [
                (0, RIVER, 6, ("Белая Река", "Северный ветер", ["Первый снег", "Дорога домой", "Ночной поезд"])),
                (32, MOON, 6, ("青い月", "夜明けの歌", ["春の雨", "海辺の町"])),
                (0, ZOE, 1, ("Zoë Ångström Trio", "?uvres pour la nuit", ["Café à minuit", "Señor?s Waltz"]))]:
            with self.subTest(options=options, toc=toc):
                self.configure(options, cddbp.port, RemoteServer=SERVICE, RemoteHTTPServer=SERVICE,
                               ProtocolLevel=level)
                result, show, err = self.get(toc)
                self.assertEqual(result, 1, err)
                self.assertEqual((show["artist"], show["title"], show["tracks"]), expected)
        self.assertIn(b"\nproto 6\n", cddbp.received())
        self.assertIn(b"&proto=6 Host=" + SERVICE.encode(), web.received())

    def test_a_level_6_entry_is_posted_as_utf_8(self):
        _, web = self.start("localhost")
        self.configure(96, RemoteHTTPServer="localhost", ProtocolLevel=6, SubmitMethod="http")
        out, err = self.run_host("--yes", "--json", "--toc", RIVER, "get", "submit", ui="")
        steps = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([s["outcome"] for s in steps], ["found", "submitted"], err)
        posts = web.submissions()
        self.assertEqual(len(posts), 1)
        post = posts[0]
        self.assertTrue(post["answer"].startswith("200 OK"), post["answer"])
        self.assertEqual((post["headers"]["Charset"], post["headers"]["Discid"], post["headers"]["Submit-Mode"]),
                         ("UTF-8", "1e022403", "test"))
        # The entry's lines end in LF on Windows too.
        self.assertNotIn(b"\r", post["body"])
        self.assertIn("\nDTITLE=Белая Река / Северный ветер\n", post["body"].decode("utf-8"))


    def test_what_is_typed_into_an_ascii_level_6_entry_stays_utf_8(self):
        # The classical entry of TWICE is plain ASCII, read at level 6: a
        # title typed in the code page of the Windows host goes into it, and
        # out to the service, as UTF-8.
        _, web = self.start("localhost")
        self.configure(96, RemoteHTTPServer="localhost", ProtocolLevel=6, SubmitMethod="http")
        out, err = self.run_host("--yes", "--json", "--choose", "1", "--toc", TWICE, "get", "set",
                                 "TITLE=Nocturnos é", "submit", ui="")
        steps = [json.loads(line) for line in out.splitlines()]
        self.assertEqual([s["outcome"] for s in steps], ["found", "done", "submitted"], err)
        post = web.submissions()[0]
        self.assertEqual(post["headers"]["Charset"], "UTF-8")
        self.assertIn("Nocturnos é".encode("utf-8"), post["body"])

def wait_for(predicate, seconds=20.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def listening(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


class SubmitTest(RemoteCase):
    """DBInternetSend: the Yes/No question answered through its window, the
    entry mailed to aiosmtpd on 127.0.0.1:25, the scratch file gone after."""

    def setUp(self):
        super().setUp()
        self.maildir = os.path.join(self.dir, "maildir")
        self.smtp = subprocess.Popen(
            ["/usr/bin/python3", "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:25", "-c", "aiosmtpd.handlers.Mailbox",
             self.maildir], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.smtp.wait)
        self.addCleanup(self.smtp.terminate)
        self.assertTrue(wait_for(lambda: listening(25)), "aiosmtpd did not listen on port 25")
        self.db = os.path.join(self.dir, "db")
        self.write_profile(["Options=4", "Type=1", "Path=" + windows_path(self.db), "LOGFILE=1",
                            "RemoteTimeout=10", "EmailServer=127.0.0.1", "EmailAddress=me@example.org",
                            "Domain=example.org"])

    def messages(self):
        if not os.path.isdir(os.path.join(self.maildir, "new")):
            return []
        return list(mailbox.Maildir(self.maildir, create=False))

    def test_the_entry_is_mailed_after_a_yes(self):
        _, err = self.run_host("--yes", "--toc", LANTERN, "lookup", "set", "ARTIST=Some Artist",
                               "set", "TITLE=A Record", "set", "CATEGORY=Rock", "track", "1=First light",
                               "track", "2=Second wind", "submit", ui="", expect=3)  # the lookup found nothing
        self.assertIn("Entry submitted!", err, "\n".join(self.log_messages()))
        self.assertTrue(wait_for(lambda: len(self.messages()) == 1), "nothing delivered")
        message = self.messages()[0]
        self.assertEqual(message.get_all("Subject"), ["cddb rock 0d012c02"])
        body = message.get_payload().replace("\r\n", "\n")
        for line in ["# xmcd CD database file", "# Submitted via: VantrelCDPlayer(CDDB) 1.07",
                     "DISCID=0d012c02", "DTITLE=Some Artist / A Record", "TTITLE0=First light",
                     "TTITLE1=Second wind"]:
            self.assertIn("\n" + line + "\n", "\n" + body)
        # The scratch file of the submission is deleted; only the log is left.
        self.assertEqual(sorted(os.listdir(self.drive_c)), ["V_CDDB.LOG"])

    def test_a_no_sends_nothing(self):
        _, err = self.run_host("--no", "--toc", LANTERN, "lookup", "set", "ARTIST=Some Artist",
                               "set", "TITLE=A Record", "set", "CATEGORY=Rock", "submit", ui="",
                               expect=4)  # the submission was called off
        self.assertNotIn("Entry submitted!", err)
        time.sleep(0.5)
        self.assertEqual(self.messages(), [])
        self.assertEqual(sorted(os.listdir(self.drive_c)), ["V_CDDB.LOG"])


if __name__ == "__main__":
    unittest.main()
