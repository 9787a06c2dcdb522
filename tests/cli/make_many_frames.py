#!/usr/bin/env python3
# make_many_frames.py DIR N: writes DIR/many.gif, DIR/many.tif and DIR/many.ico, each of N tiny
# frames (1x1 GIF frames, 1x1 TIFF pages, icon entries sharing one 1x1 image), for checking that
# listing frames costs time linear in their number.
import struct, sys

out, n = sys.argv[1], int(sys.argv[2])

gif = bytearray(b'GIF89a' + struct.pack('<HHBBB', 1, 1, 0x80, 0, 0) + b'\0\0\0\xff\xff\xff')
for _ in range(n):
    gif += b',' + struct.pack('<HHHHB', 0, 0, 1, 1, 0) + b'\x02\x02\x44\x01\x00'
gif += b';'
open(out + '/many.gif', 'wb').write(gif)

# Little-endian TIFF: page k's directory, then its one byte of pixels; each names the next.
entries = 8
ifd_size = 2 + 12 * entries + 4
tif = bytearray(b'II*\0' + struct.pack('<I', 8))
for k in range(n):
    at = 8 + k * (ifd_size + 2)
    data = at + ifd_size
    nxt = 0 if k == n - 1 else at + ifd_size + 2
    tags = [(256, 3, 1, 1), (257, 3, 1, 1), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
            (273, 4, 1, data), (278, 3, 1, 1), (279, 4, 1, 1)]
    tif += struct.pack('<H', entries)
    for tag, typ, cnt, val in tags:
        tif += struct.pack('<HHI', tag, typ, cnt) + (struct.pack('<HH', val, 0) if typ == 3 else struct.pack('<I', val))
    tif += struct.pack('<I', nxt) + b'\x80\0'
open(out + '/many.tif', 'wb').write(tif)

# Icon: n directory entries, all naming one 1x1 32-bit image.
img_at = 6 + 16 * n
dib = struct.pack('<IiiHHIIiiII', 40, 1, 2, 1, 32, 0, 8, 0, 0, 0, 0) + b'\x10\x20\x30\xff' + b'\0\0\0\0'
ico = bytearray(struct.pack('<HHH', 0, 1, n))
for _ in range(n):
    ico += struct.pack('<BBBBHHII', 1, 1, 0, 0, 1, 32, len(dib), img_at)
ico += dib
open(out + '/many.ico', 'wb').write(ico)
