#!/usr/bin/env python3
"""Writes a small DNG from a binary PPM: the picture as a 16-bit RGGB colour-filter mosaic,
with the tags raw readers need, a camera name and an orientation.
Usage: make_dng.py IN.ppm OUT.dng [ORIENTATION]"""
import struct
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    parts, pos = [], 0
    while len(parts) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        parts.append(data[pos:end])
        pos = end
    assert parts[0] == b"P6" and parts[3] == b"255"
    w, h = int(parts[1]), int(parts[2])
    return w, h, data[pos + 1:pos + 1 + w * h * 3]


def main():
    w, h, rgb = read_ppm(sys.argv[1])
    orientation = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    sw = w
    w, h = w & ~1, h & ~1
    mosaic = bytearray()
    for y in range(h):
        for x in range(w):
            c = (0 if x % 2 == 0 else 1) if y % 2 == 0 else (1 if x % 2 == 0 else 2)  # R G / G B
            v = rgb[(y * sw + x) * 3 + c]
            mosaic += struct.pack("<H", v * 257)
    make, model, unique = b"Lumivex\0", b"Fixture One\0", b"Lumivex Fixture One\0"
    entries = []  # (tag, type, count, value bytes)

    def add(tag, typ, values):
        fmt = {1: "B", 2: "s", 3: "H", 4: "I", 5: "II", 10: "ii"}[typ]
        if typ == 2:
            raw, count = values, len(values)
        elif typ in (5, 10):
            raw = b"".join(struct.pack("<" + fmt, *v) for v in values)
            count = len(values)
        else:
            raw = b"".join(struct.pack("<" + fmt, v) for v in values)
            count = len(values)
        entries.append((tag, typ, count, raw))

    header = 8
    n_tags = 22
    ifd_size = 2 + n_tags * 12 + 4
    extra_at = header + ifd_size
    add(254, 4, [0])
    add(256, 4, [w])
    add(257, 4, [h])
    add(258, 3, [16])
    add(259, 3, [1])
    add(262, 3, [32803])
    add(271, 2, make)
    add(272, 2, model)
    add(273, 4, [0])  # strip offset, fixed below
    add(274, 3, [orientation])
    add(277, 3, [1])
    add(278, 4, [h])
    add(279, 4, [len(mosaic)])
    add(284, 3, [1])
    add(33421, 3, [2, 2])
    add(33422, 1, [0, 1, 1, 2])
    add(50706, 1, [1, 4, 0, 0])
    add(50708, 2, unique)
    add(50717, 4, [65535])
    add(50721, 10, [(10000, 10000), (0, 10000), (0, 10000), (0, 10000), (10000, 10000), (0, 10000), (0, 10000), (0, 10000), (10000, 10000)])
    add(50728, 5, [(1, 1), (1, 1), (1, 1)])
    add(50778, 3, [21])
    assert len(entries) == n_tags
    entries.sort()
    extra = bytearray()
    fixed = []
    for tag, typ, count, raw in entries:
        if len(raw) <= 4:
            fixed.append((tag, typ, count, raw.ljust(4, b"\0")))
        else:
            off = extra_at + len(extra)
            extra += raw + (b"\0" if len(raw) % 2 else b"")
            fixed.append((tag, typ, count, struct.pack("<I", off)))
    strip_at = extra_at + len(extra)
    out = bytearray(b"II*\0" + struct.pack("<I", header))
    out += struct.pack("<H", n_tags)
    for tag, typ, count, val in fixed:
        if tag == 273:
            val = struct.pack("<I", strip_at)
        out += struct.pack("<HHI", tag, typ, count) + val
    out += struct.pack("<I", 0)
    out += extra + mosaic
    open(sys.argv[2], "wb").write(out)


main()
