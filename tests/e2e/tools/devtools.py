#!/usr/bin/env python3
"""Opens a page in the test Chromium through its remote debugging port:
devtools.py open URL   opens URL in a new tab, brings it forward and closes the other tabs."""
import json
import os
import sys
import urllib.parse
import urllib.request

base = "http://127.0.0.1:%s/json" % os.environ["KARVO_E2E_DEVTOOLS_PORT"]


def call(path, method="GET"):
    request = urllib.request.Request(base + path, method=method)
    with urllib.request.urlopen(request, timeout=10) as reply:
        return reply.read().decode()


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "open":
        sys.exit(__doc__)
    old = [t for t in json.loads(call("/list")) if t.get("type") == "page"]
    new = json.loads(call("/new?" + urllib.parse.quote(sys.argv[2], safe=""), "PUT"))
    call("/activate/" + new["id"])
    for target in old:
        try:
            call("/close/" + target["id"])
        except OSError:
            pass  # gone already: a page may close itself, or the browser closed it with another


if __name__ == "__main__":
    main()
