"""The README's examples, run as a reader would paste them: every shell block
marked <!-- run --> in its source, in order, each with bash -e, and then all
of them once more, since a reader may paste an example twice. They run in a
private network namespace with only loopback (so fixed ports are free and
nothing leaves the machine), with a home directory that must be as it was
when they are done, and a temporary directory of their own.

The text block after a run block, marked <!-- prints -->, is what the block
promises: each of its lines is a line of what the block prints (standard
output and standard error, as a terminal shows them), in the same order, with
"…" standing for any text and a line of "…" alone for lines left out.

A shell block that is not to be run says so, and why, with
<!-- not run: ... -->; a block marked neither fails the test, so that a new
example is run or declined on purpose."""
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
PRINTS = "<!-- prints -->"
NOT_RUN = re.compile(r"^<!-- not run: .+ -->$")
ELIDED = "…"


class Block:
    def __init__(self, line, kind, marker, code):
        self.line, self.kind, self.marker, self.code = line, kind, marker, code
        self.prints = None  # the lines it promises, from the <!-- prints --> block after it


def blocks_of(text):
    """Every fenced block, with the marker on the line before it; each run
    block with what the prints block after it promises."""
    found = []
    for match in BLOCK.finditer(text):
        before = text[:match.start()].rstrip("\n").split("\n")
        marker = before[-1].strip() if before else ""
        block = Block(text.count("\n", 0, match.start()) + 1, match.group(1), marker, match.group(2))
        if marker == PRINTS and found and found[-1].marker == RUN:
            found[-1].prints = block.code.rstrip("\n").split("\n")
        found.append(block)
    return found


def shell_blocks(text):
    return [b for b in blocks_of(text) if b.kind in ("sh", "bash", "shell")]


def missing_promise(promised, printed):
    """The first promised line that the printed lines lack in its order, or None."""
    lines = printed.split("\n")
    at = 0
    for wanted in promised:
        if wanted.strip() == ELIDED:
            continue
        pattern = re.compile(".*".join(re.escape(piece) for piece in wanted.rstrip().split(ELIDED)))
        while at < len(lines) and not pattern.fullmatch(lines[at].rstrip()):
            at += 1
        if at == len(lines):
            return wanted
        at += 1
    return None


def reexec_in_sandbox():
    """Runs this module again in a new network namespace (a user namespace too
    where we are not root), with loopback up. The file system is the real
    one, so that the tree may be checked out anywhere, /tmp included."""
    if os.environ.get(MARK) == "1":
        return
    user = [] if os.geteuid() == 0 else ["--map-root-user"]
    script = 'ip link set lo up && exec "$@"'
    env = dict(os.environ, **{MARK: "1"})
    done = subprocess.run(["unshare", *user, "--net", "sh", "-c", script, "sh", sys.executable, "-m",
                           "unittest", "-v", "test_readme"], env=env, cwd=pathlib.Path(__file__).parent)
    sys.exit(done.returncode)


if __name__ != "__main__":
    reexec_in_sandbox()


