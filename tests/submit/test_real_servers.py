"""vantrel ... submit through real mail servers on 127.0.0.1:25: aiosmtpd and Postfix.

Run by CTest inside a private network namespace (in_netns.sh under unshare -n), so
the servers may take port 25 and nothing leaves the machine. Each test starts its
server, submits an entry as a user would, and parses the delivered message with
Python's email package: From, To, Date, Message-ID, Subject "cddb <category>
<discid>" and the MIME fields, and a body that decodes, in the character set it
declares, to exactly the entry the driver writes for a submission (the same
entry that "save" stores right after it), for a Latin-1 and a UTF-8 entry.

The bare-LF check replays the exchange with LF alone, as the driver once sent it,
and prints what the server did with it.
"""
import email.utils
import mailbox
import os
import re
import pathlib
import pwd
import shutil
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, str(pathlib.Path(os.environ["VCDDB_SOURCE"]) / "tests" / "e2e"))
from vantrel_run import VantrelCase  # noqa: E402

PYTHON = "/usr/bin/python3"
TOC = "1 2 22651 150 13650"
DISC_ID = "0d012c02"
REPOSITORY = "cddb-submit@vantrel.example"
PRIVATE = os.environ.get("VCDDB_PRIVATE_NETWORK") == "1"


def have_aiosmtpd():
    return subprocess.run([PYTHON, "-c", "import aiosmtpd"], capture_output=True).returncode == 0


