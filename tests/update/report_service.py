#!/usr/bin/env python3
"""A local stand-in for the report and update service, for the tests.

    report_service.py --dir <state-dir> [--decoder <tools/report-decode>]

Listens on 127.0.0.1 at a free port and writes the port to <state-dir>/port. It accepts the report
POSTs (/api/client.asmx/SendLog and /api/client.asmx/GetXML), decodes their "CR" value with the
report decoder, records them and answers the daily report with the scripted reply. Files under
<state-dir>/files are served at /files/<name>; "?nolength=1" leaves out Content-Length and
"?status=N" answers with that status instead.

Control, for the test programs:
  /control/reply?hex=<hex of the XML>   the reply to the next daily reports
  /control/log                          one line per recorded report: path, then TAB-separated
                                        NAME=VALUE pairs (the form fields, then the decoded pairs)
  /control/clear                        forgets the recorded reports
"""

import argparse
import http.server
import os
import socketserver
import sys
import threading
import types
import urllib.parse

DEFAULT_REPLY = b'<?xml version="1.0"?><ClientResult Status="OK"></ClientResult>'


def load_decoder(path):
    module = types.ModuleType("report_decode")
    with open(path, encoding="utf-8") as source:
        exec(compile(source.read(), path, "exec"), module.__dict__)
    return module


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")


class State:
    def __init__(self, directory, decoder):
        self.directory = directory
        self.decoder = decoder
        self.lock = threading.Lock()
        self.reply = DEFAULT_REPLY
        self.log = []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    state = None

    def log_message(self, fmt, *args):
        pass

    def answer(self, status, body, content_type="text/xml", length=True):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def record(self, path, body):
        fields = urllib.parse.parse_qsl(body, keep_blank_values=True)
        items = []
        for name, value in fields:
            if name == "CR":
                try:
                    pairs = self.state.decoder.decode(value)
                except Exception as error:  # a damaged report is recorded as such
                    pairs = [("DECODE_ERROR", str(error))]
                items.extend("%s=%s" % (escape(n), escape(v)) for n, v in pairs)
            else:
                items.append("FORM_%s=%s" % (escape(name), escape(value)))
        with self.state.lock:
            self.state.log.append("\t".join([path] + items))

    def handle_request(self, body):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        path = url.path
        if path.startswith("/control/"):
            query.update(urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True))
        if path.startswith("/api/client.asmx/"):
            self.record(path, body.decode("latin-1"))
            with self.state.lock:
                reply = self.state.reply if path.endswith("/SendLog") else DEFAULT_REPLY
            return self.answer(200, reply)
        if path == "/control/reply":
            with self.state.lock:
                self.state.reply = bytes.fromhex(query.get("hex", ""))
            return self.answer(200, b"ok", "text/plain")
        if path == "/control/log":
            with self.state.lock:
                text = "".join(line + "\r\n" for line in self.state.log)
            return self.answer(200, text.encode("latin-1", "replace"), "text/plain")
        if path == "/control/clear":
            with self.state.lock:
                self.state.log = []
            return self.answer(200, b"ok", "text/plain")
        if path.startswith("/files/"):
            name = os.path.basename(urllib.parse.unquote(path[len("/files/"):]))
            file = os.path.join(self.state.directory, "files", name)
            if "status" in query:
                return self.answer(int(query["status"]), b"no", "text/plain")
            if not name or not os.path.isfile(file):
                return self.answer(404, b"missing", "text/plain")
            with open(file, "rb") as source:
                data = source.read()
            return self.answer(200, data, "application/octet-stream", length=query.get("nolength") != "1")
        return self.answer(404, b"unknown", "text/plain")

    def do_GET(self):
        self.handle_request(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.handle_request(self.rfile.read(length) if length else b"")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--decoder", default=os.path.join(os.path.dirname(__file__), "..", "..", "tools",
                                                          "report-decode"))
    args = parser.parse_args()
    Handler.state = State(args.dir, load_decoder(args.decoder))
    server = Server(("127.0.0.1", 0), Handler)
    port_file = os.path.join(args.dir, "port")
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
