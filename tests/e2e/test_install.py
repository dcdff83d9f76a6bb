"""What ships, as a user gets it: `cmake --install` of the build, and the
Debian package that CPack makes from the same rules, installed with dpkg -i
into a fresh root that holds nothing but the packages the package depends on
(copied from this machine's own installed files) and what dpkg itself needs."""
import gzip
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest

from vantrel_run import SOURCE, VantrelCase

BINARY = pathlib.Path(os.environ["VCDDB_BINARY"])
TOC = "1 2 22651 150 13650"


def clean_env(**extra):
    """A user's environment: none of the tests' ways into the platform."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("LD_LIBRARY_PATH", "VANTREL_TEST_HOSTS", "VANTREL_UI")}
    env.update(extra)
    return env


class Installed(VantrelCase):
    def test_cmake_install_gives_a_working_command_its_manual_and_completion(self):
        prefix = self.home / "usr"
        subprocess.run(["cmake", "--install", str(BINARY), "--prefix", str(prefix)], check=True,
                       capture_output=True)
        for path in ("bin/vantrel", "lib/vantrel/vantrel", "lib/vantrel/V_CDDB.so",
                     "lib/vantrel/libvantrel-platform.so", "share/man/man1/vantrel.1.gz",
                     "share/bash-completion/completions/vantrel", "share/doc/vantrel/copyright"):
            self.assertTrue((prefix / path).exists(), path)
        vantrel = str(prefix / "bin" / "vantrel")
        env = clean_env(XDG_CONFIG_HOME=str(self.home / "config"), XDG_STATE_HOME=str(self.home / "state"))
        done = subprocess.run([vantrel, "--version"], env=env, capture_output=True, text=True)
        self.assertRegex(done.stdout, r"^vantrel 1\.07\n$", done.stderr)
        # Nothing of the build tree is looked for: each binary finds its
        # libraries beside itself.
        for name in ("vantrel", "V_CDDB.so", "libvantrel-platform.so"):
            dynamic = subprocess.run(["readelf", "-d", str(prefix / "lib/vantrel" / name)], capture_output=True,
                                     text=True, check=True).stdout
            paths = [line for line in dynamic.splitlines() if "PATH" in line]
            self.assertTrue(all("[$ORIGIN]" in line for line in paths), (name, paths))
        self.write_profile(f"[CDDB]\nPath={self.copy_example('unix')}\nType=2\nOptions=1\n")
        done = subprocess.run([vantrel, "--toc", TOC, "lookup"], env=env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("artist:   The Lantern Makers", done.stdout)

        packed = (prefix / "share/man/man1/vantrel.1.gz").read_bytes()
        self.assertEqual(packed[4:8], b"\0\0\0\0")  # no time stamp: the same page gives the same bytes
        manual = gzip.decompress(packed).decode()
        rendered = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=manual, capture_output=True,
                                  text=True)
        self.assertEqual(rendered.stderr, "")
        help_text = subprocess.run([vantrel, "--help"], env=env, capture_output=True, text=True).stdout
        for option in sorted(set(re.findall(r"(?m)^  (--[a-z-]+)", help_text))):
            self.assertIn(option.replace("-", "\\-"), manual, option)
        for step in re.findall(r"(?m)^  ([a-z]+)(?: [A-Z=N]+)?  ", help_text):
            self.assertRegex(manual, rf"(?m)^\.BI? {step}\b", step)

        completion = prefix / "share/bash-completion/completions/vantrel"
        # The categories after CATEGORY=, whether bash splits the word at "=" (its default) or not.
        for line, expected in (("vantrel --js", "--json"), ("vantrel --toc x loo", "lookup"),
                               ("vantrel lookup set AR", "ARTIST="), ("vantrel lookup set CATEGORY=ro", "CATEGORY=rock"),
                               ("vantrel lookup set CATEGORY = so", "soundtrack")):
            words = line.split(" ")
            script = (f"source {completion}; COMP_WORDS=({' '.join(words)}); COMP_CWORD={len(words) - 1}; "
                      "_vantrel; printf '%s\\n' \"${COMPREPLY[@]}\"")
            done = subprocess.run(["bash", "-c", script], capture_output=True, text=True)
            self.assertEqual(done.stdout, expected + "\n", line)


class BuildTree(unittest.TestCase):
    def test_the_built_host_and_driver_look_in_no_working_directory(self):
        # An empty element of a run path is the working directory: a library
        # of that name there would be loaded into the host.
        for path in (os.environ["VANTREL"], os.environ["V_CDDB"]):
            dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
            paths = re.findall(r"(?:RUNPATH|RPATH)\)\s+Library r\w*path: \[(.*)\]", dynamic)
            self.assertTrue(paths, (path, dynamic))
            for value in paths:
                self.assertNotIn("", value.split(":"), (path, value))
                self.assertEqual(value.split(":")[0], "$ORIGIN", (path, value))


def installed_packages():
    """This machine's installed packages of its own architecture (and "all"):
    name -> (qualified name, dependencies); and what each virtual name is
    provided by."""
    native = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                            check=True).stdout.strip()
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package}\t${Architecture}\t${db:Status-Abbrev}\t"
                          "${Pre-Depends}, ${Depends}\t${Provides}\n"], capture_output=True, text=True,
                         check=True).stdout
    packages, providers = {}, {}
    for line in out.splitlines():
        name, arch, status, depends, provides = line.split("\t")
        if not status.startswith("ii") or arch not in (native, "all"):
            continue
        packages[name] = (f"{name}:{arch}" if arch != "all" else name, depends)
        for provided in provides.split(","):
            if provided.strip():
                providers.setdefault(provided.split()[0], name)
    return packages, providers


def closure(wanted, packages, providers):
    """The installed packages that wanted needs, depends of depends included."""
    chosen, todo = set(), list(wanted)
    while todo:
        name = todo.pop()
        name = name if name in packages else providers.get(name, name)
        if name in chosen or name not in packages:
            continue
        chosen.add(name)
        for clause in packages[name][1].split(","):
            # The first alternative that is installed, as apt would have chosen.
            alternatives = [a.split()[0].split(":")[0] for a in clause.split("|") if a.strip()]
            pick = next((a for a in alternatives if a in packages or a in providers), None)
            if pick:
                todo.append(pick)
    return chosen


class DebianPackage(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="vantrel-deb-"))
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def make_package(self):
        subprocess.run(["cpack", "-G", "DEB", "--config", str(BINARY / "CPackConfig.cmake"), "-B",
                        str(self.work / "pkg")], check=True, capture_output=True, cwd=BINARY)
        debs = list((self.work / "pkg").glob("*.deb"))
        self.assertEqual(len(debs), 1, debs)
        return debs[0]

    def fresh_root(self, packages_wanted):
        """A root holding exactly the files of these installed packages, and a
        dpkg database that lists them and nothing else."""
        packages, providers = installed_packages()
        chosen = closure(packages_wanted, packages, providers)
        root = self.work / "root"
        for top in ("bin", "sbin", "lib", "lib64"):  # the merged /usr of this release
            (root / "usr" / top).mkdir(parents=True, exist_ok=True)
            (root / top).symlink_to(f"usr/{top}")
        for name in sorted(chosen):
            listed = subprocess.run(["dpkg-query", "-L", packages[name][0]], capture_output=True, text=True).stdout
            for path in listed.splitlines():
                source = pathlib.Path(path)
                target = root / path.lstrip("/")
                if not path.startswith("/") or (not source.exists() and not source.is_symlink()):
                    continue
                if source.is_symlink():
                    if not target.exists() and not target.is_symlink():
                        target.parent.mkdir(parents=True, exist_ok=True)
                        target.symlink_to(os.readlink(source))
                elif source.is_dir():
                    target.mkdir(parents=True, exist_ok=True)
                else:
                    target.parent.mkdir(parents=True, exist_ok=True)
                    shutil.copy2(source, target)
        dpkg = root / "var/lib/dpkg"
        for sub in ("info", "updates", "triggers", "alternatives"):
            (dpkg / sub).mkdir(parents=True, exist_ok=True)
        status = [subprocess.run(["dpkg-query", "-s", packages[name][0]], capture_output=True, text=True,
                                 check=True).stdout.strip() for name in sorted(chosen)]
        (dpkg / "status").write_text("\n\n".join(status) + "\n")
        (dpkg / "available").write_text("")
        for name in chosen:
            for info in pathlib.Path("/var/lib/dpkg/info").glob(f"{packages[name][0]}.*"):
                shutil.copy2(info, dpkg / "info" / info.name)
        for directory in ("tmp", "dev", "proc", "root", "etc"):
            (root / directory).mkdir(exist_ok=True)
        return root, chosen

    def in_root(self, root, command):
        """Runs a shell command inside root with /dev and /proc, in a mount
        namespace of its own (a user namespace too, for a user who is not root)."""
        user = [] if os.geteuid() == 0 else ["--map-root-user"]
        script = ('mount --rbind /dev "$1/dev" && mount -t proc proc "$1/proc" && '
                  'exec chroot "$1" /bin/sh -c "$2"')
        return subprocess.run(["unshare", *user, "--mount", "--pid", "--fork", "sh", "-c", script, "sh",
                               str(root), command], capture_output=True, text=True,
                              env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": "/root", "LANG": "C"})

    def test_dpkg_installs_it_into_a_fresh_root_where_it_runs(self):
        deb = self.make_package()
        info = subprocess.run(["dpkg-deb", "-f", str(deb), "Package", "Version", "Depends"], capture_output=True,
                              text=True, check=True).stdout
        self.assertIn("Package: vantrel\n", info)
        contents = subprocess.run(["dpkg-deb", "-c", str(deb)], capture_output=True, text=True, check=True).stdout
        for path in ("./usr/share/man/man1/vantrel.1.gz", "./usr/share/doc/vantrel/copyright"):
            self.assertIn(path, contents)
        self.assertNotIn("./usr/share/man/man1/vantrel.1\n", contents)
        depends = re.search(r"Depends: (.*)", info).group(1)
        wanted = [d.split()[0] for d in depends.split(",")]
        # dpkg and what it runs: a shell, rm, diff, ldconfig (the package's
        # scripts call it) and its own dpkg-deb.
        root, chosen = self.fresh_root(wanted + ["dpkg", "dash", "coreutils", "diffutils", "libc-bin"])
        self.assertNotIn("cmake", chosen)
        shutil.copy2(deb, root / "tmp" / deb.name)
        shutil.copytree(SOURCE / "examples" / "cddb-unix", root / "root" / "cddb")
        (root / "root" / ".config" / "vantrel").mkdir(parents=True)
        (root / "root" / ".config" / "vantrel" / "CDPLAYER.INI").write_text(
            "[CDDB]\nPath=/root/cddb\nType=2\nOptions=1\n")
        done = self.in_root(root, f"dpkg -i /tmp/{deb.name} && vantrel --version && "
                                  f"vantrel --toc '{TOC}' lookup && dpkg -s vantrel")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("vantrel 1.07\n", done.stdout)
        self.assertIn("lookup: found (result 1)", done.stdout)
        self.assertIn("Status: install ok installed", done.stdout)


if __name__ == "__main__":
    unittest.main()
