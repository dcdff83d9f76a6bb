#!/usr/bin/python3
"""A test CDDB server that behaves like the public CDDB service of today:

- CDDBP (the tests pick a port; the service listens on 8880) with the
  "proto" command: a connection starts at level 1 and "proto 6" raises it.
  Entries are stored in UTF-8 and sent in UTF-8 at level 6; below that in
  Latin-1, every character Latin-1 lacks sent as "?", and below level 5
  without their DYEAR and DGENRE lines. From level 4 on, a disc found in
  several categories is answered with 210 and a list of exact matches;
  below that with 211.
- "500 Unknown developer email ..." for a hello whose user@host it does not
  know (--users).
- HTTP as CGIs behind a web server: cddb.cgi (cmd, hello, proto) and
  submit.cgi, which takes a submission by POST with the headers Category,
  Discid, User-Email, Submit-Mode (test or submit) and Charset (ISO-8859-1
  or UTF-8), and the entry as the body, checks them all and answers as the
  service does. Behind name-based virtual hosting: a request whose Host is
  not the service's name (--name) gets "400 Bad Request".

Every line or request received is appended to a log; every submission is
written to a directory as JSON (its headers, its body as Latin-1 text, so
that its bytes come back with .encode("latin-1"), and the answer).

CDDBP:  cddb_service.py --port 0 [options]      prints "PORT n" once listening, "CLOSED" after each connection
CGI:    run by a web server as cddb.cgi or submit.cgi; options come from the
        environment:
  --db DIR            CDDB_DB           the database (default: service-fixture beside this file)
  --users A,B         CDDB_USERS        the developer e-mail addresses it knows
                                        (default: me@example.org,tester@example.org)
                      CDDB_HOST         the service's host name, for the Host check (default:
                                        none, any Host is taken)
  --log FILE          CDDB_LOG          where to log what is received
                      CDDB_SUBMISSIONS  where to write the submissions (CGI)
"""
import argparse
import json
import os
import pathlib
import sys
import urllib.parse

from cddb_server import Log, serve_dialogue

HERE = pathlib.Path(__file__).resolve().parent
CATEGORIES = ["blues", "classical", "country", "data", "folk", "jazz", "misc", "newage", "reggae", "rock",
              "soundtrack"]
DEFAULT_USERS = "me@example.org,tester@example.org"
HIGHEST_LEVEL = 6


def is_disc_id(text):
    return len(text) == 8 and all(c in "0123456789abcdef" for c in text)


class Database:
    def __init__(self, root):
        self.root = pathlib.Path(root)

    def entry_lines(self, category, disc_id, level):
        if category not in CATEGORIES or not is_disc_id(disc_id):
            return None
        path = self.root / category / disc_id
        if not path.is_file():
            return None
        lines = path.read_text(encoding="utf-8").splitlines()
        if level < 5:
            lines = [l for l in lines if not l.startswith(("DYEAR=", "DGENRE="))]
        return lines

    def title(self, category, disc_id):
        for line in self.entry_lines(category, disc_id, HIGHEST_LEVEL) or []:
            if line.startswith("DTITLE="):
                return line[7:]
        return ""

    def query(self, disc_id, level):
        found = [c for c in CATEGORIES if is_disc_id(disc_id) and (self.root / c / disc_id).is_file()]
        if not found:
            return [f"202 No match for disc ID {disc_id}."]
        if len(found) == 1:
            return [f"200 {found[0]} {disc_id} {self.title(found[0], disc_id)}"]
        head = ("210 Found exact matches, list follows (until terminating `.')" if level >= 4 else
                "211 Found inexact matches, list follows (until terminating `.')")
        return [head] + [f"{c} {disc_id} {self.title(c, disc_id)}" for c in found] + ["."]

    def read(self, category, disc_id, level):
        lines = self.entry_lines(category, disc_id, level)
        if lines is None:
            return [f"401 {category} {disc_id} No such CD entry in database."]
        return [f"210 {category} {disc_id} CD database entry follows (until terminating `.')"] + lines + ["."]


def encode(lines, level, eol):
    """The answer's bytes: UTF-8 at level 6, Latin-1 with "?" below."""
    charset = "utf-8" if level >= 6 else "latin-1"
    return b"".join(line.encode(charset, errors="replace") + eol for line in lines)


