"""The table of outcomes: what vantrel says a step came to, run end to end
case by case, and then the next lookup of the local database, which must show
what the outcome said (an entry said saved is there, one said not saved is
not). The same rows run on Linux (tests/e2e/test_outcome_table.py) and under
Wine (tests/windows/test_windows_outcomes.py); each runner supplies the host,
the paths as the host names them, and the database copies.

The servers here are small scripts on 127.0.0.1, one thread a connection:
one that says nothing, one that drips, one that closes in the middle of an
entry, one whose list never ends, one that turns clients away, one with an
entry to store, one with 150 inexact matches, and an HTTP server that takes
a whole POST and then says nothing.
"""
import dataclasses
import socket
import threading
import time

LANTERN = "1 2 22651 150 13650"               # 0d012c02, rock in the example databases
UNKNOWN = "1 4 120500 150 30100 61250 90400"  # 1e064404, in neither

ENTRY = ("# xmcd\r\nDISCID={id}\r\nDTITLE=Served Artist / Served Title\r\nTTITLE0=One\r\nTTITLE1=Two\r\n"
         "EXTD=\r\nEXTT0=\r\nEXTT1=\r\nPLAYORDER=\r\n")


class LineServer:
    """A TCP server on 127.0.0.1 that runs play(connection) for each client."""

    def __init__(self, play):
        self.play = play
        self.stopping = threading.Event()
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.threads = [threading.Thread(target=self.accept, daemon=True)]
        self.threads[0].start()

    def accept(self):
        while not self.stopping.is_set():
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            thread = threading.Thread(target=self.serve, args=(connection,), daemon=True)
            self.threads.append(thread)
            thread.start()

    def serve(self, connection):
        with connection:
            try:
                self.play(connection, self.stopping)
                # Held open until the test is over: closing is not the script's.
                self.stopping.wait(30)
            except OSError:
                pass

    def stop(self):
        self.stopping.set()
        self.listener.close()


def read_line(connection):
    line = b""
    while not line.endswith(b"\n"):
        byte = connection.recv(1)
        if not byte:
            raise OSError("closed")
        line += byte
    return line


def cddbp(answers):
    """Greets, welcomes the hello, then answers each line read with the next
    of answers (bytes; a callable is called with the connection instead)."""

    def play(connection, stopping):
        connection.sendall(b"201 cddb.test CDDBP server ready\r\n")
        read_line(connection)
        connection.sendall(b"200 Hello and welcome\r\n")
        for answer in answers:
            read_line(connection)
            if callable(answer):
                answer(connection, stopping)
            else:
                connection.sendall(answer)

    return play


def silent(connection, stopping):
    stopping.wait(30)


def drip(connection, stopping):
    # A byte every 200 ms and never a line's end: five of them make a second
    # of waiting.
    while not stopping.wait(0.2):
        connection.sendall(b"2")


def close_mid_entry(connection, stopping):
    connection.sendall(b"210 rock 0d012c02 CD database entry follows\r\n# xmcd\r\nDISCID=0d012c02\r\n"
                       b"DTITLE=Half / An Ent")
    connection.shutdown(socket.SHUT_RDWR)


def endless_list(connection, stopping):
    # Each line comes in time; the list never ends.
    connection.sendall(b"211 Found inexact matches, list follows (until terminating `.')\r\n")
    while not stopping.wait(0.3):
        connection.sendall(b"rock 0d012c02 One more / Candidate\r\n")


def many_candidates(count):
    lines = [b"211 Found inexact matches, list follows (until terminating `.')\r\n"]
    lines += [b"misc %08x Candidate / Number %d\r\n" % (0x1e064400 + n, n + 1) for n in range(count)]
    return b"".join(lines) + b".\r\n"


def read_answer(disc_id, category):
    return (f"210 {category} {disc_id} CD database entry follows\r\n" + ENTRY.format(id=disc_id) + ".\r\n").encode()


def refusing(connection, stopping):
    connection.sendall(b"432 No connections allowed: permission denied\r\n")


