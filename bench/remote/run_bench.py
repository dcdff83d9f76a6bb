#!/usr/bin/python3
"""Runs remote_bench against the real servers: the CDDB test server over
CDDBP, lighttpd with its CGI on port 80 and tinyproxy in front, all inside a
private network namespace with only loopback.
    bench/remote/run_bench.py [BUILD_DIR]      (default: build)
"""
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "servers"))
import servers  # noqa: E402

build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
if not servers.reexec_in_private_netns([sys.executable, __file__, str(build)]):
    sys.exit("run_bench.py: needs unshare -n (run as root)")

work = tempfile.mkdtemp(prefix="remote-bench-")
cddbp = servers.CddbpServer(work)
web = servers.HttpServers(work, 80, 8888)
# The chooser's scripted backend echoes each dialog to stderr: kept aside.
chatter = pathlib.Path(work) / "remote_bench.stderr"
try:
    with open(chatter, "w") as err:
        done = subprocess.run([str(build / "bench" / "remote" / "remote_bench"), "--cddbp-port", str(cddbp.port),
                               "--http", "--proxy-port", "8888"], stderr=err)
    if done.returncode != 0:
        print(chatter.read_text()[-2000:], file=sys.stderr)
finally:
    web.stop()
    cddbp.stop()
sys.exit(done.returncode)