class Service:
    def __init__(self, db, users):
        self.db = db
        self.users = {u.strip().lower() for u in users.replace(",", " ").split() if u.strip()}

    def hello(self, words):
        """The refusal of a hello (user host client version), or None."""
        if len(words) != 4:
            return "431 Handshake not successful, closing connection."
        address = f"{words[0]}@{words[1]}"
        if address.lower() not in self.users:
            return f"500 Unknown developer email for {address}: register it with the service first."
        return None

    def proto(self, words, state):
        if not words:
            return [f"200 CDDB protocol level: current {state['proto']}, supported {HIGHEST_LEVEL}"]
        if not words[0].isdigit() or not 1 <= int(words[0]) <= HIGHEST_LEVEL:
            return ["501 Illegal protocol level."]
        if int(words[0]) == state["proto"]:
            return [f"502 Protocol level already {state['proto']}."]
        state["proto"] = int(words[0])
        return [f"201 OK, CDDB protocol level now: {state['proto']}"]

    def answer(self, words, state):
        """The answer lines to one command, or None to close."""
        if not words:
            return ["500 Unrecognized command."]
        command = words[0].lower()
        if command == "quit":
            return None
        if command == "proto":
            return self.proto(words[1:], state)
        if command != "cddb" or len(words) < 2:
            return ["500 Unrecognized command."]
        sub = words[1].lower()
        if sub == "hello":
            refusal = self.hello(words[2:])
            if refusal:
                return [refusal]
            state["hello"] = True
            return [f"200 Hello and welcome {words[2]}@{words[3]} running {words[4]} {words[5]}."]
        if not state.get("hello"):
            return ["409 No handshake."]
        if sub == "query" and len(words) >= 5:
            return self.db.query(words[2], state["proto"])
        if sub == "read" and len(words) == 4:
            return self.db.read(words[2].lower(), words[3].lower(), state["proto"])
        return ["500 Command syntax error."]


def serve_cddbp(args, service):
    # A 431 refusal of the hello ends the connection, as the service does.
    serve_dialogue(args, "201 cddb.service.test CDDBP server v1.5.2 ready at {stamp}",
                   "230 cddb.service.test Closing connection.  Goodbye.", service.answer,
                   lambda lines, state: encode(lines, state["proto"], b"\r\n"),
                   ends=lambda lines: lines[0].startswith("431"))


def respond(body, status=None, charset="UTF-8"):
    out = sys.stdout.buffer
    if status:
        out.write(f"Status: {status}\r\n".encode())
    out.write(f"Content-Type: text/plain; charset={charset}\r\n\r\n".encode())
    out.write(body)
    out.flush()


def host_refused():
    """The name-based virtual hosting in front of the service: a request for
    another name, or for none (HTTP/1.0 without Host), is a bad request."""
    name = os.environ.get("CDDB_HOST")
    if not name:
        return False
    return os.environ.get("HTTP_HOST", "").split(":", 1)[0].lower() != name.lower()


def serve_query_cgi(service, log):
    query = os.environ.get("QUERY_STRING", "")
    log.write(f"{os.environ.get('REQUEST_METHOD', '')} {query} Host={os.environ.get('HTTP_HOST', '')}\n"
              .encode("latin-1", errors="replace"))
    if host_refused():
        respond(b"<h1>400 Bad Request</h1>\n", "400 Bad Request", "ISO-8859-1")
        return
    fields = urllib.parse.parse_qs(query, keep_blank_values=True)
    words = fields.get("cmd", [""])[0].split()
    hello = fields.get("hello", [""])[0].split()
    proto = fields.get("proto", ["1"])[0]
    state = {"proto": 1}
    if not proto.isdigit() or not 1 <= int(proto) <= HIGHEST_LEVEL:
        lines = ["501 Illegal protocol level."]
    else:
        state["proto"] = int(proto)
        refusal = service.hello(hello)
        if refusal:
            lines = [refusal]
        else:
            state["hello"] = True
            lines = service.answer(words, state) or ["230 Goodbye."]
    level = state["proto"]
    respond(encode(lines, level, b"\r\n"), charset="UTF-8" if level >= 6 else "ISO-8859-1")


def check_submission(environ, body):
    """The service's answer line to a submission."""
    if environ.get("REQUEST_METHOD") != "POST":
        return "500 Submissions are taken by POST only."
    fields = {key: environ.get("HTTP_" + key.upper().replace("-", "_"))
              for key in ("Category", "Discid", "User-Email", "Submit-Mode", "Charset")}
    missing = [key for key, value in fields.items() if value is None]
    if missing:
        return f"500 Missing required header information: {', '.join(missing)}."
    if fields["Category"] not in CATEGORIES:
        return "501 Invalid header information: Category."
    if not is_disc_id(fields["Discid"]):
        return "501 Invalid header information: Discid."
    address = fields["User-Email"]
    if address.count("@") != 1 or address.startswith("@") or address.endswith("@") or " " in address:
        return "501 Invalid header information: User-Email."
    if fields["Submit-Mode"] not in ("test", "submit"):
        return "501 Invalid header information: Submit-Mode."
    charset = fields["Charset"].upper()
    if charset not in ("ISO-8859-1", "UTF-8"):
        return f"501 Invalid charset: {fields['Charset']}."
    try:
        text = body.decode("utf-8" if charset == "UTF-8" else "latin-1")
    except UnicodeDecodeError:
        return "500 Invalid DB submission: the entry is not valid UTF-8."
    problem = entry_problem(text.split("\n"), fields["Discid"])
    if problem:
        return f"500 Invalid DB submission: {problem}."
    if fields["Submit-Mode"] == "test":
        return "200 OK, submission has been checked (test mode); nothing was added."
    return "200 OK, submission has been sent."


