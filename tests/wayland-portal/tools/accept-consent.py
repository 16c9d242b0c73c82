#!/usr/bin/env python3
"""Accepts the desktop portal's remote-desktop consent dialog through AT-SPI, as a user would:
ticks "Allow remote interaction" (Share stays insensitive until then), then presses Share.

    accept-consent.py [--timeout SECONDS] [--refuse | --await shown|gone]

--refuse presses Cancel instead. Exits 0 once the button was pressed, 1 when no dialog came.
--await presses nothing: exits 0 once a dialog is up (shown) or none is (gone), 1 when that
did not come within the timeout."""
import argparse
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Atspi 2.46 marks the action-name call deprecated without a replacement under its old name.
warnings.filterwarnings("ignore", category=DeprecationWarning)


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def role(node):
    try:
        return node.get_role()
    except Exception:
        return None


def name(node):
    try:
        return node.get_name() or ""
    except Exception:
        return ""


def sensitive(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.SENSITIVE)
    except Exception:
        return False


def find_dialog():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        # The dialog is the portal backend's own window (xdg-desktop-portal-gnome, -kde).
        # Walking every application would walk a browser's whole page on each try.
        if app is None or "portal" not in name(app):
            continue
        for node in walk(app):
            if role(node) == Atspi.Role.CHECK_BOX and "remote interaction" in name(node).lower():
                return app, node
    return None, None


def button(app, label):
    for node in walk(app):
        # GTK names a button by its mnemonic and its text: "_Share Share".
        if role(node) == Atspi.Role.PUSH_BUTTON and label in name(node).replace("_", "").lower().split():
            return node
    return None


def act(node, wanted=("toggle", "click", "press", "activate")):
    count = node.get_n_actions()
    for i in range(count):
        if Atspi.Action.get_action_name(node, i) in wanted:
            return node.do_action(i)
    return node.do_action(0) if count else False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--await", dest="awaited", choices=("shown", "gone"))
    args = parser.parse_args()
    deadline = time.monotonic() + args.timeout
    while time.monotonic() < deadline:
        app, box = find_dialog()
        if args.awaited:
            if (box is not None) == (args.awaited == "shown"):
                return 0
            time.sleep(0.2)
            continue
        if box is None:
            time.sleep(0.2)
            continue
        if args.refuse:
            cancel = button(app, "cancel")
            if cancel is not None and act(cancel):
                return 0
            time.sleep(0.2)
            continue
        if not box.get_state_set().contains(Atspi.StateType.CHECKED):
            act(box)
        share = button(app, "share")
        if share is not None and sensitive(share) and act(share):
            return 0
        time.sleep(0.2)
    if args.awaited:
        print(f"accept-consent: the dialog was not {args.awaited} in time", file=sys.stderr)
        return 1
    print("accept-consent: no consent dialog came", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
