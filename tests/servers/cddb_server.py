#!/usr/bin/python3
"""A small CDDB server for the tests: CDDBP at protocol level 1 over TCP, and
the same answers as a CGI over HTTP.

It serves a database in the Unix layout (one directory per category, one file
per disc ID) and answers a query with an exact match (200), a list of inexact
matches (211: the entries of inexact.txt for the disc ID, or the disc ID found
in more than one category) or no match (202). Lines end in CR LF, as public
servers send them, or in LF alone when asked. Every line or request received
is appended to a log, so a test can check the bytes a client sent.

CDDBP:  cddb_server.py --port 0 [options]      prints "PORT n" once listening, "CLOSED" after each connection
CGI:    run by a web server; options come from the environment:
        CDDB_DB, CDDB_INEXACT, CDDB_LF=1, CDDB_LOG, CDDB_RENAME
Options (and their variables):
  --db DIR            CDDB_DB       the database (default: cddb-fixture beside this file)
  --inexact FILE      CDDB_INEXACT  inexact answers (default: inexact.txt beside this file)
  --lf                CDDB_LF=1     end lines in LF alone
  --log FILE          CDDB_LOG      where to log what is received (default: none)
  --rename REAL=NAME  CDDB_RENAME   announce category REAL as NAME (NAME may be any
                                    text, "../../x" say) and serve REAL's entries
                                    when NAME is read; several are separated by ";"
"""
import argparse
import datetime
import os
import pathlib
import socketserver
import sys
import threading
import urllib.parse

HERE = pathlib.Path(__file__).resolve().parent
CATEGORIES = ["blues", "classical", "country", "data", "folk", "jazz", "misc", "newage", "reggae", "rock",
              "soundtrack"]


class Database:
    def __init__(self, root, inexact, renames):
        self.root = pathlib.Path(root)
        self.renames = dict(renames)  # real -> announced
        self.inexact = {}
        if inexact and pathlib.Path(inexact).exists():
            for line in pathlib.Path(inexact).read_text().splitlines():
                words = line.split()
                if len(words) == 3 and not line.startswith("#"):
                    self.inexact.setdefault(words[0], []).append((words[1], words[2]))

    def announced(self, category):
        return self.renames.get(category, category)

    def real(self, announced):
        for real, name in self.renames.items():
            if name == announced:
                return real
        return announced

    def entry_lines(self, category, disc_id):
        category = self.real(category)
        if category not in CATEGORIES or len(disc_id) != 8 or any(c not in "0123456789abcdef" for c in disc_id):
            return None
        path = self.root / category / disc_id
        if not path.is_file():
            return None
        return path.read_bytes().decode("latin-1").splitlines()

    def title(self, category, disc_id):
        for line in self.entry_lines(category, disc_id) or []:
            if line.startswith("DTITLE="):
                return line[7:]
        return ""

    def query(self, disc_id):
        """The answer lines of "cddb query" for disc_id."""
        found = [c for c in CATEGORIES if (self.root / c / disc_id).is_file()]
        candidates = [(c, disc_id) for c in found] if len(found) > 1 else list(self.inexact.get(disc_id, []))
        if len(found) == 1 and not candidates:
            return [f"200 {self.announced(found[0])} {disc_id} {self.title(found[0], disc_id)}"]
        if candidates:
            lines = ["211 Found inexact matches, list follows (until terminating `.')"]
            lines += [f"{self.announced(c)} {d} {self.title(c, d)}" for c, d in candidates]
            return lines + ["."]
        return [f"202 No match for disc ID {disc_id}."]

    def read(self, category, disc_id):
        lines = self.entry_lines(category, disc_id)
        if lines is None:
            return [f"401 {category} {disc_id} No such CD entry in database."]
        return [f"210 {category} {disc_id} CD database entry follows (until terminating `.')"] + lines + ["."]


def answer(db, words, state):
    """The answer lines to one CDDB command, or None to close."""
    if not words:
        return ["500 Unrecognized command."]
    command = words[0].lower()
    if command == "quit":
        return None
    if command == "proto":
        if len(words) == 1:
            return [f"200 CDDB protocol level: current {state['proto']}, supported 1"]
        return ["201 OK, CDDB protocol level now: 1"] if words[1] == "1" else ["501 Illegal protocol level."]
    if command != "cddb" or len(words) < 2:
        return ["500 Unrecognized command."]
    sub = words[1].lower()
    if sub == "hello":
        if len(words) != 6:
            return ["431 Handshake not successful, closing connection."]
        state["hello"] = True
        return [f"200 Hello and welcome {words[2]}@{words[3]} running {words[4]} {words[5]}."]
    if not state.get("hello"):
        return ["409 No handshake."]
    if sub == "query" and len(words) >= 5:
        return db.query(words[2])
    if sub == "read" and len(words) == 4:
        return db.read(words[2], words[3])
    return ["500 Command syntax error."]


