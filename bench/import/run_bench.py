#!/usr/bin/python3
"""The import against tar -xjf of the same dump, paired round by round.

    bench/import/run_bench.py [--entries N] [--rounds R] [--dir DIR] [--build BUILD]
        --entries  the dump's size (default 40000; 3500000 for the public one's)
        --rounds   paired rounds (default 5)
        --dir      where the dump, the extracted trees and the databases go
                   (default a new directory under /tmp); removed at the end
                   unless --keep

Each round, in turn, each started after `sync` with the last one's output
gone: vantrel import of the dump into an empty Windows-layout database with
bzip2 decompressing (lbzip2 hidden), tar -xjf of the dump into an empty
directory, and the import with lbzip2. Printed: the median wall time of
each, the median of the rounds' ratios to tar, and the import process's own
peak resident set (read from /proc while it runs: the decompressor it
starts, lbzip2 or bzip2, is a process of its own). Then, on the database of the last round: a lookup hit and a
miss (vantrel --toc TOC lookup) against grep -c -F of the disc ID over the
range files that lookup reads, and a lookup and save of an imported disc
(one vantrel process) against the durable floor of replacing its range file
(durable_floor: copy, fsync, rename, fsync of the directory, one process),
paired the same way.
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]

parser = argparse.ArgumentParser()
parser.add_argument("--entries", type=int, default=40000)
parser.add_argument("--rounds", type=int, default=5)
parser.add_argument("--dir")
parser.add_argument("--build", default=str(ROOT / "build"))
parser.add_argument("--keep", action="store_true")
args = parser.parse_args()

build = pathlib.Path(args.build).resolve()
vantrel = build / "vantrel"
make_dump = build / "bench" / "import" / "make_dump"
work = pathlib.Path(args.dir or tempfile.mkdtemp(prefix="import-bench-")).resolve()
work.mkdir(parents=True, exist_ok=True)
dump = work / f"dump-{args.entries}.tar.bz2"
discs = work / f"discs-{args.entries}.txt"
db = work / "db"
tree = work / "tree"
home = work / "home"
(home / "config" / "vantrel").mkdir(parents=True, exist_ok=True)
(home / "config" / "vantrel" / "CDPLAYER.INI").write_text(f"[CDDB]\nPath={db}/\nType=1\nOptions=5\n")
env = dict(os.environ, XDG_CONFIG_HOME=str(home / "config"), XDG_STATE_HOME=str(home / "state"))
# A PATH on which bzip2 is and lbzip2 is not.
nolb = work / "no-lbzip2"
nolb.mkdir(exist_ok=True)
if not (nolb / "bzip2").exists():
    (nolb / "bzip2").symlink_to(shutil.which("bzip2"))
env_nolb = dict(env, PATH=str(nolb))


def own_peak(pid):
    """The process's own peak resident set so far (KiB), from /proc."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run(argv, environment=env, stdout=subprocess.DEVNULL, watch=False):
    """Wall seconds and peak resident set (KiB) of one process (with watch:
    its own, read while it runs; else the largest of it and its children, as
    wait4 tells), and its status."""
    start = time.monotonic()
    child = subprocess.Popen(argv, env=environment, stdout=stdout, stderr=subprocess.DEVNULL)
    peak = 0
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG if watch else 0)
        if pid != 0:
            break
        peak = max(peak, own_peak(child.pid))
        time.sleep(0.02)
    child.returncode = os.waitstatus_to_exitcode(status)
    return time.monotonic() - start, peak if watch else usage.ru_maxrss, child.returncode


def fresh(path):
    if path.exists():
        subprocess.run(["rm", "-rf", str(path)], check=True)
    os.sync()


def paired(name, a, b, rounds):
    ta, tb, ratios = [], [], []
    for _ in range(rounds):
        x, y = a(), b()
        ta.append(x)
        tb.append(y)
        ratios.append(x / y)
    print(f"{name:<44} {statistics.median(ta) * 1000:10.1f} ms {statistics.median(tb) * 1000:10.1f} ms"
          f"   ratio {statistics.median(ratios):6.3f}  (rounds {min(ratios):.3f}..{max(ratios):.3f})")


if not dump.exists():
    print(f"making a dump of {args.entries} entries in {dump}", flush=True)
    with open(dump, "wb") as out:
        maker = subprocess.Popen([str(make_dump), str(args.entries), "-", str(discs)], stdout=subprocess.PIPE)
        subprocess.run(["lbzip2" if shutil.which("lbzip2") else "bzip2", "-9"], stdin=maker.stdout, stdout=out,
                       check=True)
        if maker.wait() != 0:
            sys.exit("make_dump failed")
print(f"dump: {dump.stat().st_size / 1e6:.1f} MB compressed; {os.cpu_count()} cores; lbzip2 "
      f"{'installed' if shutil.which('lbzip2') else 'not installed'}", flush=True)

