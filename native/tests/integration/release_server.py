#!/usr/bin/env python3
"""A loopback HTTPS release service for the updater tests.

Serves files under ROOT. A path under /truncated/ announces the whole file but sends half of it
and hangs up. Prints "PORT <n>" once it listens; ends when its standard input closes.
"""
import http.server
import os
import ssl
import sys
import threading


def main():
    root, cert, key = sys.argv[1:4]

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            truncated = path.startswith("/truncated/")
            if truncated:
                path = path[len("/truncated"):]
            file = os.path.realpath(os.path.join(root, path.lstrip("/")))
            if not file.startswith(os.path.realpath(root) + os.sep) or not os.path.isfile(file):
                self.send_error(404)
                return
            with open(file, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2] if truncated else body)
            if truncated:
                self.wfile.flush()
                self.close_connection = True

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT", server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
