#!/usr/bin/env python3
"""Writes the seed corpus of the metafile player: small enhanced metafiles
with every record the player draws, laid out as the public EMF format has
them, on a 400 x 300 pixel, 96-dpi reference device."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "emf_player")

WIDTH, HEIGHT, DPI = 400, 300, 96


def u32(*values):
    return struct.pack("<%dI" % len(values), *values)


def i32(*values):
    return struct.pack("<%di" % len(values), *values)


def f32(*values):
    return struct.pack("<%df" % len(values), *values)


def rect(left, top, right, bottom):
    return i32(left, top, right, bottom)


BOUNDS = rect(0, 0, WIDTH - 1, HEIGHT - 1)


def record(kind, payload=b""):
    payload += b"\0" * (-len(payload) % 4)
    return u32(kind, 8 + len(payload)) + payload


def metafile(records, handles=8):
    body = b"".join(records) + record(14, u32(0, 16, 20))  # EMR_EOF
    count = len(records) + 2
    um_x = round(WIDTH * 25400 / DPI)
    um_y = round(HEIGHT * 25400 / DPI)
    header = (rect(0, 0, WIDTH - 1, HEIGHT - 1) + rect(0, 0, um_x // 10, um_y // 10) +
              u32(0x464D4520, 0x10000, 108 + len(body), count) + struct.pack("<HH", handles, 0) +
              u32(0, 0, 0) + i32(WIDTH, HEIGHT, round(um_x / 1000), round(um_y / 1000)) + u32(0, 0, 0) +
              i32(um_x, um_y))
    return record(1, header) + body


def points32(points):
    return b"".join(i32(x, y) for x, y in points)


def points16(points):
    return b"".join(struct.pack("<hh", x, y) for x, y in points)


def poly(kind, points, small=False):
    return record(kind, BOUNDS + u32(len(points)) + (points16(points) if small else points32(points)))


def polypoly(kind, groups, small=False):
    flat = [p for g in groups for p in g]
    return record(kind, BOUNDS + u32(len(groups), len(flat)) + u32(*[len(g) for g in groups]) +
                  (points16(flat) if small else points32(flat)))


def pen(handle, style, width, color):
    return record(38, u32(handle, style) + i32(width, 0) + u32(color))


def ext_pen(handle, style, width, brush_style, color):
    return record(95, u32(handle, 0, 0, 0, 0, style) + i32(width) + u32(brush_style, color, 0, 0))


def brush(handle, style, color, hatch=0):
    return record(39, u32(handle, style, color, hatch))


def select(handle):
    return record(37, u32(handle))


def font(handle, height, face, weight=400, italic=0, escapement=0):
    name = face.encode("utf-16-le")[:62]
    name += b"\0" * (64 - len(name))
    return record(82, u32(handle) + i32(height, 0, escapement, escapement, weight) +
                  bytes([italic, 0, 0, 0, 0, 0, 0, 0]) + name)


def text(x, y, string, options=0, clip=(0, 0, 0, 0), dx=None):
    chars = string.encode("utf-16-le")
    chars += b"\0" * (-len(chars) % 4)
    off_string = 76
    off_dx = off_string + len(chars) if dx else 0
    emr_text = (i32(x, y) + u32(len(string), off_string, options) + rect(*clip) + u32(off_dx) + chars +
                (i32(*dx) if dx else b""))
    return record(84, BOUNDS + u32(1) + f32(1.0, 1.0) + emr_text)


def stretch_dib(x, y, cx, cy, width, height, bit_count, colors=(), bits=b"", compression=0, masks=(), rop=0x00CC0020):
    stride = (width * bit_count + 31) // 32 * 4
    bits = bits.ljust(stride * abs(height), b"\x5a")
    bmi = (u32(40) + i32(width, height) + struct.pack("<HH", 1, bit_count) + u32(compression, len(bits)) +
           i32(3780, 3780) + u32(len(colors), 0))
    bmi += u32(*masks) if masks else b"".join(u32(c) for c in colors)
    off_bmi = 80
    off_bits = off_bmi + len(bmi)
    return record(81, BOUNDS + i32(x, y, 0, 0, width, abs(height)) +
                  u32(off_bmi, len(bmi), off_bits, len(bits), 0, rop) + i32(cx, cy) + bmi + bits)


def bitblt(x, y, cx, cy, rop):
    return record(76, BOUNDS + i32(x, y, cx, cy) + u32(rop) + i32(0, 0) + f32(1, 0, 0, 1, 0, 0) +
                  u32(0, 0, 0, 0, 0, 0))


def clip_region(mode, rects):
    data = u32(32, 1, len(rects), 16 * len(rects)) + rect(0, 0, WIDTH, HEIGHT) + b"".join(rect(*r) for r in rects)
    return record(75, u32(len(data)) + i32(mode) + data)


def simple(kind, *values):
    return record(kind, i32(*values))


STOCK = 0x80000000

SEEDS = {
    "shapes.emf": metafile([
        pen(1, 0, 3, 0x0000C0), brush(2, 0, 0x00C000), select(1), select(2),
        simple(43, 10, 10, 120, 80),  # EMR_RECTANGLE
        simple(42, 140, 10, 260, 90),  # EMR_ELLIPSE
        simple(44, 280, 10, 390, 90, 20, 20),  # EMR_ROUNDRECT
        poly(3, [(10, 100), (60, 180), (110, 100)]),
        poly(4, [(130, 100), (180, 180), (230, 100), (280, 180)]),
        poly(2, [(300, 100), (320, 60), (360, 220), (390, 100)]),
        poly(86, [(10, 200), (40, 290), (70, 200)], small=True),
        poly(87, [(80, 200), (120, 290), (160, 200)], small=True),
        simple(27, 170, 200),  # EMR_MOVETOEX
        poly(6, [(200, 250), (230, 200)]),
        poly(5, [(240, 250), (260, 200), (280, 300), (300, 250)]),
        poly(89, [(310, 200), (330, 290)], small=True),
        poly(88, [(340, 200), (350, 290), (370, 200), (390, 290)], small=True),
        simple(54, 390, 10),  # EMR_LINETO
        polypoly(8, [[(20, 20), (60, 20), (40, 60)], [(30, 30), (50, 30), (40, 50)]]),
        polypoly(7, [[(200, 20), (220, 60)], [(240, 20), (260, 60), (280, 20)]]),
        polypoly(91, [[(100, 220), (140, 220), (120, 260)]], small=True),
        polypoly(90, [[(150, 220), (190, 260)]], small=True),
        ext_pen(3, 0x00010100, 5, 0, 0xFF0000), select(3), simple(54, 10, 290),
        ext_pen(4, 0, 1, 1, 0), select(4), simple(54, 200, 290),
        brush(5, 2, 0x800080, 3), select(5), simple(43, 300, 200, 390, 290),
        select(STOCK | 5), select(STOCK | 8), select(STOCK | 0), select(STOCK | 6), select(STOCK | 18),
        record(40, u32(5)),  # EMR_DELETEOBJECT
        simple(19, 2), simple(20, 7), simple(18, 1),  # fill mode, ROP2, background mode
        record(25, u32(0x00FFFF)), record(24, u32(0x0000FF)), simple(13, 3, 3),
        record(15, i32(5, 5) + u32(0x0000FF)),  # EMR_SETPIXELV
    ]),
    "mapping.emf": metafile([
        record(33),  # EMR_SAVEDC
        simple(17, 8),  # MM_ANISOTROPIC
        simple(9, 1000, 1000), simple(11, 200, 150), simple(10, -100, -100), simple(12, 10, 10),
        simple(43, 0, 0, 500, 500),
        record(33),
        simple(17, 2),  # MM_LOMETRIC
        simple(42, 0, 0, 500, -500),
        simple(34, -1),  # EMR_RESTOREDC
        record(35, f32(0.866, 0.5, -0.5, 0.866, 100, 20)),  # EMR_SETWORLDTRANSFORM
        simple(43, 10, 10, 90, 60),
        record(36, f32(1.5, 0, 0, 0.5, 10, 10) + i32(2)),  # EMR_MODIFYWORLDTRANSFORM, MWT_LEFTMULTIPLY
        simple(43, 10, 10, 90, 60),
        record(36, f32(1, 0, 0, 1, 0, 0) + i32(1)),  # MWT_IDENTITY
        simple(34, 1),
        simple(17, 4), simple(42, 100, -100, 600, -600),  # MM_LOENGLISH
        simple(17, 6), simple(42, 100, -100, 1000, -1000),  # MM_TWIPS
    ]),
    "clipping.emf": metafile([
        brush(1, 0, 0x0080FF), select(1),
        record(33),
        simple(30, 20, 20, 200, 150),  # EMR_INTERSECTCLIPRECT
        simple(29, 50, 50, 100, 100),  # EMR_EXCLUDECLIPRECT
        simple(43, 0, 0, 400, 300),
        simple(34, -1),
        record(33),
        record(59), simple(42, 200, 20, 380, 200), record(61), record(60),  # path of an ellipse
        simple(67, 1),  # EMR_SELECTCLIPPATH, RGN_AND
        simple(43, 0, 0, 400, 300),
        simple(34, -1),
        clip_region(5, [(10, 10, 100, 100), (150, 150, 300, 250)]),  # RGN_COPY
        simple(43, 0, 0, 400, 300),
        record(75, u32(0) + i32(5)),  # reset the clip region
        record(59), poly(4, [(10, 290), (200, 200), (390, 290)]), record(61), record(60),
        record(64, BOUNDS),  # EMR_STROKEPATH
        record(59), simple(43, 10, 220, 100, 290), record(60), record(62, BOUNDS),  # EMR_FILLPATH
        record(59), simple(42, 300, 220, 390, 290), record(60), record(63, BOUNDS),  # EMR_STROKEANDFILLPATH
        record(59), simple(43, 0, 0, 10, 10), record(68),  # EMR_ABORTPATH
        record(70, u32(8) + b"comment!"),  # EMR_GDICOMMENT
    ]),
    "text.emf": metafile([
        font(1, -24, "Liberation Sans"), select(1),
        record(22, u32(0)), record(24, u32(0x800000)),
        text(20, 20, "Forms"),
        font(2, -18, "Liberation Serif", weight=700, italic=1, escapement=450), select(2),
        record(22, u32(24)),  # TA_BASELINE
        text(100, 200, "Turned", dx=[12, 12, 12, 12, 12, 12]),
        text(20, 100, "Clipped", options=6, clip=(20, 100, 80, 120)),
        text(200, 100, "Both", options=0x2000, dx=[10, 0, 10, 2, 10, -2, 10, 0]),
        select(STOCK | 13), text(20, 250, "Stock"),
    ], handles=3),
    "bitmaps.emf": metafile([
        stretch_dib(10, 10, 80, 80, 2, 2, 24, bits=bytes([0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 0])),
        stretch_dib(100, 10, 80, 40, 4, -2, 8, colors=(0x000000, 0xFF0000, 0x00FF00, 0x0000FF),
                    bits=bytes([0, 1, 2, 3, 3, 2, 1, 0])),
        stretch_dib(200, 10, 80, 80, 8, 8, 1, colors=(0x000000, 0xFFFFFF), bits=bytes([0xAA, 0, 0, 0, 0x55] + [0] * 3)),
        stretch_dib(300, 10, 60, 60, 4, 4, 4, colors=(0x0000FF, 0x00FF00), bits=bytes([0x01, 0x10, 0, 0] * 4)),
        stretch_dib(10, 150, 80, 80, 2, 2, 16, compression=3, masks=(0xF800, 0x07E0, 0x001F),
                    bits=bytes([0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF])),
        stretch_dib(100, 150, 80, 80, 2, 2, 32, bits=bytes(range(16))),
        stretch_dib(200, 150, 40, 40, 2, 2, 24, rop=0x008800C6),  # SRCAND
        brush(1, 0, 0x00FF00), select(1),
        bitblt(300, 150, 50, 50, 0x00F00021),  # PATCOPY
        bitblt(300, 210, 50, 20, 0x00000042),  # BLACKNESS
        bitblt(300, 240, 50, 20, 0x00FF0062),  # WHITENESS
    ], handles=2),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
