#!/usr/bin/env python3
"""Drives the test Chromium through its DevTools pipe (--remote-debugging-pipe), whose two
ends browser-env.sh keeps as the FIFOs "in" and "out" in $KARVO_E2E_DEVTOOLS:
devtools.py ready      succeeds once the browser answers (within 60 s)
devtools.py open URL   opens URL in a new tab, brings it forward and closes the other tabs."""
import json
import os
import select
import sys
import time

folder = os.environ["KARVO_E2E_DEVTOOLS"]


class Pipe:
    """One caller's commands and their replies; messages end with a NUL byte. A reply meant
    for an earlier caller that gave up may still be in the pipe: replies are told by id."""

    def __init__(self):
        self.replies = os.open(os.path.join(folder, "out"), os.O_RDONLY | os.O_NONBLOCK)
        self.commands = os.open(os.path.join(folder, "in"), os.O_WRONLY)
        self.pending = b""
        self.last_id = os.getpid() * 1000

    def call(self, method, timeout=10, **params):
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params}
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            while b"\0" in self.pending:
                raw, self.pending = self.pending.split(b"\0", 1)
                reply = json.loads(raw)
                if reply.get("id") != self.last_id:
                    continue
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(method)
            if select.select([self.replies], [], [], left)[0]:
                self.pending += os.read(self.replies, 1 << 16)


def main():
    pipe = Pipe()
    if sys.argv[1:] == ["ready"]:
        pipe.call("Browser.getVersion", timeout=60)
        return
    if len(sys.argv) != 3 or sys.argv[1] != "open":
        sys.exit(__doc__)
    old = [t for t in pipe.call("Target.getTargets")["targetInfos"] if t.get("type") == "page"]
    new = pipe.call("Target.createTarget", url=sys.argv[2])["targetId"]
    pipe.call("Target.activateTarget", targetId=new)
    for target in old:
        try:
            pipe.call("Target.closeTarget", targetId=target["targetId"])
        except RuntimeError:
            pass  # gone already: a page may close itself, or the browser closed it with another


if __name__ == "__main__":
    main()
