"""Runs vantrel in a private settings and state directory."""
import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import unittest

VANTREL = os.environ["VANTREL"]
V_CDDB = os.environ["V_CDDB"]
SOURCE = pathlib.Path(os.environ["VCDDB_SOURCE"])


class VantrelCase(unittest.TestCase):
    def setUp(self):
        self.home = pathlib.Path(tempfile.mkdtemp(prefix="vantrel-e2e-"))
        self.config = self.home / "config" / "vantrel"
        self.state = self.home / "state" / "vantrel"
        self.profile = self.config / "CDPLAYER.INI"
        self.log = self.state / "V_CDDB.LOG"

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def write_profile(self, text):
        self.config.mkdir(parents=True, exist_ok=True)
        self.profile.write_text(text)

    def copy_example(self, layout):
        """The example database of a layout, copied so a test may change it."""
        target = self.home / f"cddb-{layout}"
        shutil.copytree(SOURCE / "examples" / f"cddb-{layout}", target)
        return target

    def run_vantrel(self, *args, check=True, input_text=None, status=0):
        """Runs vantrel; with check, its exit status must be status (3 after a
        lookup that found nothing, 4 after a cancel, 1 after a failure)."""
        env = dict(os.environ)
        env["XDG_CONFIG_HOME"] = str(self.home / "config")
        env["XDG_STATE_HOME"] = str(self.home / "state")
        done = subprocess.run([VANTREL, *args], env=env, cwd=self.home, capture_output=True,
                              stdin=subprocess.DEVNULL, encoding="utf-8", errors="replace")
        if check and done.returncode != status:
            self.fail(f"vantrel {args} exited {done.returncode}: {done.stderr}")
        return done

    def run_json(self, *args, status=0):
        done = self.run_vantrel("--json", *args, status=status)
        return [json.loads(line) for line in done.stdout.splitlines()], done
