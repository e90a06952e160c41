#!/usr/bin/env python3
"""Local HTTPS server for the online tests, on 127.0.0.1 only.

Usage: fake_server.py DIR
Makes a self-signed certificate for 127.0.0.1 in DIR with openssl, listens on
a free port and prints "PORT <n> CA <file>" once ready. It ends when its
standard input closes (the test process went away) or after 300 seconds.

Paths:
  /status/N      answers status N with the body "status N"
  /empty         200 with no body
  /chunked       200 in four chunks without Content-Length
  /echo          200 with the request line, headers and body as text
  /silent        reads the request and never answers (closes after 6 s)
  /stall         sends headers and 10 bytes of a 100-byte body, then stalls
  /huge          announces and sends 3 MiB
  /redirect?to=P 302 to P on this server
  /api/A/B/C     DIR/files/api_A_B_C (a release API answer), .status as below
  /files/NAME    DIR/files/NAME (404 without it); DIR/files/NAME.status sets the status
  /dorequest.php the achievements service (below)
Every request is appended to DIR/log as "METHOD PATH BODY".
"""
import json, os, ssl, subprocess, sys, threading, time, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DIR = sys.argv[1]
FILES = os.path.join(DIR, "files")
os.makedirs(FILES, exist_ok=True)
CERT, KEY = os.path.join(DIR, "cert.pem"), os.path.join(DIR, "key.pem")
subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", KEY, "-out", CERT, "-days", "1", "-subj", "/CN=127.0.0.1",
                "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
LOCK = threading.Lock()

USERS = {"player": ("pw", "tok123", "Player One", 250)}
TOKENS = {"tok123": "player"}
STATE = {"hardcore_unlocks": [], "softcore_unlocks": []}

def log(line):
    with LOCK, open(os.path.join(DIR, "log"), "a") as f:
        f.write(line + "\n")

def read_file(name):
    try:
        with open(os.path.join(FILES, name), "rb") as f:
            return f.read()
    except OSError:
        return None

def ra_answer(q):
    r = q.get("r", "")
    fail = read_file("ra-fail-" + r)
    if fail is not None:
        status, _, body = fail.decode().partition(" ")
        return int(status), body.encode()
    if r == "login":
        u, p, t = q.get("u", ""), q.get("p"), q.get("t")
        rec = USERS.get(u)
        if rec and ((p is not None and p == rec[0]) or (p is None and t == rec[1])):
            return 200, json.dumps({"Success": True, "User": u, "Token": rec[1], "Score": rec[3],
                                    "SoftcoreScore": 40, "Messages": 0, "DisplayName": rec[2]}).encode()
        if t == "expired":
            return 401, json.dumps({"Success": False, "Error": "The access token has expired.",
                                    "Code": "expired_token"}).encode()
        return 401, json.dumps({"Success": False, "Error": "Invalid user/password combination.",
                                "Code": "invalid_credentials"}).encode()
    if r == "gameid":
        gid = read_file("game-" + q.get("m", ""))
        return 200, json.dumps({"Success": True, "GameID": int(gid) if gid else 0}).encode()
    if r == "patch":
        ach = [{"ID": 101, "MemAddr": "0xH0010=5", "Title": "First Step", "Description": "d",
                "Points": 10, "Author": "a", "Modified": 1, "Created": 1, "BadgeName": "1", "Flags": 3},
               {"ID": 102, "MemAddr": "0xH0011=7", "Title": "Second Step", "Description": "d",
                "Points": 5, "Author": "a", "Modified": 1, "Created": 1, "BadgeName": "2", "Flags": 3}]
        return 200, json.dumps({"Success": True, "PatchData": {
            "ID": int(q.get("g", "0")), "Title": "Test Game", "ConsoleID": 7, "ImageIcon": "/x.png",
            "RichPresencePatch": "", "Achievements": ach, "Leaderboards": []}}).encode()
    if r == "postactivity":
        return 200, b'{"Success":true}'
    if r == "unlocks":
        ids = STATE["hardcore_unlocks" if q.get("h") == "1" else "softcore_unlocks"]
        return 200, json.dumps({"Success": True, "UserUnlocks": ids, "GameID": int(q.get("g", "0")),
                                "HardcoreMode": q.get("h") == "1"}).encode()
    if r == "awardachievement":
        return 200, json.dumps({"Success": True, "Score": 260, "AchievementID": int(q.get("a", "0")),
                                "AchievementsRemaining": 1}).encode()
    if r == "ping":
        return 200, b'{"Success":true}'
    return 200, json.dumps({"Success": False, "Error": "Unknown request"}).encode()

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a):
        pass

    def send(self, status, body, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self, method):
        n = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(n) if n else b""
        log("%s %s %s" % (method, self.path, body.decode("latin-1")))
        url = urllib.parse.urlsplit(self.path)
        p = url.path
        if p.startswith("/status/"):
            code = int(p[8:])
            return self.send(code, b"status %d" % code)
        if p == "/empty":
            return self.send(200, b"")
        if p == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for part in (b"one,", b"two,", b"three,", b"four"):
                self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.flush()
                time.sleep(0.05)
            self.wfile.write(b"0\r\n\r\n")
            return
        if p == "/echo":
            text = "%s %s\n" % (method, self.path)
            text += "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            text += "\n" + body.decode("latin-1")
            return self.send(200, text.encode())
        if p == "/silent":
            time.sleep(6)
            self.close_connection = True
            return
        if p == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(6)
            self.close_connection = True
            return
        if p == "/huge":
            self.send_response(200)
            self.send_header("Content-Length", str(3 << 20))
            self.end_headers()
            try:
                for _ in range(48):
                    self.wfile.write(b"h" * 65536)
            except OSError:
                pass
            self.close_connection = True
            return
        if p == "/redirect":
            to = urllib.parse.parse_qs(url.query).get("to", ["/"])[0]
            return self.send(302, b"", [("Location", to)])
        if p.startswith("/api/"):
            data = read_file("api" + p[4:].replace("/", "_"))
            st = read_file("api" + p[4:].replace("/", "_") + ".status")
            if data is None:
                return self.send(404, b'{"message":"Not Found"}')
            return self.send(int(st) if st else 200, data)
        if p.startswith("/files/"):
            name = p[7:]
            if "/" in name or name.startswith("."):
                return self.send(404, b"no")
            data = read_file(name)
            st = read_file(name + ".status")
            if data is None:
                return self.send(404, b"not found")
            return self.send(int(st) if st else 200, data)
        if p == "/dorequest.php":
            q = dict(urllib.parse.parse_qsl(body.decode() if method == "POST" else url.query))
            status, data = ra_answer(q)
            return self.send(status, data, [("Content-Type", "application/json")])
        return self.send(404, b"unknown path")

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

class Server(ThreadingHTTPServer):
    daemon_threads = True

srv = Server(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(CERT, KEY)
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)

def watch():
    sys.stdin.read()
    os._exit(0)

threading.Thread(target=watch, daemon=True).start()
threading.Timer(300, lambda: os._exit(0)).start()
print("PORT %d CA %s" % (srv.server_address[1], CERT), flush=True)
srv.serve_forever()
