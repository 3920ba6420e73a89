#!/usr/bin/env python3
"""Serves the built page's folder on 127.0.0.1 as a static server would, with the page's own
Content-Security-Policy (the one in index.html's meta element, so the two never differ) also as
a header, where it can add what a meta element cannot say: that no other page may frame this one
(frame-ancestors 'none'). X-Content-Type-Options: nosniff makes the browser take every file as
the type it is served as. Every reply carries both, errors and 304s too.

Only what lies inside the folder once links are followed is served; anything else is 404. A
request line that is not "METHOD /path HTTP/1.x", or a path with a NUL in it, is 400. Text-like
files (HTML, JavaScript, CSS, JSON, SVG, WebAssembly) go gzip-compressed to a client that accepts
gzip; every file has an ETag and a Last-Modified date, and a request that names them as its
copy's is answered 304 Not Modified.

A client has TILEDEMO_SERVE_TIMEOUT seconds (20 unless set) to send its request, and each write
to it must go on within as long; then the server closes the connection. At most
TILEDEMO_SERVE_CONNECTIONS connections (32 unless set) are served at once, each by a thread of
its own; the next ones wait for one of those to end.

  serve_page.py FOLDER [PORT]     PORT 0 (the default) lets the system pick one; the address is
                                  printed on the first line
"""

import collections
import datetime
import email.utils
import functools
import gzip
import html
import html.parser
import http
import http.server
import io
import os
import pathlib
import re
import socket
import stat
import sys
import threading
import time
import urllib.parse

# The request line as the server takes it: a method token, a path, and HTTP/1.x.
_REQUEST_LINE = re.compile(rb"([!#$%&'*+.^_`|~0-9A-Za-z-]+) (/[\x21-\x7e]*) (HTTP/1\.[0-9])\r?\n")
# Types sent compressed to a client that accepts gzip.
_COMPRESSIBLE = {"application/javascript", "application/json", "application/manifest+json",
                 "application/wasm", "application/xml", "image/svg+xml"}
# Larger files go as they are.
_GZIP_MAX_FILE = 64 << 20
# What the compressed copies kept for the next request may take in all.
_GZIP_CACHE_BYTES = 64 << 20
# Control characters as the log writes them, so that no request can write to the terminal.
_LOG_ESCAPES = {c: f"\\x{c:02x}" for c in [*range(0x20), 0x7f]}


