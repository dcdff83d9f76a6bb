#!/usr/bin/python3
"""Starts and stops the test servers on loopback: the CDDB test server over
CDDBP, lighttpd running it as a CGI, and tinyproxy in front of lighttpd; or,
with service=True, the test server of today's CDDB service (cddb_service.py)
in the same places, its submit.cgi beside its cddb.cgi.

Ports below 1024 (HTTP without a proxy is always port 80) are only used
inside a private network namespace: see reexec_in_private_netns().
"""
import json
import os
import pathlib
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
SERVER = HERE / "cddb_server.py"
SERVICE = HERE / "cddb_service.py"
PYTHON = "/usr/bin/python3"
NETNS_MARK = "VCDDB_PRIVATE_NETNS"


def _ending_with_this_process():
    """A preexec_fn for Popen: the server is ended when the test process that
    starts it dies, however it dies, so that none outlives it holding CTest's
    pipes."""
    test_process = os.getpid()

    def ask_for_the_signal():
        import ctypes
        import signal
        PR_SET_PDEATHSIG = 1
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM, 0, 0, 0)
        if os.getppid() != test_process:  # it died before the signal was asked for
            os._exit(1)
    return ask_for_the_signal


def reexec_in_private_netns(argv):
    """Runs argv again inside a new network namespace whose only interface is
    loopback, brought up, and exits with its status; returns when already
    inside one. Returns False when no namespace can be made (not root)."""
    if os.environ.get(NETNS_MARK) == "1":
        return True
    if shutil.which("unshare") is None or shutil.which("ip") is None:
        return False
    if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode != 0:
        return False
    env = dict(os.environ, **{NETNS_MARK: "1"})
    script = 'ip link set lo up && exec "$@"'
    done = subprocess.run(["unshare", "-n", "sh", "-c", script, "sh", *argv], env=env)
    sys.exit(done.returncode)


def in_private_netns():
    return os.environ.get(NETNS_MARK) == "1"


