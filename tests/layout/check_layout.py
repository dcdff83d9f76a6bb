#!/usr/bin/env python3
"""The arrows of the house run one way: checks every #include "..." of the
tree against the rooms it may reach.

  core/       the floor: the record, identity, module state
  platform/   the platform's services: includes nothing above itself
  resources/  dialog templates and icons, over the platform
  net/        the line layer, over the floor, the platform and the log
  modules     toc/ localdb/ remote/ submit/ settings/ ui/: the floor, the
              platform, the resources, the line layer and each other
  driver/     the exports, lifecycle and lookup sequence: anything above
  import/     the import of dumps (the host's): the floor and the modules, never driver/

No module reaches into driver/, and nothing shipped reaches into host/ or tests/.
Also checks that the seventeen DB... exports are defined in one file, and
that the tree's own words are used for it: a module is called by its folder,
never by the numbered sections of the document the driver was built from,
which no reader of the tree has.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])

MODULES = {"toc", "localdb", "remote", "submit", "settings", "ui"}
FLOOR = {"core", "platform"}
ALLOWED = {
    "platform": {"platform"},
    "core": {"core", "platform"},
    "resources": {"resources", "platform"},
    "net": {"net", "core", "platform", "settings"},
    "driver": FLOOR | MODULES | {"net", "resources", "driver"},
}
for module in MODULES:
    ALLOWED[module] = FLOOR | MODULES | {"net", "resources"}
ALLOWED["import"] = FLOOR | MODULES | {"import"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
EXPORT = re.compile(r'^extern "C"[^;{]*\b(DB[A-Z][A-Za-z]*)\s*\(', re.M)
# Words of that document, not of the tree ("Part One" in a track title is a
# title, and entries are data: they are not read). Its "P" and "e" are
# written as escapes (\x50, \x65) so that the pattern does not spell the
# words it looks for.
FOREIGN_WORDS = re.compile(r"\b(?:[Tt]he \x50arts?|\x50art \d+(?:\.\d+)?|[Pp]er sp\x65c|[Tt]he sp\x65c(?:ification)?|"
                           r"sp\x65c\.md|[Ww]orked example)\b")
WORDED = {".h", ".cpp", ".c", ".py", ".cmake", ".sh", ".md", ".1", ".txt", ".in", ".list", ".def", ".supp"}
NOT_WORDED = {".git", "examples", "fixture", "corpus"}  # directories of data, and the VCS's own


def foreign_words():
    """Each use of the document's words in the tree's text files."""
    faults = []
    for path in sorted(ROOT.rglob("*")):
        parts = path.relative_to(ROOT).parts
        if any(p.startswith("build") or p in NOT_WORDED or p.endswith(("-fixture", "_corpus")) for p in parts[:-1]):
            continue
        if not path.is_file() or path.resolve() == pathlib.Path(__file__).resolve():
            continue
        if path.suffix not in WORDED and path.name not in ("vantrel.bash-completion",):
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), start=1):
            for found in FOREIGN_WORDS.finditer(line):
                faults.append(f"{path.relative_to(ROOT)}:{number}: \"{found.group(0)}\": call a module by its folder")
    return faults


def main():
    faults = []
    definitions = {}
    for room, allowed in sorted(ALLOWED.items()):
        for path in sorted((ROOT / room).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            text = path.read_text(errors="replace")
            for target in INCLUDE.findall(text):
                top = target.split("/", 1)[0]
                if "/" in target and top not in allowed:
                    faults.append(f"{path.relative_to(ROOT)}: includes {target}, above {room}/")
            for line in text.splitlines():
                found = EXPORT.match(line)
                # A definition, or a second name for one (an alias).
                if found and (not line.rstrip().endswith(";") or "alias(" in line):
                    definitions.setdefault(found.group(1), set()).add(str(path.relative_to(ROOT)))
    files = set().union(*definitions.values()) if definitions else set()
    if len(definitions) != 17:
        faults.append(f"{len(definitions)} DB exports defined, not 17: {sorted(definitions)}")
    if len(files) != 1:
        faults.append(f"the DB exports are defined in {sorted(files)}, not in one file")
    faults += foreign_words()
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
