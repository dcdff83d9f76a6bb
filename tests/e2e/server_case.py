"""A run of vantrel against test servers in the test's own private network:
a database directory, a directory for the servers' logs and configuration,
the servers started (stopped after the test), and the host names they answer
for (hosts, through VANTREL_TEST_HOSTS)."""
import os
import sys

from vantrel_run import SOURCE, VantrelCase

sys.path.insert(0, str(SOURCE / "tests" / "servers"))
import servers  # noqa: E402


class ServerCase(VantrelCase):
    hosts = ""

    def setUp(self):
        super().setUp()
        if not servers.in_private_netns():
            self.fail("needs a private network namespace (unshare -n, as root): run through CTest")
        self.db = self.home / "db"
        self.db.mkdir()
        self.servers_dir = self.home / "servers"
        self.servers_dir.mkdir()
        self.started = []

    def tearDown(self):
        for s in self.started:
            s.stop()
        super().tearDown()

    def keep(self, server):
        """The server, stopped after the test."""
        self.started.append(server)
        return server

    def write_keys(self, keys, extra):
        keys.update(extra)
        self.write_profile("[CDDB]\n" + "".join(f"{k}={v}\n" for k, v in keys.items()))

    def run_vantrel(self, *args, check=True, input_text=None, status=0):
        os.environ["VANTREL_TEST_HOSTS"] = self.hosts
        return super().run_vantrel(*args, check=check, input_text=input_text, status=status)

    def get_and_show(self, toc, *extra, status=0):
        """`get show` on the disc: both steps' objects and the run."""
        steps, done = self.run_json(*extra, "--toc", toc, "get", "show", status=status)
        self.assertEqual([s["step"] for s in steps], ["get", "show"], done.stderr)
        return steps[0], steps[1], done