def wait_for_port(port=25, seconds=20.0):
    """Until something listens on 127.0.0.1:port; False when nothing came."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            time.sleep(0.1)
    return False


def port_free(port=25):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return False
    except OSError:
        return True


def wait_for(predicate, seconds=20.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


class Aiosmtpd:
    """aiosmtpd with its Mailbox handler: each message a file in a Maildir."""

    name = "aiosmtpd"

    @staticmethod
    def missing():
        return None if have_aiosmtpd() else "python3-aiosmtpd is not installed"

    def __init__(self, root):
        self.maildir = root / "maildir"
        self.process = None

    def start(self):
        self.maildir.parent.mkdir(parents=True, exist_ok=True)
        self.process = subprocess.Popen(
            [PYTHON, "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:25", "-c", "aiosmtpd.handlers.Mailbox",
             str(self.maildir)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if not wait_for_port():
            self.stop()
            raise RuntimeError("aiosmtpd did not start")

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process is not None and self.process.stderr:
            self.process.stderr.close()

    def messages(self):
        if not self.maildir.exists():
            return []
        return list(mailbox.Maildir(str(self.maildir), create=False))


class Postfix:
    """A private Postfix instance: loopback only, no relay, no local users; the
    repository's domain is delivered by virtual(8) into one mbox file."""

    name = "Postfix"
    extra_settings = ""

    @staticmethod
    def missing():
        return None if shutil.which("postfix") else "postfix is not installed"

    def __init__(self, root):
        self.root = root
        self.etc = root / "etc"
        self.mbox = root / "mail" / "submissions"

    def start(self):
        root = self.root
        for d in ("etc", "queue", "data", "mail"):
            (root / d).mkdir(parents=True, exist_ok=True)
        # The daemons run as postfix and deliver as nobody: they must reach
        # their directories.
        for p in [root, *root.parents]:
            if p == pathlib.Path("/tmp") or p == pathlib.Path("/"):
                break
            p.chmod(p.stat().st_mode | 0o755)
        postfix = pwd.getpwnam("postfix")
        nobody = pwd.getpwnam("nobody")
        os.chown(root / "data", postfix.pw_uid, postfix.pw_gid)
        (root / "mail").chmod(0o1777)
        (self.etc / "main.cf").write_text(f"""\
compatibility_level = 3.6
queue_directory = {root}/queue
data_directory = {root}/data
mail_owner = postfix
inet_interfaces = 127.0.0.1
inet_protocols = ipv4
myhostname = mail.test
mydomain = test
myorigin = $myhostname
mydestination =
mynetworks = 127.0.0.0/8
relayhost =
relay_domains =
alias_maps =
alias_database =
local_recipient_maps =
local_transport = error:local delivery is off
default_transport = error:relaying is off
relay_transport = error:relaying is off
virtual_mailbox_domains = vantrel.example
virtual_mailbox_base = {root}/mail
virtual_mailbox_maps = static:submissions
virtual_uid_maps = static:{nobody.pw_uid}
virtual_gid_maps = static:{nobody.pw_gid}
smtpd_relay_restrictions = permit_mynetworks, reject_unauth_destination
maillog_file_prefixes = {root}
maillog_file = {root}/maillog
smtputf8_enable = no
biff = no
{self.extra_settings}""")
        (self.etc / "master.cf").write_text("""\
smtp      inet  n       -       n       -       -       smtpd
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
virtual   unix  -       n       n       -       -       virtual
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
""")
        done = subprocess.run(["postfix", "-c", str(self.etc), "start"], capture_output=True, text=True)
        if done.returncode != 0 or not wait_for_port():
            self.stop()
            raise RuntimeError(f"Postfix did not start: {done.stdout}{done.stderr}{self.log()}")

    def master_pid(self):
        try:
            return int((self.root / "queue" / "pid" / "master.pid").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            return None

    def stop(self):
        pid = self.master_pid()
        subprocess.run(["postfix", "-c", str(self.etc), "stop"], capture_output=True)
        if pid is not None and not wait_for(lambda: not pathlib.Path(f"/proc/{pid}").exists(), 20):
            os.kill(pid, 9)
        # Its smtpd processes hold the listening socket a little longer; the
        # next test's instance must not meet one of them.
        wait_for(port_free, 30)

    def log(self):
        path = self.root / "maillog"
        return path.read_text(errors="replace") if path.exists() else ""

    def messages(self):
        if not self.mbox.exists():
            return []
        box = mailbox.mbox(str(self.mbox), create=False)
        try:
            return list(box)
        finally:
            box.close()


class LineReader:
    """Lines from a socket with a time-out per line; what follows a line stays
    for the next read."""

    def __init__(self, sock):
        self.sock = sock
        self.pending = b""

    def line(self, seconds):
        end = time.monotonic() + seconds
        while b"\n" not in self.pending:
            left = end - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(4096)
            except socket.timeout:
                return None
            if not chunk:
                return b""
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line + b"\n"


def bare_lf_exchange(entry_text, reply_wait=10.0):
    """The exchange as the driver first sent it, every line ended by LF alone.
    Returns (step, what came back) pairs."""
    seen = []
    s = socket.create_connection(("127.0.0.1", 25), timeout=reply_wait)
    reader = LineReader(s)

    def reply(step, seconds=reply_wait):
        line = reader.line(seconds)
        if line is None:
            seen.append((step, f"(no reply within {seconds:.0f} s)"))
        elif not line:
            seen.append((step, "(connection closed)"))
        else:
            seen.append((step, line.decode(errors="replace").rstrip("\r\n")))
        return line

    try:
        if not reply("greeting"):
            return seen
        extra = reader.line(2)
        if extra:
            seen.append(("second greeting line", extra.decode(errors="replace").rstrip("\r\n")))
        for step, command in (("HELO", "HELO probe.example.org"), ("MAIL FROM", "MAIL FROM:<me@example.org>"),
                              ("RCPT TO", f"RCPT TO:<{REPOSITORY}>"), ("DATA", "DATA")):
            s.sendall(command.encode() + b"\n")
            if not reply(step):
                return seen
        s.sendall(f"Subject: cddb rock {DISC_ID}\n\n".encode())
        for line in entry_text.splitlines():
            s.sendall(line.encode() + b"\n")
        s.sendall(b".\n")
        if not reply("end of data"):
            return seen
        s.sendall(b"QUIT\n")
        reply("QUIT")
    except OSError as error:
        seen.append(("socket", str(error)))
    finally:
        s.close()
    return seen


class RealServerCase(VantrelCase):
    server_class = None

    def setUp(self):
        # What the run lacks is a failure, not a skip: CTest runs this in its
        # namespace, and scripts/install-deps.sh installs the servers.
        if not PRIVATE:
            self.fail("needs the private network namespace of in_netns.sh (run through CTest)")
        missing = self.server_class.missing()
        if missing:
            self.fail(f"{missing}: scripts/install-deps.sh installs it")
        super().setUp()
        self.db = self.home / "db"
        self.write_profile(
            "[CDDB]\nOptions=4\nType=2\n"
            f"Path={self.db}/\nLOGFILE=1\nRemoteTimeout=10\n"
            "EmailServer=127.0.0.1\nEmailAddress=me@example.org\nDomain=example.org\n")
        self.server = self.server_class(self.home / "server")
        self.server.start()

    def tearDown(self):
        self.server.stop()
        super().tearDown()

    def submit(self, artist=b"Some Artist"):
        """Submits an entry, then stores it. The stored file is what the driver
        writes for the submission, the revision already raised; returns it, or
        None while the local store is not there to write it."""
        done = self.run_vantrel("--yes", "--toc", TOC, "lookup", "set", os.fsdecode(b"ARTIST=" + artist),
                                "set", "TITLE=A Record", "set", "CATEGORY=Rock",
                                "track", "1=First light", "track", "2=Second wind", "submit", "save",
                                check=False)  # the lookup misses, and the save may have no database
        self.assertIn("Entry submitted!", done.stderr, self.log_text())
        stored = self.db / "Rock" / DISC_ID
        return stored.read_bytes() if stored.exists() else None

    def log_text(self):
        return self.log.read_text(encoding="latin-1")

    def sent_message_id(self):
        """The Message-ID of the last mail, as the log shows it sent."""
        ids = re.findall(r"Sending: Message-ID: (<[^>]+>)", self.log_text())
        self.assertTrue(ids, self.log_text())
        return ids[-1]

    def delivered_with(self, message_id):
        found = []
        self.assertTrue(wait_for(lambda: found.extend(m for m in self.server.messages()
                                                      if m["Message-ID"] == message_id) or found),
                        f"{message_id} not delivered by {self.server.name}")
        self.assertEqual(len(found), 1)
        return found[0]

    def check_standard_mail(self, message, stored, artist, charset, encodings):
        """The header fields of a standard mail, and a body that decodes in
        its declared charset to the stored entry."""
        self.assertEqual(message.get_all("From"), ["me@example.org"])
        self.assertEqual(message.get_all("To"), [REPOSITORY])
        self.assertEqual(message.get_all("Subject"), [f"cddb rock {DISC_ID}"])
        self.assertIsNotNone(email.utils.parsedate_to_datetime(message["Date"]).utcoffset())
        self.assertRegex(message["Message-ID"], r"^<\d{14}\.0d012c02\.[0-9a-f]{8}@example\.org>$")
        self.assertEqual(message["MIME-Version"], "1.0")
        self.assertEqual(message.get_content_type(), "text/plain")
        self.assertEqual(message.get_content_charset(), charset.lower())
        self.assertIn(message["Content-Transfer-Encoding"], encodings)
        text = message.get_payload(decode=True).decode(charset).replace("\r\n", "\n")
        self.assertIn("\nDTITLE=" + artist.decode(charset) + " / A Record\n", text)
        if stored is not None:
            self.assertEqual(text, stored.decode(charset))

    def expected_body(self, stored, body):
        if stored is not None:
            return stored
        # Without the store: the entry as the writer lays it out for this
        # record; only the free notice of its second line is taken as sent.
        notice = body.split("\n")[1] if body.count("\n") > 1 else ""
        self.assertTrue(notice.startswith("#"), notice)
        return "\n".join([
            "# xmcd CD database file", notice, "#", "# Track frame offsets:", "#\t150", "#\t13650", "#",
            "# Disc length: 302 seconds", "#", "# Revision: 1", "# Submitted via: VantrelCDPlayer(CDDB) 1.07",
            "#", f"DISCID={DISC_ID}", "DTITLE=Some Artist / A Record", "TTITLE0=First light",
            "TTITLE1=Second wind", "EXTD=", "EXTT0=", "EXTT1=", "PLAYORDER=", ""])

    def delivered(self):
        self.assertTrue(wait_for(lambda: len(self.server.messages()) > 0),
                        f"nothing delivered by {self.server.name}")
        return self.server.messages()

    # The transfer encodings the server's path allows for 8-bit text.
    eight_bit = ("8bit",)

    def test_the_entry_is_delivered(self):
        stored = self.submit()
        messages = self.delivered()
        self.assertEqual(len(messages), 1)
        message = messages[0]
        self.assertEqual(message.get_all("Subject"), [f"cddb rock {DISC_ID}"])
        body = message.get_payload().replace("\r\n", "\n")
        self.assertEqual(body, self.expected_body(stored and stored.decode("ascii"), body))
        self.check_standard_mail(message, stored, b"Some Artist", "US-ASCII", ("7bit",))
        log = self.log_text()
        self.assertIn("Sending: QUIT", log)
        self.assertNotIn("GetString() failed 0, nPos = 0\n", log.split("Sending: DATA")[1])

    def test_latin1_and_utf8_entries_decode_in_their_declared_charset(self):
        for artist, charset in ((b"Bj\xf6rk Gu\xf0mundsd\xf3ttir", "ISO-8859-1"),
                                (b"Bj\xc3\xb6rk Gu\xc3\xb0mundsd\xc3\xb3ttir", "UTF-8")):
            with self.subTest(charset=charset):
                stored = self.submit(artist)
                message = self.delivered_with(self.sent_message_id())
                self.check_standard_mail(message, stored, artist, charset, self.eight_bit)

    def test_bare_lf_exchange(self):
        """Not a check of the driver: what this server does with LF-only lines,
        printed for the record (and the reason the driver sends CR LF)."""
        stored = self.submit()  # the entry, and one good delivery to compare with
        delivered = self.delivered()
        before = len(delivered)
        good = delivered[0].get_payload().replace("\r\n", "\n")
        stored = self.expected_body(stored and stored.decode("ascii"), good)
        seen = bare_lf_exchange(stored)
        time.sleep(2)
        after = self.server.messages()
        print(f"\n{self.server.name}, exchange with LF alone:", file=sys.stderr)
        for step, answer in seen:
            print(f"  {step:22} {answer}", file=sys.stderr)
        print(f"  messages delivered by it: {len(after) - before}", file=sys.stderr)
        if len(after) > before:
            body = after[-1].get_payload()
            print(f"  delivered body equals the entry: {body.replace(chr(13) + chr(10), chr(10)) == stored}",
                  file=sys.stderr)
        self.assertTrue(seen and seen[0][1].startswith("220"), seen)


class AiosmtpdTest(RealServerCase):
    server_class = Aiosmtpd


class PostfixTest(RealServerCase):
    server_class = Postfix


class PostfixRefusingBareLf(Postfix):
    """Postfix as the SMTP smuggling advisories have it set up: a bare LF is
    refused, loopback clients included."""

    name = "Postfix refusing bare LF"
    extra_settings = "smtpd_forbid_bare_newline = yes\nsmtpd_forbid_bare_newline_exclusions =\n"


class PostfixRefusingBareLfTest(RealServerCase):
    server_class = PostfixRefusingBareLf


class PostfixWithout8BitMime(Postfix):
    """Postfix that does not offer 8BITMIME: 8-bit text must go out
    quoted-printable."""

    name = "Postfix without 8BITMIME"
    extra_settings = "smtpd_discard_ehlo_keywords = 8bitmime\n"


class PostfixWithout8BitMimeTest(RealServerCase):
    server_class = PostfixWithout8BitMime
    eight_bit = ("quoted-printable",)


del RealServerCase

if __name__ == "__main__":
    unittest.main()
