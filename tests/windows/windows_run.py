"""Running vantrel.exe with V_CDDB.dll under Wine, in a directory of its own.

The Windows directory (CDPLAYER.INI) and the stand-in for drive C (log,
temporary files) are pointed into a fresh temporary directory through
VANTREL_WINDOWS_DIR and VANTREL_STATE_DIR, as Windows paths on Wine's drive Z:.
Boxes and dialogs are real windows; the host's automation thread answers them
from --ui-script, --yes/--no, or with their defaults (VANTREL_UI=headless).
"""
import os
import shutil
import subprocess
import tempfile
import unittest

VANTREL = os.environ.get("VANTREL_EXE", "")
# The host and module that ship: MCI for the CD.
VANTREL_RELEASE = os.environ.get("VANTREL_RELEASE_EXE", "")
SOURCE = os.environ.get("VCDDB_SOURCE", "")
WINE = shutil.which("wine") or "wine"


def windows_path(path):
    """The Windows name of a Unix path, on Wine's drive Z: (the Unix root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def crlf(lines):
    return "".join(line + "\r\n" for line in lines)


class WindowsHostTest(unittest.TestCase):
    def setUp(self):
        if not VANTREL:
            self.fail("VANTREL_EXE is not set: run through CTest")
        self.dir = tempfile.mkdtemp(prefix="vcddb-win-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.windir = os.path.join(self.dir, "windows")
        self.drive_c = os.path.join(self.dir, "c")
        os.makedirs(self.windir)
        os.makedirs(self.drive_c)

    def write_profile(self, lines):
        with open(os.path.join(self.windir, "CDPLAYER.INI"), "w", newline="") as f:
            f.write(crlf(["[CDDB]"] + list(lines)))

    def profile(self):
        with open(os.path.join(self.windir, "CDPLAYER.INI"), "rb") as f:
            return f.read()

    def log(self):
        path = os.path.join(self.drive_c, "V_CDDB.LOG")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def log_messages(self):
        """The log's lines without their stamps; each line must end in CR LF."""
        text = self.log()
        self.assertTrue(text.endswith(b"\r\n"), text[-40:])
        lines = text[:-2].split(b"\r\n")
        self.assertNotIn(b"\n", b"".join(lines), "a line that ends in a bare LF")
        return [l[8:].decode("latin-1") if l[6:8] == b": " else l.decode("latin-1") for l in lines]

    def run_host(self, *args, ui="headless", timeout=60, expect=0, exe=None, locale=None):
        env = dict(os.environ)
        env.update({
            "VANTREL_WINDOWS_DIR": windows_path(self.windir),
            "VANTREL_STATE_DIR": windows_path(self.drive_c),
            # No name resolves but those listed: no test ever asks a real
            # resolver, nor reaches anything but 127.0.0.1.
            "VANTREL_TEST_HOSTS": env.get("VANTREL_TEST_HOSTS", ""),
            "VANTREL_UI": ui,
        })
        # The arguments reach Wine as UTF-8, as from a UTF-8 terminal, and
        # Wine's system is an English one (ANSI code page 1252) unless a test
        # names the locale of another (ru_RU.UTF-8: code page 1251, which
        # scripts/install-windows-deps.sh makes).
        env["LC_ALL"] = locale or "C.UTF-8"
        done = subprocess.run([WINE, exe or VANTREL] + list(args), env=env, capture_output=True,
                              timeout=timeout, stdin=subprocess.DEVNULL)
        self.assertEqual(done.returncode, expect,
                         "exit %d\nstdout:\n%s\nstderr:\n%s" % (done.returncode, done.stdout.decode(
                             "utf-8", "replace"), done.stderr.decode("utf-8", "replace")))
        return done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")
