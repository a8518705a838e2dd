#!/usr/bin/env python3
"""A small HTTP server for the tests, on 127.0.0.1 and a free port.

Serves the files of --root; every request line is appended to --log.
Special paths: /status/<code> answers that code, /redirect answers 302,
/slow/<name> sends part of a large body and then stalls, /broken sends
part of its body and closes. A request for an absolute URL (as a client
sends it to a proxy) is answered 200 "proxied".
The port is printed on the first line of standard output.
"""
import argparse
import os
import sys
import time
from urllib.parse import unquote_to_bytes
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self):
        with open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(self.requestline + "\n")

    def answer(self, code, body, extra=()):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.record()
        path = self.path
        if path.startswith("http://"):
            return self.answer(200, b"proxied")
        if path.startswith("/status/"):
            code = int(path[len("/status/"):].split("?")[0])
            return self.answer(code, b"status body")
        if path == "/redirect":
            return self.answer(302, b"moved", [("Location", "/target")])
        if path.startswith("/slow/"):
            self.send_response(200)
            self.send_header("Content-Length", str(64 * 1024 * 1024))
            self.end_headers()
            self.wfile.write(b"x" * 8192)
            self.wfile.flush()
            time.sleep(60)
            return
        if path == "/broken":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
            return
        name = os.path.normpath(os.fsdecode(unquote_to_bytes(path.split("?")[0])).lstrip("/"))
        full = os.path.join(self.server.root, name)
        if name.startswith("..") or not os.path.isfile(full):
            return self.answer(404, b"not found")
        size = os.path.getsize(full)
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(full, "rb") as f:
            while True:
                chunk = f.read(256 * 1024)
                if not chunk:
                    break
                self.wfile.write(chunk)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = args.root
    server.log_path = args.log
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
