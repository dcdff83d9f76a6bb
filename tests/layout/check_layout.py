#!/usr/bin/env python3
"""The arrows of the house run one way: checks every #include "..." of the
tree against the rooms it may reach.

  core/       the floor: the record, identity, module state
  platform/   the platform's services: includes nothing above itself
  resources/  dialog templates and icons, over the platform
  net/        the line layer, over the floor, the platform and the log
  the Parts   toc/ localdb/ remote/ submit/ settings/ ui/: the floor, the
              platform, the resources, the line layer and each other
  driver/     the exports, lifecycle and lookup sequence: anything above
  import/     the import of dumps (the host's): the floor and the Parts, never driver/

No Part reaches into driver/, and nothing shipped reaches into host/ or tests/.
Also checks that the seventeen DB... exports are defined in one file.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[2])

PARTS = {"toc", "localdb", "remote", "submit", "settings", "ui"}
FLOOR = {"core", "platform"}
ALLOWED = {
    "platform": {"platform"},
    "core": {"core", "platform"},
    "resources": {"resources", "platform"},
    "net": {"net", "core", "platform", "settings"},
    "driver": FLOOR | PARTS | {"net", "resources", "driver"},
}
for part in PARTS:
    ALLOWED[part] = FLOOR | PARTS | {"net", "resources"}
ALLOWED["import"] = FLOOR | PARTS | {"import"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
EXPORT = re.compile(r'^extern "C"[^;{]*\b(DB[A-Z][A-Za-z]*)\s*\(', re.M)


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
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
