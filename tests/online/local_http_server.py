#!/usr/bin/env python3
"""HTTP server for the online tests. Binds 127.0.0.1 only, on a free port that it writes to the
file named by its first argument, records every request and answers per scenario.

Control paths (not recorded): /__scenario?name=NAME, /__requests (the record as JSON), /__release
(lets stalled requests answer). It exits by itself when the test process that started it is gone.
"""
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

MAX_STALL_S = 30
HTML_PAGE = b"<html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1></body></html>"

lock = threading.Lock()
recorded = []
scenario = {"name": "200", "answer": (200, b"", "application/json", "")}
released = threading.Event()

STATUS_BODIES = {
    "200": (200, b'{"status":1}'),
    "201": (201, b"{}"),
    "400": (400, b'{"message":"bad request"}'),
    "404": (404, b'{"message":"not found"}'),
    "429": (429, b'{"message":"rate limit exceeded"}'),
    "500": (500, b'{"message":"server error"}'),
    "json42": (200, b"42"),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def send(self, status, body, content_type="application/json", location=""):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def handle_any(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlparse(self.path)

        if url.path.startswith("/__"):
            self.control(url)
            return

        with lock:
            recorded.append({"method": method, "path": self.path,
                             "headers": [[k, v] for k, v in self.headers.items()],
                             "body": body.decode("utf-8", "replace")})
            name = scenario["name"]

        if name == "redirect" and url.path != "/redirected":
            self.send_response(307)
            self.send_header("Location", "/redirected")
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            return
        if name == "redirect":
            name = "json42"
        if name == "close":
            self.close_connection = True
            return
        if name == "stall":
            released.wait(MAX_STALL_S)
            name = "200"
        if name == "html":
            self.send(502, HTML_PAGE, "text/html")
            return
        if name == "answer":
            status, reply, content_type, location = scenario["answer"]
            self.send(status, reply, content_type, location)
            return
        status, reply = STATUS_BODIES.get(name, (500, b"{}"))
        try:
            self.send(status, reply)
        except OSError:
            pass  # the client gave up while we stalled

    def control(self, url):
        if url.path == "/__scenario":
            query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
            name = query.get("name", ["200"])[0]
            answer = (int(query.get("status", ["200"])[0]), query.get("body", [""])[0].encode("utf-8"),
                      query.get("type", ["application/json"])[0], query.get("location", [""])[0])
            with lock:
                scenario["name"] = name
                scenario["answer"] = answer
            released.clear()
            self.send(200, b"{}")
        elif url.path == "/__requests":
            with lock:
                text = json.dumps(recorded)
            self.send(200, text.encode("utf-8"))
        elif url.path == "/__release":
            released.set()
            self.send(200, b"{}")
        else:
            self.send(404, b"{}")


def watch_parent(parent):
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=watch_parent, args=(os.getppid(),), daemon=True).start()

    port_file = sys.argv[1]
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
