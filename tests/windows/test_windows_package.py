"""The ZIP package as a Windows user takes it: made by cpack from the tree that
ships, unpacked into a fresh Wine prefix, where its vantrel.exe and V_CDDB.dll
look the example disc up, store a correction and read it back. Wine has no CD
drive: an MCI driver of the tests (mcivcd.dll, registered for cdaudio) plays
the disc from the table of contents that --device names, so the host and the
module ask it through winmm as they would ask a drive. Nothing else of the
tests is there: no VANTREL_* variable, the profile in the Windows folder, the
log on drive C.
"""
import json
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

BINARY = os.environ.get("VCDDB_BINARY", "")
CPACK = os.environ.get("VCDDB_CPACK", "") or shutil.which("cpack") or "cpack"
WINE = shutil.which("wine") or "wine"
LANTERN = "1 2 22651 150 13650"  # 0d012c02, rock, in the example database
QUIET = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not BINARY:
            raise AssertionError("VCDDB_BINARY is not set: run through CTest")
        cls.dir = tempfile.mkdtemp(prefix="vcddb-package-")
        try:
            cls.make_package()
            cls.make_prefix()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def make_package(cls):
        out = os.path.join(cls.dir, "package")
        subprocess.run([CPACK, "-G", "ZIP", "-B", out, "--config", os.path.join(BINARY, "CPackConfig.cmake")],
                       check=True, capture_output=True)
        zips = [name for name in os.listdir(out) if name.endswith(".zip")]
        if len(zips) != 1:
            raise AssertionError("cpack made %s, not one ZIP" % zips)
        cls.zip = os.path.join(out, zips[0])
        cls.top = zips[0][:-len(".zip")]

    @classmethod
    def make_prefix(cls):
        cls.prefix = os.path.join(cls.dir, "prefix")
        os.makedirs(cls.prefix)
        env = {k: v for k, v in os.environ.items() if not k.startswith("VANTREL_") and k != "DISPLAY"}
        env.update({"WINEPREFIX": cls.prefix, "WINEARCH": "win64", "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": "mscoree,mshtml=;winedbg.exe=d", "LC_ALL": "C.UTF-8"})
        cls.env = env
        # The prefix's own server for the whole class, away from CTest's pipes.
        subprocess.run(["wineserver", "-p"], env=env, check=True, **QUIET)
        subprocess.run([WINE, "wineboot", "-i"], env=env, check=True, timeout=120, **QUIET)
        cls.drive_c = os.path.join(cls.prefix, "drive_c")
        with zipfile.ZipFile(cls.zip) as package:
            package.extractall(os.path.join(cls.drive_c, "Program Files"))
        # The test MCI driver among the system's 32-bit DLLs, named for cdaudio
        # in the 32-bit view of the registry, which the 32-bit winmm reads.
        shutil.copy(os.path.join(BINARY, "tests", "windows", "mcivcd.dll"),
                    os.path.join(cls.drive_c, "windows", "syswow64"))
        subprocess.run([WINE, "reg", "add", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\MCI", "/v",
                        "CDAudio", "/d", "mcivcd.dll", "/f", "/reg:32"], env=env, check=True, timeout=60, **QUIET)

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "env", None):
            subprocess.run(["wineserver", "-k"], env=cls.env, **QUIET)
            subprocess.run(["wineserver", "-w"], env=cls.env, **QUIET)
        shutil.rmtree(cls.dir, ignore_errors=True)

    def windows_path(self, *parts):
        return "C:\\" + "\\".join(parts)

    def vantrel(self, *args, expect=0):
        exe = self.windows_path("Program Files", self.top, "vantrel.exe")
        done = subprocess.run([WINE, exe] + list(args), env=self.env, capture_output=True, timeout=60,
                              stdin=subprocess.DEVNULL)
        out, err = done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")
        self.assertEqual(done.returncode, expect, "exit %d\nstdout:\n%s\nstderr:\n%s" % (done.returncode, out, err))
        return out

    def test_the_package_holds_the_driver_the_host_the_readme_and_the_example(self):
        with zipfile.ZipFile(self.zip) as package:
            files = sorted(n[len(self.top) + 1:] for n in package.namelist() if not n.endswith("/"))
            readme = package.read(self.top + "/README-Windows.txt")
        self.assertEqual(files, ["README-Windows.txt", "V_CDDB.dll", "examples/cddb-windows/classica/50to5f",
                                 "examples/cddb-windows/jazz/30to3f", "examples/cddb-windows/rock/00to1f",
                                 "examples/discs.txt", "vantrel.exe"])
        # Notepad before Windows 10 shows one long line without CR LF.
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""))
        for said in (b"Windows XP SP3", b"CDPLAYER.INI", b"V_CDDB.LOG", b"RemoteServer", b"Type=1",
                     b"vantrel import"):
            self.assertIn(said, readme)

    def test_the_example_disc_is_looked_up_corrected_and_read_back(self):
        # The player's settings, where the driver looks for them itself.
        database = self.windows_path("Program Files", self.top, "examples", "cddb-windows")
        with open(os.path.join(self.drive_c, "windows", "CDPLAYER.INI"), "w", newline="") as f:
            f.write("[CDDB]\r\nPath=%s\r\nType=1\r\nOptions=5\r\nLOGFILE=1\r\n" % database)
        self.assertEqual(self.vantrel("--version"), "vantrel 1.07\r\n")
        step = json.loads(self.vantrel("--json", "--device", LANTERN, "lookup"))
        self.assertEqual((step["outcome"], step["discid"], step["artist"], step["title"]),
                         ("found", "0d012c02", "The Lantern Makers", "Harbour Lights"))
        self.assertEqual(step["tracks"], ["Harbour Lights", "Salt on the Wire"])
        out = self.vantrel("--json", "--device", LANTERN, "lookup", "track", "2=Salt on the Wire (Live)", "save")
        self.assertEqual(json.loads(out.splitlines()[-1])["outcome"], "saved")
        step = json.loads(self.vantrel("--json", "--device", LANTERN, "lookup"))
        self.assertEqual(step["tracks"], ["Harbour Lights", "Salt on the Wire (Live)"])
        with open(os.path.join(self.drive_c, "V_CDDB.LOG"), "rb") as f:
            log = f.read()
        self.assertIn(b"Disc ID = 0d012c02\r\n", log)


if __name__ == "__main__":
    unittest.main()
