#!/usr/bin/python3
"""Makes the application icon for macOS (an .icns of PNG images) from our SVG icon.

    /usr/bin/python3 packaging/macos/make-icns.py assets/icons/autofill-karvo.svg packaging/macos/AppIcon.icns

Rasterises with librsvg through GdkPixbuf (Debian: python3-gi, gir1.2-gdkpixbuf-2.0,
librsvg2-common). Run again when the SVG changes and commit the result; the Mac build only
copies the .icns into the bundle.
"""
import struct
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

# icns entry types that hold a PNG, and the pixel size of each.
ENTRIES = [
    ("icp4", 16), ("icp5", 32), ("ic11", 32), ("ic12", 64),
    ("ic07", 128), ("ic13", 256), ("ic08", 256), ("ic14", 512),
    ("ic09", 512), ("ic10", 1024),
]


def render(svg, size):
    pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(svg, size, size)
    ok, png = pixbuf.save_to_bufferv("png", [], [])
    if not ok:
        sys.exit(f"could not encode the {size} px picture")
    return png


def main():
    svg, target = sys.argv[1], sys.argv[2]
    chunks = b""
    for kind, size in ENTRIES:
        png = render(svg, size)
        chunks += kind.encode("ascii") + struct.pack(">I", 8 + len(png)) + png
    with open(target, "wb") as f:
        f.write(b"icns" + struct.pack(">I", 8 + len(chunks)) + chunks)


if __name__ == "__main__":
    main()
