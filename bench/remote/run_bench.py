#!/usr/bin/python3
"""Runs remote_bench against the real servers: the CDDB test server of the old
service over CDDBP, lighttpd with its CGI on port 80 and tinyproxy in front;
then the server of today's service over CDDBP and behind lighttpd, with curl
beside the driver's HTTP; all inside a private network namespace with only
loopback.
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
bench = str(build / "bench" / "remote" / "remote_bench")
# The chooser's scripted backend echoes each dialog to stderr: kept aside.
chatter = pathlib.Path(work) / "remote_bench.stderr"


def run(args):
    with open(chatter, "w") as err:
        done = subprocess.run([bench, *args], stderr=err)
    if done.returncode != 0:
        print(chatter.read_text()[-2000:], file=sys.stderr)
    return done.returncode


# The old service at level 1, against libcddb; then today's at level 6,
# against curl: each on port 80 in its turn.
cddbp = servers.CddbpServer(work)
web = servers.HttpServers(work, 80, 8888)
try:
    status = run(["--cddbp-port", str(cddbp.port), "--http", "--proxy-port", "8888"])
finally:
    web.stop()
    cddbp.stop()
if status == 0:
    cddbp = servers.CddbpServer(work, service=True)
    web = servers.HttpServers(work, 80, service=True)
    try:
        status = run(["--service", "--cddbp-port", str(cddbp.port), "--cgi-log", str(web.log)])
    finally:
        web.stop()
        cddbp.stop()
sys.exit(status)