class Log:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def write(self, data):
        if self.path:
            with self.lock, open(self.path, "ab") as f:
                f.write(data)


def serve_dialogue(args, greeting, goodbye, answer, encode, ends=lambda lines: False):
    """A CDDBP server on args.host and args.port: greeting (its "{stamp}" the
    time), then answer(words, state) for every line the client sends, as
    encode(lines, state) makes it, until the client quits (answer gives None,
    and goodbye is sent) or ends(lines) says the answer closes the
    connection. Each line received goes to the log args.log; "CLOSED" goes to
    standard output once a connection has ended, its lines all logged."""
    log = Log(args.log)
    told = threading.Lock()

    class Handler(socketserver.StreamRequestHandler):
        def send(self, lines, state):
            self.wfile.write(encode(lines, state))
            self.wfile.flush()

        def handle(self):
            state = {"proto": 1}
            stamp = datetime.datetime.now().strftime("%a %b %d %H:%M:%S %Y")
            self.send([greeting.format(stamp=stamp)], state)
            while True:
                raw = self.rfile.readline(65536)
                if not raw:
                    return
                log.write(raw)
                lines = answer(raw.decode("latin-1").split(), state)
                if lines is None:
                    self.send([goodbye], state)
                    return
                self.send(lines, state)
                if ends(lines):
                    return

        def finish(self):
            try:
                super().finish()
            except OSError:
                pass  # the client has gone: nothing is left to send it
            finally:
                with told:
                    print("CLOSED", flush=True)

    class Server(socketserver.ThreadingTCPServer):
        allow_reuse_address = True
        daemon_threads = True

    with Server((args.host, args.port), Handler) as server:
        print(f"PORT {server.server_address[1]}", flush=True)
        server.serve_forever()


def serve_cddbp(args, db):
    eol = b"\n" if args.lf else b"\r\n"
    serve_dialogue(args, "201 cddb.test CDDBP server v1.5PL0 ready at {stamp}",
                   "230 cddb.test Closing connection.  Goodbye.", lambda words, state: answer(db, words, state),
                   lambda lines, state: b"".join(line.encode("latin-1") + eol for line in lines))


def serve_cgi(db, lf, log_path):
    """One HTTP request, answered as the CDDB CGI does: plain text, the CDDB
    answer as the body."""
    query = os.environ.get("QUERY_STRING", "")
    Log(log_path).write(f"{os.environ.get('REQUEST_METHOD', '')} {query}\n".encode("latin-1"))
    fields = urllib.parse.parse_qs(query, keep_blank_values=True)
    words = fields.get("cmd", [""])[0].split()
    hello = fields.get("hello", [""])[0].split()
    state = {"proto": 1, "hello": len(hello) == 4}
    lines = answer(db, words, state) if state["hello"] else ["500 Missing hello."]
    eol = "\n" if lf else "\r\n"
    body = "".join(line + eol for line in (lines or ["230 Goodbye."]))
    out = sys.stdout.buffer
    out.write(b"Content-Type: text/plain; charset=ISO-8859-1\r\n\r\n")
    out.write(body.encode("latin-1"))
    out.flush()


def parse_renames(text):
    renames = []
    for item in filter(None, (text or "").split(";")):
        real, _, name = item.partition("=")
        renames.append((real, name))
    return renames


def main():
    if "GATEWAY_INTERFACE" in os.environ:
        env = os.environ
        db = Database(env.get("CDDB_DB", HERE / "cddb-fixture"), env.get("CDDB_INEXACT", HERE / "inexact.txt"),
                      parse_renames(env.get("CDDB_RENAME")))
        serve_cgi(db, env.get("CDDB_LF") == "1", env.get("CDDB_LOG"))
        return
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--db", default=str(HERE / "cddb-fixture"))
    parser.add_argument("--inexact", default=str(HERE / "inexact.txt"))
    parser.add_argument("--lf", action="store_true")
    parser.add_argument("--log")
    parser.add_argument("--rename", default="")
    args = parser.parse_args()
    if args.host not in ("127.0.0.1", "localhost", "::1"):
        parser.error("the test server listens on loopback only")
    db = Database(args.db, args.inexact, parse_renames(args.rename))
    try:
        serve_cddbp(args, db)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
