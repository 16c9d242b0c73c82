#!/usr/bin/env python3
"""The fixture site: serves a folder on 127.0.0.1 as python3 -m http.server does, and
prints "port N" once it listens.
site.py FOLDER
A form sent back (a request whose query names a field, rNcM=...) with answer=MS in its
query is answered MS milliseconds late, as a busy school server answers a post-back."""
import functools
import http.server
import re
import sys
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        if "answer" in query and any(re.fullmatch(r"r\d+c\d+", key) for key in query):
            time.sleep(min(int(query["answer"][0]), 10000) / 1000)
        super().do_GET()


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(f"Serving on port {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
