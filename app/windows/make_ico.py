#!/usr/bin/env python3
"""Packs PNG pictures into one Windows icon file (.ico).

Usage: make_ico.py OUT.ico IN.png...  Each PNG is stored as it is, which
every Windows since Vista reads; the sizes come from the PNG headers.
"""
import struct
import sys


def png_size(data: bytes) -> tuple[int, int]:
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise ValueError("not a PNG file")
    return struct.unpack(">II", data[16:24])


def main() -> int:
    out, pngs = sys.argv[1], sys.argv[2:]
    if not pngs:
        print("usage: make_ico.py OUT.ico IN.png...", file=sys.stderr)
        return 2
    images = [open(p, "rb").read() for p in pngs]
    header = struct.pack("<HHH", 0, 1, len(images))
    directory = b""
    offset = 6 + 16 * len(images)
    for data in images:
        width, height = png_size(data)
        if width > 256 or height > 256:
            raise ValueError("icons are at most 256 pixels wide")
        # 256 is written as 0.
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32,
                                 len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + directory + b"".join(images))
    return 0


if __name__ == "__main__":
    sys.exit(main())