def silent_after_post(connection, stopping):
    """Reads an HTTP request with its body whole, then says nothing."""
    head = b""
    while b"\r\n\r\n" not in head:
        byte = connection.recv(1)
        if not byte:
            return
        head += byte
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    body = b""
    while len(body) < length:
        piece = connection.recv(length - len(body))
        if not piece:
            return
        body += piece
    stopping.wait(30)


@dataclasses.dataclass
class Case:
    name: str
    steps: list                  # after --json --toc TOC
    outcome: str                 # of the last step
    status: int                  # vantrel's exit status
    reason: str = ""             # a part of the last step's reason; {db} the database as the host names it
    layout: str = "unix"
    toc: str = LANTERN
    keys: dict = dataclasses.field(default_factory=dict)
    setup: object = None         # setup(runner, db): changes the database copy before the run
    server: object = None        # a play function for a LineServer; its port is {port} in keys
    file: str = ""               # the file the step names as written, below the database
    json: dict = dataclasses.field(default_factory=dict)  # members of the last step that must be so
    then: object = None          # the next local lookup: {"title": ..., "category": ...}, or "miss"
    during: object = None        # during(runner, db, stop): runs beside the vantrel run, in a thread
    wine: bool = True            # the row runs under Wine too


def rename_entry(runner, db):
    """The disc's entry filed under another of its disc IDs."""
    path = db / "rock" / "00to1f"
    data = path.read_bytes()
    path.write_bytes(data.replace(b"#FILENAME=0d012c02", b"#FILENAME=0e012c02")
                     .replace(b"DISCID=0d012c02", b"DISCID=0e012c02,0d012c02"))


def drop_markers(runner, db):
    """A range file of the disc's entry alone, without a "#FILENAME=" line."""
    path = db / "rock" / "00to1f"
    data = path.read_bytes()
    entry = data[data.index(b"#FILENAME=0d012c02"):]
    entry = entry[entry.index(b"\n") + 1:]
    if b"#FILENAME=" in entry:
        entry = entry[:entry.index(b"#FILENAME=")]
    path.write_bytes(entry)


def read_only_file(runner, db):
    path = db / "rock" / ("00to1f" if (db / "rock" / "00to1f").exists() else "0d012c02")
    path.chmod(0o444)


def file_for_category(runner, db):
    (db / "folk").write_text("not a directory\n")


def path_is_a_file(runner, db):
    runner.profile_keys["Path"] = runner.native(db / "rock" / ("00to1f" if runner.layout == "windows" else "0d012c02"))


def appender(runner, db, stop):
    """Another program adding another disc's entry to the range file while
    the save runs, again and again."""
    path = db / "rock" / "00to1f"
    n = 0
    while not stop.is_set():
        with open(path, "ab") as f:
            f.write(b"#FILENAME=0f0000%02x\r\n# xmcd\r\nDISCID=0f0000%02x\r\nDTITLE=Other / Program\r\n" % (n, n))
        n = (n + 1) % 256
        time.sleep(0.002)


REMOTE = {"Options": 0, "RemoteServer": "127.0.0.1", "RemotePort": "{port}", "RemoteTimeout": 1,
          "EmailAddress": "tester@example.org"}
UNCHANGED = {"title": "Harbour Lights", "category": "rock"}
STORE = "blues, classical, country, data, folk, jazz, misc, newage, reggae, rock, soundtrack"