def listing(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*"))


def tree_listing(tree):
    """The tree's top and its examples: where a block that writes beside it
    would leave a file."""
    return sorted(os.listdir(tree)) + listing(SOURCE / "examples")


class ReadmeExamples(unittest.TestCase):
    def test_every_shell_block_is_marked(self):
        for block in shell_blocks((SOURCE / "README.md").read_text()):
            with self.subTest(line=block.line):
                self.assertTrue(block.marker == RUN or NOT_RUN.match(block.marker),
                                f"README.md line {block.line}: mark the block {RUN} or <!-- not run: why -->:\n"
                                f"{block.code}")

    def test_the_manual_page_has_the_readmes_settings_defaults_and_script_actions(self):
        readme = (SOURCE / "README.md").read_text()
        manual = (SOURCE / "host" / "vantrel.1").read_text().replace("\\-", "-")
        table = readme[readme.index("| key | meaning | default |"):]
        table = table[:table.index("\n\n")].split("\n")[2:]
        settings = {}
        for row in table:
            keys, _, default = [cell.strip() for cell in row.strip("|").split("|")]
            settings[tuple(re.findall(r"`(\w+)`", keys))] = default.replace("`", "")
        section = manual[manual.index(".SH SETTINGS"):]
        section = section[:section.index("\n.PP")]
        documented = {}
        for entry in section.split("\n.TP\n")[1:]:
            head, _, body = entry.partition("\n")
            keys = tuple(re.findall(r"[A-Za-z]+", head.replace(".BR", "").replace(".B", "")))
            documented[keys] = re.search(r"Default: (.*)\.$", body.replace("\n", " ")).group(1)
        self.assertEqual(documented, settings)
        # The script's actions: the README's list, in the manual too.
        said = readme[readme.index("Script lines, for a dialog:"):]
        said = said[:said.index("An action")]
        actions = {word.split()[0] for word in re.findall(r"`([a-z-]+(?: [A-Z\[\]N ]+)?)`", said)}
        self.assertEqual(actions, {"check", "uncheck", "set", "select", "double-click", "press", "close", "ok", "yes",
                                   "no"})
        option = manual[manual.index(".BI --ui-script"):]
        option = option[:option.index("\n.TP")]
        self.assertEqual({a for a in actions if not re.search(rf"\b{a}\b", option)}, set(), option)

    def test_a_promise_is_found_in_order(self):
        printed = "lookup: found (result 1)\n  disc ID:  0d012c02\n  artist:   The Lantern Makers\nsave: saved"
        self.assertIsNone(missing_promise(["lookup: found …", "…", "  artist:   The Lantern Makers"], printed))
        self.assertIsNone(missing_promise(["…disc ID:  0d012c02", "save: saved"], printed))
        self.assertEqual(missing_promise(["save: saved", "lookup: found…"], printed), "lookup: found…")
        self.assertEqual(missing_promise(["disc ID:  0d012c02"], printed), "disc ID:  0d012c02")  # whole lines

    def test_the_marked_blocks_print_what_they_promise_twice_and_leave_home_alone(self):
        blocks = [b for b in shell_blocks((SOURCE / "README.md").read_text()) if b.marker == RUN]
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
        (home / ".config" / "vantrel").mkdir(parents=True)
        (home / ".config" / "vantrel" / "CDPLAYER.INI").write_text("[CDDB]\nPath=/home/reader/cddb\nType=2\n")
        temporary = sandbox / "tmp"
        temporary.mkdir()
        # A reader's environment: none of the tests' ways into the platform.
        env = {k: v for k, v in os.environ.items()
               if k not in ("LD_LIBRARY_PATH", "VANTREL_TEST_HOSTS", "VANTREL_UI", "XDG_CONFIG_HOME",
                            "XDG_STATE_HOME", MARK, "VCDDB_PRIVATE_NETNS")}
        env.update(HOME=str(home), TMPDIR=str(temporary))
        home_before = {p: p.read_bytes() for p in home.rglob("*") if p.is_file()}
        tree_before = tree_listing(tree)
        for round_ in ("first", "again"):
            for block in blocks:
                with self.subTest(line=block.line, round=round_):
                    try:
                        done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", block.code], cwd=tree, env=env,
                                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                              errors="replace", stdin=subprocess.DEVNULL, timeout=120)
                    except subprocess.TimeoutExpired as expired:
                        self.fail(f"README.md line {block.line}: still running after 120 s:\n{block.code}\n"
                                  f"{expired.stdout}")
                    self.assertEqual(done.returncode, 0, f"README.md line {block.line} exited {done.returncode}:\n"
                                                         f"{block.code}\n--- printed\n{done.stdout}")
                    if block.prints is not None:
                        missing = missing_promise(block.prints, done.stdout)
                        self.assertIsNone(missing, f"README.md line {block.line} promises {missing!r}, in its "
                                                   f"order, and printed:\n{done.stdout}")
        self.assertEqual({p: p.read_bytes() for p in home.rglob("*") if p.is_file()}, home_before,
                         "the examples changed the reader's home")
        self.assertEqual(listing(home), sorted(str(p.relative_to(home)) for p in [*home_before, home / ".config",
                                                                                  home / ".config" / "vantrel"]))
        self.assertEqual(tree_listing(tree), tree_before, "the examples left files in the tree")


if __name__ == "__main__":
    unittest.main()