times = {"import (bzip2)": [], "tar -xjf": [], "import (lbzip2)": []}
peaks = {"import (bzip2)": [], "import (lbzip2)": []}
ratios = {"import (bzip2)": [], "import (lbzip2)": []}
for r in range(args.rounds):
    fresh(db)
    t, peak, status = run([str(vantrel), "import", str(dump)], env_nolb, watch=True)
    assert status == 0, "import failed"
    times["import (bzip2)"].append(t)
    peaks["import (bzip2)"].append(peak)
    fresh(tree)
    tree.mkdir()
    t_tar, _, status = run(["tar", "-xjf", str(dump), "-C", str(tree)])
    assert status == 0, "tar failed"
    times["tar -xjf"].append(t_tar)
    fresh(tree)
    fresh(db)
    t2, peak2, status = run([str(vantrel), "import", str(dump)], watch=True)
    assert status == 0, "import failed"
    times["import (lbzip2)"].append(t2)
    peaks["import (lbzip2)"].append(peak2)
    ratios["import (bzip2)"].append(t / t_tar)
    ratios["import (lbzip2)"].append(t2 / t_tar)
    print(f"round {r + 1}: import {t:.2f} s, tar -xjf {t_tar:.2f} s, import with lbzip2 {t2:.2f} s", flush=True)

print(f"\nentries {args.entries}, rounds {args.rounds}: medians")
for name, values in times.items():
    line = f"  {name:<18} {statistics.median(values):8.2f} s"
    if name in ratios:
        line += (f"   / tar -xjf {statistics.median(ratios[name]):6.3f}"
                 f"  (rounds {min(ratios[name]):.3f}..{max(ratios[name]):.3f})"
                 f"   peak {max(peaks[name]) / 1024:6.1f} MiB (the import process; its decompressor apart)")
    print(line)
size = sum(f.stat().st_size for f in db.rglob("*") if f.is_file())
files = sum(1 for f in db.rglob("*") if f.is_file() and not f.name.startswith("."))
print(f"  database: {size / 1e6:.1f} MB in {files} files", flush=True)

# Lookups and a save on the database of the last round.
hits, misses = [], []
for line in discs.read_text().splitlines():
    kind, category, disc_id, toc = line.split(" ", 3)
    (hits if kind == "hit" else misses).append((category, disc_id, toc))


def range_files(disc_id, categories):
    files = []
    for category in categories:
        directory = db / category[:8]
        if not directory.is_dir():
            continue
        wanted = int(disc_id[:2], 16)
        for name in sorted(os.listdir(directory)):
            if len(name) == 6 and int(name[:2], 16) <= wanted <= int(name[4:], 16):
                files.append(str(directory / name))
                break
    return files


all_categories = ["blues", "classical", "country", "data", "folk", "jazz", "misc", "newage", "reggae", "rock",
                  "soundtrack"]
category, hit_id, hit_toc = hits[len(hits) // 2]
hit_files = range_files(hit_id, all_categories[:all_categories.index(category) + 1])
miss_id, miss_toc = misses[0][1], misses[0][2]
miss_files = range_files(miss_id, all_categories)
out = subprocess.run([str(vantrel), "--toc", hit_toc, "lookup"], env=env, capture_output=True, text=True).stdout
assert "found" in out.splitlines()[0], out
print(f"\nafter the import, {args.rounds * 3} rounds each:      vantrel          baseline")
lookup_rounds = args.rounds * 3
paired(f"lookup hit {hit_id} vs grep -c -F ({len(hit_files)} files)",
       lambda: run([str(vantrel), "--toc", hit_toc, "lookup"])[0],
       lambda: run(["grep", "-c", "-F", hit_id] + hit_files)[0], lookup_rounds)
paired(f"lookup miss {miss_id} vs grep -c -F ({len(miss_files)} files)",
       lambda: run([str(vantrel), "--toc", miss_toc, "lookup"])[0],
       lambda: run(["grep", "-c", "-F", miss_id] + miss_files)[0], lookup_rounds)

saved = pathlib.Path(hit_files[-1])
durable_floor = build / "bench" / "import" / "durable_floor"


def synced(argv):
    os.sync()
    return run(argv)[0]


# The save is a process that looks the disc up first, as a user runs it;
# the lookup alone is printed beside it.
paired(f"lookup, save into {saved.name} ({saved.stat().st_size // 1024} KiB) vs durable floor",
       lambda: synced([str(vantrel), "--toc", hit_toc, "lookup", "set", "TITLE=Saved Again", "save"]),
       lambda: synced([str(durable_floor), str(saved)]), lookup_rounds)

if not args.keep:
    shutil.rmtree(work, ignore_errors=True)