def wait_for_port(port, process, what, seconds=10.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"{what} exited with {process.returncode}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return
        except OSError:
            time.sleep(0.02)
    raise RuntimeError(f"{what} did not listen on port {port}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class CddbpServer:
    """The test server over CDDBP on port (0: one the system picks), serving
    the database db with the inexact answers of inexact (None: the fixture's);
    with service, the server of today's service, knowing the addresses of
    users (None: its own default)."""

    def __init__(self, work, port=0, lf=False, rename="", service=False, users=None, db=None, inexact=None):
        self.log = pathlib.Path(tempfile.mkdtemp(prefix="cddbp-", dir=work)) / "received.log"
        args = [PYTHON, str(SERVICE if service else SERVER), "--port", str(port), "--log", str(self.log)]
        if service and (lf or rename or db or inexact):
            raise ValueError("the service's server sends CR LF and its own categories, from its own fixture")
        if db is not None:
            args += ["--db", str(db)]
        if inexact is not None:
            args += ["--inexact", str(inexact)]
        if lf:
            args.append("--lf")
        if rename:
            args += ["--rename", rename]
        if users is not None:
            args += ["--users", users]
        # Unbuffered, so that select sees every line not yet read.
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, bufsize=0, preexec_fn=_ending_with_this_process())
        line = self.process.stdout.readline().decode()
        if not line.startswith("PORT "):
            self.stop()
            raise RuntimeError("the CDDB test server did not start")
        self.port = int(line.split()[1])

    def received(self):
        return self.log.read_bytes() if self.log.exists() else b""

    def received_when_closed(self, connections=1):
        """What was received, once connections more connections have ended:
        the client's last line (its quit) may reach the log after the client
        itself has exited, but never after the server saw it close."""
        while connections > 0:
            # A bound, not a measure: a connection that never ends fails the
            # test instead of holding it (and CTest) for good.
            ready, _, _ = select.select([self.process.stdout], [], [], 60)
            if not ready:
                raise RuntimeError("the CDDB test server saw no connection end within 60 seconds")
            line = self.process.stdout.readline().decode()
            if not line:
                raise RuntimeError("the CDDB test server ended before the connection did")
            if line.strip() == "CLOSED":
                connections -= 1
        return self.received()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.process.stdout.close()


class HttpServers:
    """lighttpd with the test server as /~cddb/cddb.cgi on http_port, and
    tinyproxy on proxy_port passing requests on. With service, the server of
    today's service as /~cddb/cddb.cgi and /~cddb/submit.cgi, answering only
    requests whose Host is name (None: any), knowing the addresses of users."""

    def __init__(self, work, http_port, proxy_port=None, lf=False, rename="", strict=False, service=False,
                 name=None, users=None):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="http-", dir=work))
        self.log = self.work / "cgi-received.log"
        self.submitted = self.work / "submissions"
        www = self.work / "www"
        (www / "~cddb").mkdir(parents=True)
        (www / "~cddb" / "cddb.cgi").symlink_to(SERVICE if service else SERVER)
        self.http_port = http_port
        self.proxy_port = proxy_port
        if service:
            (www / "~cddb" / "submit.cgi").symlink_to(SERVICE)
            environment = {"CDDB_DB": HERE / "service-fixture", "CDDB_LOG": self.log,
                           "CDDB_SUBMISSIONS": self.submitted}
            if name:
                environment["CDDB_HOST"] = name
            if users is not None:
                environment["CDDB_USERS"] = users
        else:
            environment = {"CDDB_DB": HERE / "cddb-fixture", "CDDB_INEXACT": HERE / "inexact.txt",
                           "CDDB_LOG": self.log, "CDDB_LF": "1" if lf else "0", "CDDB_RENAME": rename}
        # lighttpd 1.4.69 refuses by default a request line that ends in LF
        # alone ("missing CR before LF in header -> 400"), as HTTP lets a
        # server take it; its non-strict parsing serves any client. The
        # driver ends its lines with CR LF: strict=True shows lighttpd's
        # default taking it.
        strict_line = "" if strict else 'server.http-parseopts = ("header-strict" => "disable")'
        env_lines = ",\n".join(f'  "{k}" => "{v}"' for k, v in environment.items())
        (self.work / "lighttpd.conf").write_text(f"""
server.document-root = "{www}"
server.bind = "127.0.0.1"
server.port = {http_port}
server.errorlog = "{self.work}/lighttpd-error.log"
server.modules += ("mod_cgi", "mod_setenv")
debug.log-request-header-on-error = "enable"
{strict_line}
cgi.assign = (".cgi" => "{PYTHON}")
setenv.add-environment = (
{env_lines}
)
""")
        self.processes = []
        self.processes.append(subprocess.Popen(["lighttpd", "-D", "-f", str(self.work / "lighttpd.conf")],
                                               preexec_fn=_ending_with_this_process()))
        wait_for_port(http_port, self.processes[-1], "lighttpd")
        if proxy_port is not None:
            (self.work / "tinyproxy.conf").write_text(f"""
User nobody
Group nogroup
Listen 127.0.0.1
Port {proxy_port}
Timeout 30
LogLevel Warning
MaxClients 20
Allow 127.0.0.1
DisableViaHeader Yes
""")
            # tinyproxy logs to standard output when it has no log file.
            try:
                self.processes.append(subprocess.Popen(["tinyproxy", "-d", "-c", str(self.work / "tinyproxy.conf")],
                                                       stdout=subprocess.DEVNULL, preexec_fn=_ending_with_this_process()))
                wait_for_port(proxy_port, self.processes[-1], "tinyproxy")
            except BaseException:
                # Nobody holds this object yet to stop it: lighttpd would outlive us.
                self.stop()
                raise

    def received(self):
        return self.log.read_bytes() if self.log.exists() else b""

    def submissions(self):
        """Each submission the service's submit.cgi took, in order: its
        headers, its body's bytes and the answer."""
        found = []
        for n in range(1, len(list(self.submitted.glob("post-*.json"))) + 1):
            post = json.loads((self.submitted / f"post-{n}.json").read_text())
            post["body"] = post["body"].encode("latin-1")
            found.append(post)
        return found

    def stop(self):
        for p in self.processes:
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        self.processes = []


def main():
    """Serves until interrupted: servers.py [--service [--name HOST]] [--cddbp-port P]
    [--http-port 80] [--proxy-port 8888] [--lf]"""
    import argparse
    import signal
    parser = argparse.ArgumentParser(description=main.__doc__)
    parser.add_argument("--cddbp-port", type=int)
    parser.add_argument("--http-port", type=int)
    parser.add_argument("--proxy-port", type=int)
    parser.add_argument("--lf", action="store_true")
    parser.add_argument("--service", action="store_true", help="the test server of today's CDDB service")
    parser.add_argument("--name", help="with --service: the host name HTTP requests must name in Host")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="cddb-servers-")
    running = []
    try:
        if args.cddbp_port is not None:
            running.append(CddbpServer(work, args.cddbp_port, lf=args.lf, service=args.service))
            print(f"CDDBP on 127.0.0.1:{running[-1].port}", flush=True)
        if args.http_port is not None:
            running.append(HttpServers(work, args.http_port, args.proxy_port, lf=args.lf, service=args.service,
                                       name=args.name))
            print(f"HTTP on 127.0.0.1:{args.http_port}" +
                  (f", proxy on 127.0.0.1:{args.proxy_port}" if args.proxy_port else ""), flush=True)
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        signal.pause()
    except KeyboardInterrupt:
        pass
    finally:
        for s in running:
            s.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
