#!/usr/bin/env python3
"""Writes the two tray images as Windows icon files: six PNG-compressed 32-bit images
(32, 16, 24, 48, 64, 256 pixels, in that order) of a rounded tile with a pad; the
alternate image has the pad lit."""
import struct
import sys
import zlib

SIZES = [32, 16, 24, 48, 64, 256]


def png(size, lit):
    rows = bytearray()
    r = size // 8
    for y in range(size):
        rows.append(0)
        for x in range(size):
            dx = max(r - x, 0, x - (size - 1 - r))
            dy = max(r - y, 0, y - (size - 1 - r))
            inside = dx * dx + dy * dy <= r * r
            pad = size * 5 // 16 <= x < size * 11 // 16 and size * 5 // 16 <= y < size * 11 // 16
            if not inside:
                rows += bytes((0, 0, 0, 0))
            elif pad:
                rows += bytes((0xF0, 0x8A, 0x1E, 0xFF) if lit else (0x70, 0x70, 0x78, 0xFF))
            else:
                rows += bytes((0x1A, 0x1A, 0x20, 0xFF))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def ico(lit):
    images = [png(s, lit) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(SIZES, images):
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    with open(f"{folder}/tray-standard.ico", "wb") as f:
        f.write(ico(False))
    with open(f"{folder}/tray-alternate.ico", "wb") as f:
        f.write(ico(True))