class _MetaPolicy(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.policy = None

    def handle_starttag(self, tag, attrs):
        values = dict(attrs)
        if tag == "meta" and (values.get("http-equiv") or "").lower() == "content-security-policy":
            self.policy = values.get("content")


def page_policy(folder: pathlib.Path) -> str:
    parser = _MetaPolicy()
    parser.feed((folder / "index.html").read_text(encoding="utf-8"))
    if not parser.policy:
        sys.exit(f"serve_page: {folder / 'index.html'} has no Content-Security-Policy")
    return parser.policy.strip().rstrip(";") + "; frame-ancestors 'none'"


class _DeadlineReader(io.RawIOBase):
    """The connection's reading side; while `deadline` (a time.monotonic() value) is set, no read
    waits past it, however the client spreads its bytes."""

    def __init__(self, connection, timeout: float):
        super().__init__()
        self.connection = connection
        self.timeout = timeout
        self.deadline = None

    def readable(self):
        return True

    def readinto(self, buffer):
        if self.deadline is not None:
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("the request was not sent in time")
            self.connection.settimeout(min(left, self.timeout))
        return self.connection.recv_into(buffer)


class PageHandler(http.server.SimpleHTTPRequestHandler):
    # Types the system's table may lack or name otherwise; with nosniff they must be right.
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".html": "text/html; charset=utf-8",
        ".js": "text/javascript; charset=utf-8",
        ".css": "text/css; charset=utf-8",
        ".wasm": "application/wasm",
    }
    # Every reply has a status line and headers, whatever the client sent.
    default_request_version = "HTTP/1.0"

    def __init__(self, *args, policy: str, **kwargs):
        self.policy = policy
        super().__init__(*args, **kwargs)

    def setup(self):
        self.timeout = self.server.timeout_seconds
        super().setup()
        self.rfile.close()
        self.reader = _DeadlineReader(self.connection, self.timeout)
        self.rfile = io.BufferedReader(self.reader)

    def handle(self):
        try:
            super().handle()
        except ConnectionError as e:
            self.log_error("connection lost: %s", e)

    def handle_one_request(self):
        self.command = None
        self.request_version = self.default_request_version
        self.close_connection = True
        self.reader.deadline = time.monotonic() + self.timeout
        try:
            line = self.rfile.readline(65537)
            for _ in range(4):  # empty lines before a request are ignored
                if line not in (b"\r\n", b"\n"):
                    break
                line = self.rfile.readline(65537)
            self.raw_requestline = line
            self.requestline = str(line, "iso-8859-1").rstrip("\r\n")
            if not line:
                return
            if len(line) > 65536:
                self.requestline = ""
                self.send_error(http.HTTPStatus.REQUEST_URI_TOO_LONG)
                return
            if not _REQUEST_LINE.fullmatch(line):
                self.send_error(http.HTTPStatus.BAD_REQUEST, "Bad request line")
                return
            if not self.parse_request():
                return
            self.reader.deadline = None
            self.connection.settimeout(self.timeout)
            method = getattr(self, "do_" + self.command, None)
            if method is None:
                self.send_error(http.HTTPStatus.NOT_IMPLEMENTED,
                                "Unsupported method (%r)" % self.command)
                return
            method()
            self.wfile.flush()
        except (TimeoutError, socket.timeout) as e:
            self.log_error("request timed out: %s", e)

    def end_headers(self):
        self.send_header("Content-Security-Policy", self.policy)
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()

    def log_message(self, format, *args):
        message = (format % args).translate(_LOG_ESCAPES)
        sys.stderr.write(f"{self.address_string()} - - [{self.log_date_time_string()}] "
                         f"{message}\n")

    def copyfile(self, source, outputfile):
        # In pieces, so that each write has the timeout to itself.
        while piece := source.read(64 << 10):
            outputfile.write(piece)

    def _inside(self, path: str) -> bool:
        root = self.server.root
        return os.path.commonpath([root, path]) == root

    def _open_inside(self, path: str):
        """The regular file at `path` open, with its status, if it is inside the folder once
        links are followed; else None."""
        real = os.path.realpath(path)
        if not self._inside(real):
            return None
        try:
            # Never waits on a FIFO, never follows a link put in place since.
            fd = os.open(real, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
        except (OSError, ValueError):
            return None
        f = os.fdopen(fd, "rb")
        status = os.fstat(fd)
        if not stat.S_ISREG(status.st_mode):
            f.close()
            return None
        return f, status

    def send_head(self):
        target, _, query = self.path.partition("?")
        target = target.partition("#")[0]
        name = urllib.parse.unquote(target, errors="surrogateescape")
        if "\0" in name:
            self.send_error(http.HTTPStatus.BAD_REQUEST, "NUL in the path")
            return None
        path = os.path.join(self.server.root, *[p for p in name.split("/") if p not in ("", ".")])
        real = os.path.realpath(path)
        if self._inside(real) and os.path.isdir(real):
            if not target.endswith("/"):
                self.send_response(http.HTTPStatus.MOVED_PERMANENTLY)
                self.send_header("Location", "/" + target.lstrip("/") + "/" +
                                 ("?" + query if query else ""))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return None
            opened = self._open_inside(os.path.join(real, "index.html"))
            if opened is None:
                return self.list_directory(real)
            return self._send_file(*opened, "index.html")
        opened = self._open_inside(path)
        if opened is None:
            self.send_error(http.HTTPStatus.NOT_FOUND, "File not found")
            return None
        return self._send_file(*opened, path)

    def _accepts_gzip(self) -> bool:
        weights = {}
        for field in self.headers.get_all("Accept-Encoding") or []:
            for item in field.split(","):
                coding, *params = [p.strip() for p in item.split(";")]
                weight = 1.0
                for param in params:
                    key, _, value = param.partition("=")
                    if key.strip().lower() == "q":
                        try:
                            weight = float(value)
                        except ValueError:
                            weight = 0.0
                weights[coding.lower()] = weight
        weight = weights.get("gzip", weights.get("x-gzip", weights.get("*", 0.0)))
        return weight > 0

    def _not_modified(self, etag: str, status: os.stat_result) -> bool:
        if "If-None-Match" in self.headers:
            tags = [t.strip() for t in ",".join(self.headers.get_all("If-None-Match")).split(",")]
            return "*" in tags or etag in [t.removeprefix("W/") for t in tags]
        since = self.headers.get("If-Modified-Since")
        if since is None:
            return False
        try:
            since_time = email.utils.parsedate_to_datetime(since)
        except (TypeError, ValueError, IndexError, OverflowError):
            return False
        if since_time.tzinfo is None:
            since_time = since_time.replace(tzinfo=datetime.timezone.utc)
        modified = datetime.datetime.fromtimestamp(int(status.st_mtime), datetime.timezone.utc)
        return modified <= since_time

    def _send_file(self, f, status: os.stat_result, name: str):
        content_type = self.guess_type(name)
        base_type = content_type.partition(";")[0].strip().lower()
        compressible = base_type.startswith("text/") or base_type in _COMPRESSIBLE
        compress = compressible and status.st_size <= _GZIP_MAX_FILE and self._accepts_gzip()
        # The compressed copy is another representation, with a tag of its own.
        etag = f'"{status.st_ino:x}-{status.st_mtime_ns:x}-{status.st_size:x}'
        etag += '-gzip"' if compress else '"'
        validators = [("ETag", etag), ("Last-Modified", self.date_time_string(status.st_mtime))]
        if compressible:
            validators.append(("Vary", "Accept-Encoding"))
        if self._not_modified(etag, status):
            f.close()
            self.send_response(http.HTTPStatus.NOT_MODIFIED)
            for header in validators:
                self.send_header(*header)
            self.end_headers()
            return None
        length = status.st_size
        if compress:
            with f:
                body = self.server.compressed((status.st_dev, status.st_ino, status.st_size,
                                               status.st_mtime_ns), f)
            f, length = io.BytesIO(body), len(body)
        self.send_response(http.HTTPStatus.OK)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(length))
        if compress:
            self.send_header("Content-Encoding", "gzip")
        for header in validators:
            self.send_header(*header)
        self.end_headers()
        return f

    def list_directory(self, path):
        """A folder without an index.html: its list, without what lies outside the folder."""
        try:
            names = sorted(os.listdir(path), key=str.lower)
        except OSError:
            self.send_error(http.HTTPStatus.NOT_FOUND, "No permission to list directory")
            return None
        shown = html.escape(urllib.parse.unquote(self.path.partition("?")[0],
                                                 errors="surrogateescape"), quote=False)
        lines = ["<!DOCTYPE HTML>", '<html lang="en">', "<head>", '<meta charset="utf-8">',
                 f"<title>Directory listing for {shown}</title>\n</head>",
                 f"<body>\n<h1>Directory listing for {shown}</h1>", "<hr>\n<ul>"]
        for name in names:
            full = os.path.join(path, name)
            real = os.path.realpath(full)
            if not self._inside(real) or not os.path.exists(real):
                continue
            link = name + "/" if os.path.isdir(real) else name
            label = name + "@" if os.path.islink(full) else link
            lines.append('<li><a href="%s">%s</a></li>' % (
                urllib.parse.quote(link, errors="surrogateescape"),
                html.escape(label, quote=False)))
        lines.append("</ul>\n<hr>\n</body>\n</html>\n")
        body = "\n".join(lines).encode("utf-8", "surrogateescape")
        self.send_response(http.HTTPStatus.OK)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        return io.BytesIO(body)


