#!/usr/bin/env python3
"""Writes the desktop icons of the installed program, packaging/icons/
rpk2kvd-SIZE.png, from the 32 x 32 picture that scripts/make-icon.py draws:
each pixel becomes a square of whole pixels, so the larger sizes stay as sharp
as the original. Run from the repository root."""

import struct
import zlib

SIZES = (32, 64, 128, 256)

# The drawing part of make-icon.py: everything before it writes its output.
source = open('scripts/make-icon.py', encoding='utf-8').read()
drawing = {}
exec(source[:source.index('\n# An ICO file')], drawing)
px, palette = drawing['px'], drawing['palette']


def rgba(key):
    colour = palette[key]
    if colour == 'None':
        return (0, 0, 0, 0)
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5)) + (255,)


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))


def png(size):
    scale = size // len(px)
    raw = bytearray()
    for row in px:
        line = b'\0' + b''.join(bytes(rgba(k)) * scale for k in row)
        raw += line * scale
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
            chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


for size in SIZES:
    with open('packaging/icons/rpk2kvd-%d.png' % size, 'wb') as f:
        f.write(png(size))
    print('wrote packaging/icons/rpk2kvd-%d.png' % size)