def cases():
    rows = []
    for layout, ext in (("unix", "rock/0d012c02"), ("windows", "rock/00to1f")):
        for spelling in ("Rock", "ROCK"):
            rows.append(Case(f"{layout}: CATEGORY={spelling} is the table's rock", layout=layout,
                             steps=["lookup", "set", f"CATEGORY={spelling}", "set", "TITLE=Edited", "save"],
                             outcome="saved", status=0, file=ext, then={"title": "Edited", "category": "rock"}))
    rows += [
        Case("unix: Classical moves the entry to classical/", steps=["lookup", "set", "CATEGORY=Classical", "save"],
             outcome="saved", status=0, file="classical/0d012c02", json={"removed": "rock/0d012c02"},
             then={"title": "Harbour Lights", "category": "classical"}),
        Case("windows: Classical moves the entry to classica/", layout="windows",
             steps=["lookup", "set", "CATEGORY=Classical", "save"], outcome="saved", status=0,
             file="classica/0dTO0d", json={"removed": "rock/00to1f"},
             then={"title": "Harbour Lights", "category": "classical"}),
        Case("windows: an entry filed under another of its disc IDs", layout="windows", setup=rename_entry,
             steps=["lookup", "set", "TITLE=Edited", "save"], outcome="saved", status=0, file="rock/00to1f",
             then={"title": "Edited", "category": "rock"}),
        Case("windows: a range file without \"#FILENAME=\" lines", layout="windows", setup=drop_markers,
             steps=["lookup", "set", "TITLE=Edited", "save"], outcome="saved", status=0, file="rock/00to1f",
             then={"title": "Edited", "category": "rock"}),
        Case("windows: another program adds to the range file during the save", layout="windows", during=appender,
             steps=["lookup", "set", "TITLE=Edited", "save"], outcome="saved", status=0, file="rock/00to1f",
             then={"title": "Edited", "category": "rock"}),
    ]
    for layout in ("unix", "windows"):
        rows += [
            Case(f"{layout}: a category outside the eleven", layout=layout,
                 steps=["lookup", "set", "CATEGORY=pop", "set", "TITLE=Edited", "save"], outcome="not saved",
                 status=1, reason=f'the category "pop" is not one of the eleven a lookup reads: set CATEGORY to {STORE}',
                 then=UNCHANGED),
            Case(f"{layout}: the unknown disc saved without a category", layout=layout, toc=UNKNOWN,
                 steps=["lookup", "set", "ARTIST=New", "set", "TITLE=Disc", "save"], outcome="not saved", status=1,
                 reason=f"the entry has no category: set CATEGORY to {STORE}", then="miss"),
            Case(f"{layout}: the unknown disc looked up, named and saved exits 0", layout=layout, toc=UNKNOWN,
                 steps=["lookup", "set", "CATEGORY=folk", "set", "ARTIST=New", "set", "TITLE=Disc", "save"],
                 outcome="saved", status=0, file="folk/1e064404" if layout == "unix" else "folk/1eTO1e",
                 then={"title": "Disc", "category": "folk"}),
            Case(f"{layout}: a read-only file", layout=layout, setup=read_only_file,
                 steps=["lookup", "set", "TITLE=Edited", "save"], outcome="not saved", status=1,
                 reason="is read-only", then=UNCHANGED),
            Case(f"{layout}: a file where the category's directory should be", layout=layout, toc=UNKNOWN,
                 setup=file_for_category, steps=["lookup", "set", "CATEGORY=folk", "set", "TITLE=Disc", "save"],
                 outcome="not saved", status=1, reason="folk is a file, not a directory", then="miss"),
            Case(f"{layout}: Path names a file", layout=layout, setup=path_is_a_file,
                 steps=["lookup", "set", "CATEGORY=rock", "set", "TITLE=Disc", "save"], outcome="not saved",
                 status=1, reason="(Path) is a file, not a directory: set Path", then=None),
        ]
    rows += [
        Case("get: a server that accepts and never answers", steps=["get"], keys=REMOTE, server=silent,
             outcome="failed", status=1, reason="the server did not answer within 1 second (RemoteTimeout)",
             then=UNCHANGED),
        Case("get: a server that drips", steps=["get"], keys=REMOTE, server=drip, outcome="failed", status=1,
             reason="the server did not answer within 1 second (RemoteTimeout)", then=UNCHANGED),
        Case("get: a server that closes in the middle of the entry", steps=["get"], keys=REMOTE,
             server=cddbp([b"200 rock 0d012c02 Half / An Entry\r\n", close_mid_entry]), outcome="failed", status=1,
             reason="the server closed the connection before its answer was complete", then=UNCHANGED),
        Case("get: a server past the exchange's deadline", steps=["get"], keys=REMOTE, server=cddbp([endless_list]),
             outcome="failed", status=1,
             reason="the server did not answer within 4 seconds, the most one exchange may take", then=UNCHANGED),
        Case("get: a server that turns clients away", steps=["get"], keys=REMOTE, server=refusing,
             outcome="failed", status=1, reason='"432 No connections allowed: permission denied"',
             json={"server": {"code": "432", "text": "No connections allowed: permission denied"}}, then=UNCHANGED),
        Case("lookup: a remote hit stored at once (Options 16)", steps=["lookup"],
             keys=dict(REMOTE, Options=2 | 4 | 16),
             server=cddbp([b"200 jazz 0d012c02 Served Artist / Served Title\r\n",
                           read_answer("0d012c02", "jazz")]),
             outcome="found", status=0, reason="stored in {db}", file="jazz/0d012c02",
             json={"source": "remote", "stored": "saved"}, then={"title": "Served Title", "category": "jazz"}),
        Case("lookup: a remote hit that could not be stored", steps=["lookup"], keys=dict(REMOTE, Options=2 | 16),
             server=cddbp([b"200 jazz 0d012c02 Served Artist / Served Title\r\n",
                           read_answer("0d012c02", "jazz")]),
             outcome="found", status=1, reason="not stored: storing changes is off: add 4 to Options",
             json={"stored": "not saved"}, then=UNCHANGED),
        Case("get: candidate 1 of 150 inexact matches taken unattended", steps=["get"], toc=UNKNOWN, keys=REMOTE,
             server=cddbp([many_candidates(150), read_answer("1e064400", "misc")]), outcome="found", status=0,
             reason="an inexact match: entry 1 of 150 taken (misc 1e064400)",
             json={"inexact": True, "offered": 150, "chosen": 1}, then="miss"),
        Case("submit: a POST taken whole and never answered", steps=["lookup", "submit"],
             keys={"Options": 1, "SubmitMethod": "http", "SubmitURL": "http://127.0.0.1:{port}/~cddb/submit.cgi",
                   "EmailAddress": "tester@example.org", "RemoteTimeout": 1},
             server=silent_after_post, outcome="sent, no answer", status=1,
             reason="the entry may have reached the service", then=UNCHANGED),
    ]
    return rows