class PageServer(http.server.ThreadingHTTPServer):
    # Connections beyond those served wait in the system's queue.
    request_queue_size = 64

    def __init__(self, address, handler, *, root: str, timeout: float, connections: int):
        self.root = root
        self.timeout_seconds = timeout
        self.slots = threading.BoundedSemaphore(connections)
        self.gzip_lock = threading.Lock()
        self.gzip_cache = collections.OrderedDict()
        self.gzip_cache_bytes = 0
        super().__init__(address, handler)

    def process_request(self, request, client_address):
        # Waits, without accepting the next connection, until a thread is free.
        self.slots.acquire()
        try:
            super().process_request(request, client_address)
        except BaseException:
            self.slots.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()

    def compressed(self, key, f) -> bytes:
        """The gzip form of the file open as `f`, kept for the next requests of the same file
        (`key` changes with its contents)."""
        with self.gzip_lock:
            body = self.gzip_cache.get(key)
            if body is not None:
                self.gzip_cache.move_to_end(key)
                return body
        body = gzip.compress(f.read(), compresslevel=6, mtime=0)
        with self.gzip_lock:
            if key not in self.gzip_cache and len(body) <= _GZIP_CACHE_BYTES:
                self.gzip_cache[key] = body
                self.gzip_cache_bytes += len(body)
                while self.gzip_cache_bytes > _GZIP_CACHE_BYTES:
                    _, old = self.gzip_cache.popitem(last=False)
                    self.gzip_cache_bytes -= len(old)
        return body


def _setting(name: str, default, kind):
    text = os.environ.get(name, "")
    if not text:
        return default
    try:
        value = kind(text)
        if not 0 < value < 1e6:
            raise ValueError
    except ValueError:
        sys.exit(f"serve_page: {name} is a number above 0 and below 1000000, not {text!r}")
    return value


def main(argv: list[str]) -> int:
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 64
    folder = pathlib.Path(argv[1])
    port = int(argv[2]) if len(argv) == 3 else 0
    timeout = _setting("TILEDEMO_SERVE_TIMEOUT", 20.0, float)
    connections = _setting("TILEDEMO_SERVE_CONNECTIONS", 32, int)
    handler = functools.partial(PageHandler, directory=str(folder), policy=page_policy(folder))
    with PageServer(("127.0.0.1", port), handler, root=os.path.realpath(folder), timeout=timeout,
                    connections=connections) as server:
        print(f"tiledemo: the page is at http://127.0.0.1:{server.server_address[1]}/ "
              "(Ctrl+C stops the server)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
