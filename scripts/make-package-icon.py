#!/usr/bin/env python3
"""Writes the installer's icon, packaging/windows/rpk2kvd.ico, for the
Start-menu shortcuts and the entry in the installed programs: images of 16,
24, 32, 48 and 256 pixels of the 32 x 32 picture that scripts/make-icon.py
draws. Each image pixel takes the mean of the picture's area it covers, so
whole multiples stay sharp and the rest are smoothed, never blurred twice.
The 256 image is a PNG, the others 32-bit images with alpha. Run from the
repository root."""

import struct
import zlib

SIZES = (16, 24, 32, 48, 256)

# The drawing part of make-icon.py: everything before it writes its output.
source = open('scripts/make-icon.py', encoding='utf-8').read()
drawing = {}
exec(source[:source.index('\n# An ICO file')], drawing)
px, palette = drawing['px'], drawing['palette']
N = len(px)


def rgba(key):
    colour = palette[key]
    if colour == 'None':
        return (0, 0, 0, 0)
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5)) + (255,)


def overlap(a0, a1, b0, b1):
    return max(0.0, min(a1, b1) - max(a0, b0))


def image(size):
    """Rows of (r, g, b, a), top first: area means with premultiplied alpha."""
    step = N / size
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            acc = [0.0] * 4
            area = 0.0
            for sy in range(int(y * step), min(N, int((y + 1) * step + 0.999))):
                wy = overlap(y * step, (y + 1) * step, sy, sy + 1)
                for sx in range(int(x * step), min(N, int((x + 1) * step + 0.999))):
                    w = wy * overlap(x * step, (x + 1) * step, sx, sx + 1)
                    r, g, b, a = rgba(px[sy][sx])
                    acc[0] += w * r * a
                    acc[1] += w * g * a
                    acc[2] += w * b * a
                    acc[3] += w * a
                    area += w
            alpha = acc[3] / area
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(c / acc[3]) for c in acc[:3]) + (round(alpha),))
        rows.append(row)
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))


def png(rows):
    size = len(rows)
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in rows)
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def dib(rows):
    """A 32-bit image as an icon holds it: BGRA rows and the AND mask, both
    bottom-up, the mask's rows padded to four bytes."""
    size = len(rows)
    colour = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    stride = (size + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = 0
        for p in row:
            bits = bits << 1 | (p[3] == 0)
        bits <<= stride * 8 - size
        mask += bits.to_bytes(stride, 'big')
    header = struct.pack('<IiiHHIIiiII', 40, size, 2 * size, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + bytes(mask)


images = [(size, png(image(size)) if size == 256 else dib(image(size))) for size in SIZES]
ico = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in images:
    ico += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
ico += b''.join(data for _, data in images)
with open('packaging/windows/rpk2kvd.ico', 'wb') as f:
    f.write(ico)
print('wrote packaging/windows/rpk2kvd.ico')
