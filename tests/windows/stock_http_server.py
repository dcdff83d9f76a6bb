#!/usr/bin/python3
"""The CDDB test server's answers behind Python's stock HTTP server
(http.server, HTTP/1.0): each request is answered at once from the test
database and the connection closed, as a small web server or proxy does.
    stock_http_server.py PORT        prints "PORT n" once listening
Every request line received is appended to the file named by CDDB_LOG."""
import http.server
import os
import pathlib
import sys
import urllib.parse

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "servers"))
import cddb_server  # noqa: E402

DB = cddb_server.Database(cddb_server.HERE / "cddb-fixture", cddb_server.HERE / "inexact.txt", [])


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        log = os.environ.get("CDDB_LOG")
        if log:
            with open(log, "ab") as f:
                f.write(self.requestline.encode("latin-1") + b"\n")
        fields = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query, keep_blank_values=True)
        words = fields.get("cmd", [""])[0].split()
        lines = cddb_server.answer(DB, words, {"proto": 1, "hello": True}) or ["230 Goodbye."]
        body = "".join(line + "\r\n" for line in lines).encode("latin-1")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain; charset=ISO-8859-1")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    server = http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()