def disc_id(offsets, seconds):
    checksum = sum(sum(int(d) for d in str(o // 75)) for o in offsets)
    return "%08x" % ((checksum % 255) << 24 | (seconds - offsets[0] // 75) << 8 | len(offsets))


def entry_problem(lines, wanted):
    """What makes the lines no entry of the disc wanted, or None."""
    lines = [line[:-1] if line.endswith("\r") else line for line in lines]
    if lines and lines[-1] == "":
        lines.pop()
    if not lines or not lines[0].startswith("# xmcd"):
        return "the entry does not begin with \"# xmcd\""
    offsets, seconds, in_offsets, comments = [], None, False, {}
    fields = {}
    for line in lines:
        if line.startswith("#"):
            text = line[1:].strip()
            if text == "Track frame offsets:":
                in_offsets = True
                continue
            if in_offsets and text.isdigit():
                offsets.append(int(text))
                continue
            in_offsets = False
            if text.startswith("Disc length:") and text.split()[2:3] and text.split()[2].isdigit():
                seconds = int(text.split()[2])
            key, _, value = text.partition(":")
            comments[key] = value.strip()
            continue
        key, equals, value = line.partition("=")
        if not equals:
            return f"the line \"{line[:40]}\" is not a field"
        fields[key] = fields.get(key, "") + value
    if not offsets or seconds is None:
        return "the track frame offsets or the disc length are missing"
    if "Revision" not in comments or not comments["Revision"].isdigit():
        return "the revision is missing"
    if not comments.get("Submitted via"):
        return "\"# Submitted via:\" is missing"
    if disc_id(offsets, seconds) != wanted:
        return f"the offsets and the disc length give disc ID {disc_id(offsets, seconds)}, not {wanted}"
    if wanted not in fields.get("DISCID", "").split(","):
        return f"DISCID does not list {wanted}"
    if not fields.get("DTITLE"):
        return "DTITLE is missing"
    for track in range(len(offsets)):
        if f"TTITLE{track}" not in fields:
            return f"TTITLE{track} is missing"
    return None


def serve_submit_cgi(log):
    environ = os.environ
    length = environ.get("CONTENT_LENGTH", "")
    body = sys.stdin.buffer.read(int(length)) if length.isdigit() else b""
    headers = {key[5:].replace("_", "-").title(): value for key, value in environ.items()
               if key.startswith("HTTP_")}
    if length:
        headers["Content-Length"] = length
    log.write(f"{environ.get('REQUEST_METHOD', '')} {environ.get('SCRIPT_NAME', '')} {json.dumps(headers)}\n"
              .encode("latin-1", errors="replace"))
    if host_refused():
        respond(b"<h1>400 Bad Request</h1>\n", "400 Bad Request", "ISO-8859-1")
        return
    answer = check_submission(environ, body)
    directory = environ.get("CDDB_SUBMISSIONS")
    if directory:
        path = pathlib.Path(directory)
        path.mkdir(parents=True, exist_ok=True)
        number = len(list(path.glob("post-*.json"))) + 1
        (path / f"post-{number}.json").write_text(json.dumps(
            {"headers": headers, "body": body.decode("latin-1"), "answer": answer}))
    respond((answer + "\r\n").encode("latin-1", errors="replace"), charset="ISO-8859-1")


def main():
    env = os.environ
    if "GATEWAY_INTERFACE" in env:
        service = Service(Database(env.get("CDDB_DB", HERE / "service-fixture")), env.get("CDDB_USERS", DEFAULT_USERS))
        log = Log(env.get("CDDB_LOG"))
        if env.get("SCRIPT_NAME", "").endswith("submit.cgi"):
            serve_submit_cgi(log)
        else:
            serve_query_cgi(service, log)
        return
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--db", default=str(HERE / "service-fixture"))
    parser.add_argument("--users", default=DEFAULT_USERS)
    parser.add_argument("--log")
    args = parser.parse_args()
    if args.host not in ("127.0.0.1", "localhost", "::1"):
        parser.error("the test server listens on loopback only")
    try:
        serve_cddbp(args, Service(Database(args.db), args.users))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
