#!/usr/bin/env python3
"""A stand-in release host for the update check's tests: https on 127.0.0.1
with the certificate given, answering each path from a table."""
import http.server
import ssl
import sys

cert, key, port_file = sys.argv[1:4]

ROUTES = {
    "/newer": (200, b'{"url":"x","tag_name": "v1.0.0","name":"One"}'),
    "/minor": (200, b'{"tag_name":"0.10.0"}'),
    "/equal": (200, b'{"tag_name":"0.9.0"}'),
    "/older": (200, b'{"tag_name" :\n "v0.8.12"}'),
    "/suffix": (200, b'{"tag_name":"1.0.0-rc1"}'),
    "/no-colon": (200, b'{"tag_name" "1.0.0"}'),
    "/not-string": (200, b'{"tag_name":100}'),
    "/unterminated": (200, b'{"tag_name":"1.0.0'),
    "/too-long": (200, b'{"tag_name":"1.0.0' + b"0" * 40 + b'"}'),
    "/empty": (200, b""),
    "/big": (200, b'{"tag_name":"9.0.0","pad":"' + b"x" * (1 << 20) + b'"}'),
    "/missing": (404, b'{"message":"Not Found"}'),
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path == "/agent":
            body = ('{"tag_name":"%s"}' % self.headers.get("User-Agent", "")).encode()
            status = 200
        else:
            status, body = ROUTES.get(self.path, (404, b"{}"))
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
