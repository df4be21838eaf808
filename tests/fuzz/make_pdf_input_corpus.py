#!/usr/bin/env python3
"""Writes the seed corpus of the input-file fuzz target: small PDF files
like those of the PDF writer's input-file tests (one table, an incremental
update, contents as arrays and as ASCII85 and Flate streams, inherited
media boxes and resources, free entries)."""

import base64
import os
import sys
import zlib


def build(bodies, trailer_extra=b"", free=()):
    out = b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, body in enumerate(bodies):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f\r\n" % (len(bodies) + 1)
    for n, o in enumerate(offsets, 1):
        out += b"0000000000 00001 f\r\n" if n in free else b"%010d 00000 n\r\n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R" % (len(bodies) + 1) + trailer_extra
    out += b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return out


def stream(dictionary, data):
    return b"<< " + dictionary + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def a85(data):
    return base64.a85encode(data) + b"~>"


def main(folder):
    os.makedirs(folder, exist_ok=True)
    box = b"0 0 1 rg 50 642 100 100 re f"
    hello = b"BT /F1 24 Tf 72 500 Td (Hello) Tj ET"
    seeds = {}
    seeds["simple.pdf"] = build([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        stream(b"", box),
    ])
    seeds["contents.pdf"] = build([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] /Resources 8 0 R >>",
        b"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents [6 0 R 7 0 R] >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream(b"", box),
        stream(b"/Filter [/ASCII85Decode /FlateDecode]", a85(zlib.compress(hello))),
        b"<< /Font << /F1 5 0 R >> >>",
        b"[10 0 R 11 0 R]",
        stream(b"/Filter /FlateDecode", zlib.compress(b"q Q\n" * 200 + box)),
        # Its length is object 12.
        b"<< /Length 12 0 R >>\nstream\n" + hello + b"\nendstream",
        b"%d" % len(hello),
    ])
    base = build([
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
        stream(b"", box),
        b"<< /Producer (old) >>",
    ], free=(5,))
    prev = int(base[base.rindex(b"startxref") + 10:].split()[0])
    update_at = len(base)
    data = b"1 0 0 rg 50 642 100 100 re f"
    update = b"4 0 obj\n<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream\nendobj\n"
    xref = update_at + len(update)
    update += b"xref\n0 1\n0000000000 65535 f\r\n4 1\n%010d 00000 n\r\n" % update_at
    update += b"trailer\n<< /Size 6 /Root 1 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (prev, xref)
    seeds["update.pdf"] = base + update
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "pdf_input_file"))
