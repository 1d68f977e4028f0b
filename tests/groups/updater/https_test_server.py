#!/usr/bin/python3
"""A local HTTPS server for the updater's tests, with a CONNECT proxy beside it.

    https_test_server.py <work folder>

Makes a throwaway certificate authority and a server certificate for 127.0.0.1 in the work
folder (ca.pem is the file a test's client trusts), serves <work folder>/files, and prints
"READY <https port> <proxy port> <plain http port>" once all listen on 127.0.0.1 (the plain
port serves the same paths without TLS, as a network attacker's server would). It ends when its
standard input closes, so it never outlives the test that started it.

Paths:
  /files/<name>             the file, with Content-Length
  /chunked/<name>           the file, chunked (no Content-Length)
  /status/<code>            that status with its reason phrase and a short body (none for 204)
  /empty                    200 with an empty body
  /redirect/<n>/<path>      n redirects (each with a body of its own), then /<path>
  /slow                     200 with a long Content-Length; a few bytes, then one byte now and then
  /endless                  200, chunked, a body that never ends
  /huge-length              200 announcing a terabyte, then a body that never ends
  /deep/<n>                 200, a JSON array nested n deep
  /bare-status/<code>       that status with no reason phrase (as HTTP/2 answers)
  /to-http/<path>           a redirect to /<path> on the plain http port
  /delayed/<path>           /<path>, answered after a quarter of a second
  /echo                     the request's headers, in the order received, as JSON
  /proxy-log                the targets the proxy was asked to CONNECT to, as JSON
"""
import http.server
import json
import os
import select
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time

work = os.path.abspath(sys.argv[1])
files = os.path.join(work, "files")
os.makedirs(files, exist_ok=True)
proxy_log = []
proxy_lock = threading.Lock()


def make_certificates():
    def openssl(*args):
        subprocess.run(["openssl", *args], cwd=work, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Kestrune test authority",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(work, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def file_path(self, name):
        path = os.path.realpath(os.path.join(files, name))
        if not path.startswith(os.path.realpath(files) + os.sep) or not os.path.isfile(path):
            return None
        return path

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        parts = path.lstrip("/").split("/")
        if parts[0] == "delayed":
            time.sleep(0.25)
            parts = parts[1:]
        head = parts[0]
        if head == "files":
            found = self.file_path("/".join(parts[1:]))
            if found is None:
                return self.send_body(404, b"no such file", "text/plain")
            kind = "application/json" if found.endswith(".json") else "application/octet-stream"
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(os.path.getsize(found)))
            self.end_headers()
            with open(found, "rb") as source:
                while block := source.read(1 << 16):
                    self.wfile.write(block)
        elif head == "chunked":
            found = self.file_path("/".join(parts[1:]))
            if found is None:
                return self.send_body(404, b"no such file", "text/plain")
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            with open(found, "rb") as source:
                while block := source.read(1 << 16):
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(block), block))
            self.wfile.write(b"0\r\n\r\n")
        elif head == "status":
            code = int(parts[1])
            if code == 204 or code == 304:
                self.send_response(code)
                self.end_headers()
            else:
                self.send_body(code, b"status %d" % code, "text/plain")
        elif head == "empty":
            self.send_body(200, b"")
        elif head == "redirect":
            left = int(parts[1])
            rest = "/".join(parts[2:])
            target = "/redirect/%d/%s" % (left - 1, rest) if left > 1 else "/" + rest
            body = b"this redirect's own body"
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif head == "slow":
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            try:
                for _ in range(600):
                    time.sleep(0.2)
                    self.wfile.write(b".")
                    self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True
        elif head == "endless" or head == "huge-length":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            if head == "endless":
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(10 ** 12))
            self.end_headers()
            block = b"[" * (1 << 16)
            try:
                while True:
                    if head == "endless":
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(block), block))
                    else:
                        self.wfile.write(block)
            except OSError:
                pass
            self.close_connection = True
        elif head == "deep":
            depth = int(parts[1])
            self.send_body(200, b"[" * depth + b"]" * depth, "application/json")
        elif head == "bare-status":
            code = int(parts[1])
            body = b"status %d" % code
            self.send_response(code, "")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif head == "to-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/%s" % (plain_port, "/".join(parts[1:])))
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif head == "echo":
            body = json.dumps({"headers": [[k, v] for k, v in self.headers.items()],
                               "path": self.path}).encode()
            self.send_body(200, body, "application/json")
        elif head == "proxy-log":
            with proxy_lock:
                body = json.dumps(proxy_log).encode()
            self.send_body(200, body, "application/json")
        else:
            self.send_body(404, b"unknown path", "text/plain")


class HttpsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(work, "server.pem"), os.path.join(work, "server.key"))
        self.context = context

    def get_request(self):
        connection, address = self.socket.accept()
        # The handshake happens on the handler's thread, so a client that gives up half-way
        # (an untrusted certificate) never holds up the next one.
        return self.context.wrap_socket(connection, server_side=True,
                                        do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass


class ProxyHandler(socketserver.StreamRequestHandler):
    def handle(self):
        request = self.rfile.readline().decode("latin-1").split()
        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
            pass
        if len(request) < 2 or request[0] != "CONNECT":
            self.wfile.write(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        with proxy_lock:
            proxy_log.append(request[1])
        host, port = request[1].rsplit(":", 1)
        try:
            upstream = socket.create_connection((host, int(port)), timeout=30)
        except OSError:
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            return
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
        self.wfile.flush()
        client = self.connection
        upstream.settimeout(None)
        client.settimeout(None)
        pair = {client: upstream, upstream: client}
        try:
            while True:
                ready, _, _ = select.select(list(pair), [], [], 60)
                if not ready:
                    break
                for side in ready:
                    data = side.recv(1 << 16)
                    if not data:
                        return
                    pair[side].sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()


class ProxyServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def end_with_input():
    while sys.stdin.buffer.read(1 << 12):
        pass
    os._exit(0)


class PlainServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


make_certificates()
https = HttpsServer()
proxy = ProxyServer(("127.0.0.1", 0), ProxyHandler)
plain = PlainServer(("127.0.0.1", 0), Handler)
plain_port = plain.server_address[1]
threading.Thread(target=proxy.serve_forever, daemon=True).start()
threading.Thread(target=https.serve_forever, daemon=True).start()
threading.Thread(target=plain.serve_forever, daemon=True).start()
threading.Thread(target=end_with_input, daemon=True).start()
print("READY %d %d %d" % (https.server_address[1], proxy.server_address[1], plain_port), flush=True)
threading.Event().wait()
