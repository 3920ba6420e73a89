#!/usr/bin/env python3
"""Serves the built page's folder on 127.0.0.1 as a static server would, with the page's own
Content-Security-Policy (the one in index.html's meta element, so the two never differ) also as
a header, where it can add what a meta element cannot say: that no other page may frame this one
(frame-ancestors 'none'). X-Content-Type-Options: nosniff makes the browser take every file as
the type it is served as.

  serve_page.py FOLDER [PORT]     PORT 0 (the default) lets the system pick one; the address is
                                  printed on the first line
"""

import functools
import html.parser
import http.server
import pathlib
import sys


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


class PageHandler(http.server.SimpleHTTPRequestHandler):
    # Types the system's table may lack or name otherwise; with nosniff they must be right.
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".html": "text/html; charset=utf-8",
        ".js": "text/javascript; charset=utf-8",
        ".css": "text/css; charset=utf-8",
        ".wasm": "application/wasm",
    }

    def __init__(self, *args, policy: str, **kwargs):
        self.policy = policy
        super().__init__(*args, **kwargs)

    def end_headers(self):
        self.send_header("Content-Security-Policy", self.policy)
        self.send_header("X-Content-Type-Options", "nosniff")
        super().end_headers()


def main(argv: list[str]) -> int:
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 64
    folder = pathlib.Path(argv[1])
    port = int(argv[2]) if len(argv) == 3 else 0
    handler = functools.partial(PageHandler, directory=str(folder), policy=page_policy(folder))
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        print(f"tiledemo: the page is at http://127.0.0.1:{server.server_address[1]}/ "
              "(Ctrl+C stops the server)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
