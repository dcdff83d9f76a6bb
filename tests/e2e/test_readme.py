"""The README's examples, run as a reader would paste them: every shell block
marked <!-- run --> in its source, in order, each with bash -e, in a home
directory and a /tmp of its own, inside a private network namespace with only
loopback (so ports 25, 80 and 8888 are free and nothing leaves the machine).
A block that is not to be run says so, and why, with <!-- not run: ... -->;
a block marked neither fails the test, so that a new example is run or
declined on purpose."""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from vantrel_run import SOURCE

BINARY = pathlib.Path(os.environ["VCDDB_BINARY"])
MARK = "VCDDB_README_SANDBOX"

BLOCK = re.compile(r"^```(\w*)[^\n]*\n(.*?)^```\s*$", re.M | re.S)
RUN = "<!-- run -->"
NOT_RUN = re.compile(r"^<!-- not run: .+ -->$")


def shell_blocks(text):
    """(line, marker, code) of each ```sh block."""
    blocks = []
    for match in BLOCK.finditer(text):
        if match.group(1) not in ("sh", "bash", "shell"):
            continue
        before = text[:match.start()].rstrip("\n").split("\n")
        marker = before[-1].strip() if before else ""
        blocks.append((text.count("\n", 0, match.start()) + 1, marker, match.group(2)))
    return blocks


def reexec_in_sandbox():
    """Runs this module again in new network and mount namespaces (a user
    namespace too where we are not root), with loopback up and a fresh /tmp."""
    if os.environ.get(MARK) == "1":
        return
    user = [] if os.geteuid() == 0 else ["--map-root-user"]
    script = 'ip link set lo up && mount -t tmpfs tmpfs /tmp && exec "$@"'
    env = dict(os.environ, **{MARK: "1"})
    done = subprocess.run(["unshare", *user, "--net", "--mount", "sh", "-c", script, "sh", sys.executable, "-m",
                           "unittest", "-v", "test_readme"], env=env, cwd=pathlib.Path(__file__).parent)
    sys.exit(done.returncode)


if __name__ != "__main__":
    reexec_in_sandbox()


class ReadmeExamples(unittest.TestCase):
    def test_every_shell_block_is_marked(self):
        for line, marker, code in shell_blocks((SOURCE / "README.md").read_text()):
            with self.subTest(line=line):
                self.assertTrue(marker == RUN or NOT_RUN.match(marker),
                                f"README.md line {line}: mark the block {RUN} or <!-- not run: why -->:\n{code}")

    def test_the_marked_blocks_run(self):
        blocks = [(line, code) for line, marker, code in shell_blocks((SOURCE / "README.md").read_text())
                  if marker == RUN]
        self.assertTrue(blocks)
        sandbox = pathlib.Path(tempfile.mkdtemp(prefix="readme-"))
        self.addCleanup(shutil.rmtree, sandbox, ignore_errors=True)
        # The tree as a reader has it after building: the sources, and build/.
        tree = sandbox / "tree"
        tree.mkdir()
        for name in ("examples", "scripts", "tests"):
            (tree / name).symlink_to(SOURCE / name)
        (tree / "build").symlink_to(BINARY)
        home = sandbox / "home"
        home.mkdir()
        # A reader's environment: none of the tests' ways into the platform.
        env = {k: v for k, v in os.environ.items()
               if k not in ("LD_LIBRARY_PATH", "VANTREL_TEST_HOSTS", "VANTREL_UI", "XDG_CONFIG_HOME",
                            "XDG_STATE_HOME", MARK, "VCDDB_PRIVATE_NETNS")}
        env["HOME"] = str(home)
        for line, code in blocks:
            with self.subTest(line=line):
                try:
                    done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", code], cwd=tree, env=env,
                                          capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)
                except subprocess.TimeoutExpired as expired:
                    self.fail(f"README.md line {line}: still running after 120 s:\n{code}\n{expired.stdout}")
                self.assertEqual(done.returncode, 0, f"README.md line {line} exited {done.returncode}:\n{code}\n"
                                                     f"--- stdout\n{done.stdout}--- stderr\n{done.stderr}")


if __name__ == "__main__":
    unittest.main()
