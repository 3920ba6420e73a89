#!/usr/bin/env python3
"""host/web/serve_page.py run as scripts/web runs it (port 0, the address read from its first
line), on a folder of the test's own with links out of it, and asked through real sockets."""

import email.utils
import gzip
import http.client
import os
import pathlib
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SERVER = pathlib.Path(__file__).resolve().parents[2] / "host" / "web" / "serve_page.py"
POLICY = "default-src 'self'; img-src 'self' data:"
HEADER_POLICY = POLICY + "; frame-ancestors 'none'"
INDEX = (f'<!DOCTYPE html>\n<html><head><meta http-equiv="Content-Security-Policy" '
         f'content="{POLICY};"><title>tiles</title></head>\n'
         f'<body>{"<p>tiles</p>" * 300}</body></html>\n').encode()
SCRIPT = b"export const tiles = [" + b"0, 1, 2, 3, " * 500 + b"];\n"
SECRET = b"outside the served folder\n"


class Server:
    """serve_page.py on `folder`, started and stopped as scripts/web and Ctrl+C do."""

    def __init__(self, folder, **settings):
        self.log = tempfile.TemporaryFile()
        env = dict(os.environ, **{k: str(v) for k, v in settings.items()})
        self.process = subprocess.Popen([sys.executable, str(SERVER), str(folder), "0"],
                                        stdout=subprocess.PIPE, stderr=self.log, env=env)
        ready, _, _ = select.select([self.process.stdout], [], [], 10)
        line = self.process.stdout.readline().decode() if ready else ""
        match = re.search(r"127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.process.kill()
            raise RuntimeError(f"the server did not say where it serves: {line!r}")
        self.port = int(match.group(1))

    def threads(self) -> int:
        return len(os.listdir(f"/proc/{self.process.pid}/task"))

    def stderr(self) -> str:
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def interrupt(self) -> int:
        """Ctrl+C: the server's exit status."""
        self.process.send_signal(signal.SIGINT)
        try:
            # Generous: on a machine busy with other test runs the interpreter's way out can take
            # seconds; a server that ignores Ctrl+C still fails, only later.
            return self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return -1
        finally:
            self.process.stdout.close()

    def close(self):
        self.log.close()

    def connect(self) -> socket.socket:
        return socket.create_connection(("127.0.0.1", self.port), timeout=10)

    def get(self, path, headers=None, method="GET"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response.status, response.headers, response.read()
        finally:
            connection.close()

    def raw(self, request: bytes):
        """The reply to bytes sent as they are; http.client refuses one without a status line."""
        with self.connect() as sock:
            sock.sendall(request)
            response = http.client.HTTPResponse(sock, method=request.split(b" ")[0].decode())
            response.begin()
            return response.status, response.headers, response.read()


def make_page(page: pathlib.Path, outside: pathlib.Path):
    (page / "index.html").write_bytes(INDEX)
    (page / "page.js").write_bytes(SCRIPT)
    (page / "page.css").write_bytes(b"canvas { image-rendering: pixelated; }\n" * 40)
    (page / "tiledemo.wasm").write_bytes(b"\0asm\1\0\0\0" + bytes(4000))
    (page / "data.bin").write_bytes(bytes(range(256)) * 16)
    (page / "sub").mkdir()
    (page / "sub" / "notes.txt").write_bytes(b"notes\n")
    os.mkfifo(page / "fifo")
    (outside / "secret.txt").write_bytes(SECRET)
    (outside / "folder").mkdir()
    (outside / "folder" / "inner.txt").write_bytes(SECRET)
    (page / "inner_link").symlink_to("index.html")
    (page / "passwd_link").symlink_to(outside / "secret.txt")
    (page / "linked_folder").symlink_to(outside / "folder", target_is_directory=True)
    (page / "sub" / "up_link").symlink_to(f"../../{outside.name}/secret.txt")
    (page / "sub" / "loop").symlink_to("loop")


class PageServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = pathlib.Path(tempfile.mkdtemp(prefix="serve-page-"))
        cls.outside = pathlib.Path(tempfile.mkdtemp(prefix="serve-outside-"))
        make_page(cls.page, cls.outside)
        cls.server = Server(cls.page, TILEDEMO_SERVE_TIMEOUT=1.5)

    @classmethod
    def tearDownClass(cls):
        status = cls.server.interrupt()
        log = cls.server.stderr()
        cls.server.close()
        shutil.rmtree(cls.page)
        shutil.rmtree(cls.outside)
        assert status == 0, f"Ctrl+C ended the server with {status}"
        assert "Traceback" not in log, log

    def assertSecurityHeaders(self, headers):
        self.assertEqual(headers["Content-Security-Policy"], HEADER_POLICY)
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")

    def test_serves_what_lies_inside_the_folder_only(self):
        cases = [
            ("/", 200, INDEX),
            ("/index.html", 200, INDEX),
            ("/index.html?v=2", 200, INDEX),
            ("/inner_link", 200, INDEX),
            ("/sub/../page.js", 200, SCRIPT),
            ("/passwd_link", 404, None),
            ("/linked_folder", 404, None),
            ("/linked_folder/", 404, None),
            ("/linked_folder/inner.txt", 404, None),
            ("/sub/up_link", 404, None),
            (f"/../{self.outside.name}/secret.txt", 404, None),
            (f"/%2e%2e/{self.outside.name}/secret.txt", 404, None),
            ("/sub/loop", 404, None),
            ("/fifo", 404, None),
            ("/missing.js", 404, None),
            ("/%ED%A0%80", 404, None),
            ("/%FF", 404, None),
        ]
        for path, status, body in cases:
            with self.subTest(path=path):
                got_status, headers, got_body = self.server.get(path)
                self.assertEqual(got_status, status)
                self.assertSecurityHeaders(headers)
                if body is not None:
                    self.assertEqual(got_body, body)
                self.assertNotIn(SECRET, got_body)

    def test_folders(self):
        status, headers, _ = self.server.get("/sub?x=1")
        self.assertEqual((status, headers["Location"]), (301, "/sub/?x=1"))
        self.assertSecurityHeaders(headers)
        # A listing names what it may serve, and no link out of the folder.
        status, headers, body = self.server.get("/sub/")
        self.assertEqual(status, 200)
        self.assertSecurityHeaders(headers)
        self.assertIn(b'href="notes.txt"', body)
        self.assertNotIn(b"up_link", body)
        self.assertNotIn(b"loop", body)

    def test_types(self):
        cases = [("/index.html", "text/html; charset=utf-8"),
                 ("/page.js", "text/javascript; charset=utf-8"),
                 ("/page.css", "text/css; charset=utf-8"),
                 ("/tiledemo.wasm", "application/wasm"),
                 ("/data.bin", "application/octet-stream")]
        for path, content_type in cases:
            with self.subTest(path=path):
                status, headers, _ = self.server.get(path)
                self.assertEqual((status, headers["Content-Type"]), (200, content_type))

    def test_bad_requests_get_400_with_the_headers(self):
        cases = [b"BLAH\r\n\r\n",
                 b"GET / HTTP/9.9\r\n\r\n",
                 b"GET / HTTP/2.0\r\n\r\n",
                 b"GET / HTTP/1\r\n\r\n",
                 b"GET / FTP/1.0\r\n\r\n",
                 b"GET /\r\n\r\n",
                 b"GET / HTTP/1.0 more\r\n\r\n",
                 b"GET  / HTTP/1.0\r\n\r\n",
                 b"GET index.html HTTP/1.0\r\n\r\n",
                 b"GET /a\x00b HTTP/1.0\r\n\r\n",
                 b"GET /a\x1b[2Jb HTTP/1.0\r\n\r\n",
                 b"GET /index.html%00.js HTTP/1.0\r\n\r\n",
                 b"HEAD /%00 HTTP/1.1\r\nHost: x\r\n\r\n",
                 b"GET /a\xff HTTP/1.0\r\n\r\n"]
        for request in cases:
            with self.subTest(request=request):
                status, headers, _ = self.server.raw(request)
                self.assertEqual(status, 400)
                self.assertSecurityHeaders(headers)
        self.assertNotIn("\x1b", self.server.stderr())

    def test_other_replies_carry_the_headers(self):
        cases = [(b"POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n", 501),
                 (b"GET /" + b"a" * 70000 + b" HTTP/1.0\r\n\r\n", 414),
                 (b"\r\nGET /index.html HTTP/1.1\r\nHost: x\r\n\r\n", 200)]
        for request, status in cases:
            with self.subTest(status=status):
                got_status, headers, _ = self.server.raw(request)
                self.assertEqual(got_status, status)
                self.assertSecurityHeaders(headers)

    def test_idle_and_slow_clients_are_cut_off(self):
        with self.server.connect() as sock:
            start = time.monotonic()
            self.assertEqual(sock.recv(100), b"")
            self.assertLess(time.monotonic() - start, 6)
        # Bytes that keep coming, too slowly to make a request in time.
        with self.server.connect() as sock:
            sock.sendall(b"GET / HTTP/1.0\r\nX-Slow: ")
            start = time.monotonic()
            closed = False
            while not closed and time.monotonic() - start < 8:
                if select.select([sock], [], [], 0.2)[0]:
                    closed = sock.recv(100) == b""
                else:
                    try:
                        sock.sendall(b"a")
                    except (BrokenPipeError, ConnectionResetError):
                        closed = True
            self.assertTrue(closed, "the server still waits on a request it began 8 s ago")

    def test_gzip_for_those_who_ask(self):
        cases = [("/index.html", "gzip", True, INDEX),
                 ("/index.html", None, False, INDEX),
                 ("/index.html", "gzip;q=0", False, INDEX),
                 ("/index.html", "identity", False, INDEX),
                 ("/index.html", "br, gzip;q=0.5", True, INDEX),
                 ("/index.html", "*", True, INDEX),
                 ("/page.js", "deflate, gzip", True, SCRIPT),
                 ("/page.css", "gzip", True, None),
                 ("/tiledemo.wasm", "gzip", True, None),
                 ("/data.bin", "gzip", False, None)]
        for path, accept, compressed, content in cases:
            with self.subTest(path=path, accept=accept):
                status, headers, body = self.server.get(
                    path, {"Accept-Encoding": accept} if accept else {})
                self.assertEqual(status, 200)
                self.assertEqual(headers["Content-Encoding"], "gzip" if compressed else None)
                self.assertEqual(int(headers["Content-Length"]), len(body))
                self.assertEqual(headers["Vary"],
                                 None if path == "/data.bin" else "Accept-Encoding")
                if compressed:
                    body = gzip.decompress(body)
                self.assertEqual(body, content or (self.page / path[1:]).read_bytes())
        _, got, body = self.server.get("/page.js", {"Accept-Encoding": "gzip"})
        _, head, nothing = self.server.get("/page.js", {"Accept-Encoding": "gzip"}, "HEAD")
        self.assertEqual((nothing, head["Content-Length"], head["Content-Encoding"]),
                         (b"", got["Content-Length"], "gzip"))

    def test_validators_and_304(self):
        changing = self.page / "changing.json"
        changing.write_bytes(b'{"frame": 1}\n')
        _, plain, _ = self.server.get("/changing.json")
        _, packed, _ = self.server.get("/changing.json", {"Accept-Encoding": "gzip"})
        etag, modified = plain["ETag"], plain["Last-Modified"]
        self.assertRegex(etag, r'^"[^"]+"$')
        self.assertNotEqual(etag, packed["ETag"])
        self.assertEqual(email.utils.parsedate_to_datetime(modified).timestamp(),
                         int(changing.stat().st_mtime))
        earlier = email.utils.formatdate(changing.stat().st_mtime - 3600, usegmt=True)
        cases = [({"If-None-Match": etag}, 304),
                 ({"If-None-Match": f'"other", W/{etag}'}, 304),
                 ({"If-None-Match": "*"}, 304),
                 ({"If-None-Match": '"other"'}, 200),
                 ({"If-None-Match": packed["ETag"]}, 200),
                 ({"If-None-Match": packed["ETag"], "Accept-Encoding": "gzip"}, 304),
                 ({"If-None-Match": etag, "Accept-Encoding": "gzip"}, 200),
                 ({"If-Modified-Since": modified}, 304),
                 ({"If-Modified-Since": earlier}, 200),
                 ({"If-Modified-Since": "yesterday"}, 200),
                 ({"If-None-Match": '"other"', "If-Modified-Since": modified}, 200)]
        for headers, status in cases:
            with self.subTest(headers=headers):
                got_status, got, body = self.server.get("/changing.json", headers)
                self.assertEqual(got_status, status)
                self.assertSecurityHeaders(got)
                self.assertIsNotNone(got["ETag"])
                if status == 304:
                    self.assertEqual(body, b"")
        # Another content is another tag.
        changing.write_bytes(b'{"frame": 22}\n')
        os.utime(changing, (time.time() + 10, time.time() + 10))
        status, got, body = self.server.get("/changing.json", {"If-None-Match": etag})
        self.assertEqual((status, body), (200, b'{"frame": 22}\n'))
        self.assertNotEqual(got["ETag"], etag)


@unittest.skipUnless(os.path.isdir("/proc/self/task"), "threads are counted in /proc")
class ConnectionBoundTest(unittest.TestCase):
    CONNECTIONS = 3

    def setUp(self):
        self.page = pathlib.Path(tempfile.mkdtemp(prefix="serve-page-"))
        (self.page / "index.html").write_bytes(INDEX)
        self.server = Server(self.page, TILEDEMO_SERVE_CONNECTIONS=self.CONNECTIONS,
                             TILEDEMO_SERVE_TIMEOUT=30)
        self.addCleanup(shutil.rmtree, self.page)
        self.addCleanup(self.server.close)

    def test_idle_clients_hold_no_more_threads_than_the_bound(self):
        idle = [self.server.connect() for _ in range(30)]
        try:
            time.sleep(0.5)
            # The main thread and one a connection served.
            self.assertLessEqual(self.server.threads(), self.CONNECTIONS + 1)
            with self.server.connect() as waiting:
                waiting.sendall(b"GET /index.html HTTP/1.0\r\n\r\n")
                time.sleep(0.3)
                self.assertLessEqual(self.server.threads(), self.CONNECTIONS + 1)
                for sock in idle:
                    sock.close()
                response = http.client.HTTPResponse(waiting)
                response.begin()
                self.assertEqual((response.status, response.read()), (200, INDEX))
            # Ctrl+C ends it while it waits for a thread to be free.
            idle = [self.server.connect() for _ in range(10)]
            time.sleep(0.3)
        finally:
            status = self.server.interrupt()
            for sock in idle:
                sock.close()
        self.assertEqual(status, 0)
        self.assertNotIn("Traceback", self.server.stderr())


if __name__ == "__main__":
    # The servers take Ctrl+C as scripts/web's does, even when the test itself was started with
    # it ignored (as a shell starts a command in the background).
    signal.signal(signal.SIGINT, signal.default_int_handler)
    unittest.main()