class TableRunner:
    """The rows, run by a test case that supplies copy_database(layout),
    native(path) (a path as the host names it), write_keys(keys) and
    run_json(args, status) -> the steps' JSON objects. Each row's database
    is a fresh copy of the example database of its layout."""

    layout = "unix"
    profile_keys = {}

    def check_case(self, case):
        self.layout = case.layout
        db = self.copy_database(case.layout)
        self.profile_keys = {"Path": self.native(db), "Type": 2 if case.layout == "unix" else 1, "Options": 5,
                             "LOGFILE": 1}
        self.profile_keys.update(case.keys)
        if case.setup:
            case.setup(self, db)
        server = LineServer(case.server) if case.server else None
        stop = threading.Event()
        beside = threading.Thread(target=case.during, args=(self, db, stop)) if case.during else None
        try:
            keys = {k: str(v).replace("{port}", str(server.port)) if server else v for k, v in self.profile_keys.items()}
            self.write_keys(keys)
            if beside:
                beside.start()
            steps = self.run_json(["--yes", "--toc", case.toc, *case.steps], case.status)
        finally:
            stop.set()
            if beside:
                beside.join()
            if server:
                server.stop()
        last = steps[-1]
        self.assertEqual(last["outcome"], case.outcome, last)
        if case.reason:
            self.assertIn(case.reason.replace("{db}", self.native(db)), last.get("reason", ""))
        if case.file:
            self.assertEqual(last.get("file"), self.native(db / case.file), last)
        for key, value in case.json.items():
            if key == "removed":
                value = self.native(db / value)
            self.assertEqual(last.get(key), value, last)
        if case.json.get("inexact"):
            self.assertEqual(len(last["candidates"]), 100)  # the first hundred are kept and shown
            self.assertEqual(last["candidates"][0],
                             {"category": "misc", "discid": "1e064400", "title": "Candidate / Number 1"})
        if case.then is None:
            return
        # The next lookup, of the local database alone, shows what was said.
        self.profile_keys.update({"Options": 1, "Path": self.native(db)})
        self.write_keys(self.profile_keys)
        again = self.run_json(["--toc", case.toc, "lookup"], 3 if case.then == "miss" else 0)[0]
        if case.then == "miss":
            self.assertEqual(again["outcome"], "not found", again)
        else:
            self.assertEqual((again["outcome"], again["title"], again["category"]),
                             ("found", case.then["title"], case.then["category"]), again)
