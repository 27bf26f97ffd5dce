#!/usr/bin/env python3
"""Writes a legal PDF whose structure, not its size, is large, for the memory benchmark.

Usage: make_hostile_pdf.py OUTPUT SHAPE [--scale S]

Shapes (at scale 1, each within the default 256 MiB input limit and object count):
  int-array   one array of 125 million small integers (about 250 MB)
  pages       999,990 page objects of about 210 bytes under one page tree node
  dictionary  one dictionary of 16 million keys (about 180 MB)

--scale shrinks every count by that factor, for quick runs.
"""
import argparse


class Writer:
    def __init__(self, handle):
        self.handle = handle
        self.offset = 0
        self.offsets = {}

    def write(self, data):
        self.handle.write(data)
        self.offset += len(data)

    def begin(self, number):
        self.offsets[number] = self.offset
        self.write(f"{number} 0 obj\n".encode())

    def finish(self):
        size = max(self.offsets) + 1
        xref = self.offset
        self.write(f"xref\n0 {size}\n0000000000 65535 f \n".encode())
        rows = bytearray()
        for number in range(1, size):
            rows.extend(f"{self.offsets[number]:010d} 00000 n \n".encode())
        self.write(bytes(rows))
        self.write(f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode())


def in_chunks(items, build, writer, chunk=1 << 16):
    for start in range(0, items, chunk):
        writer.write(build(start, min(items, start + chunk)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("shape", choices=["int-array", "pages", "dictionary"])
    parser.add_argument("--scale", type=int, default=1)
    args = parser.parse_args()

    with open(args.output, "wb") as handle:
        w = Writer(handle)
        w.write(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        if args.shape == "pages":
            pages = 999_990 // args.scale
            w.begin(1)
            w.write(b"<< /Type /Catalog /Pages 2 0 R >>\nendobj\n")
            w.begin(2)
            w.write(f"<< /Type /Pages /Count {pages} /Kids [".encode())
            in_chunks(pages, lambda a, b: "".join(f"{4 + i} 0 R " for i in range(a, b)).encode(), w)
            w.write(b"] >>\nendobj\n")
            w.begin(3)
            w.write(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n")
            for i in range(pages):
                w.begin(4 + i)
                w.write(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [0 0 612 792]"
                        b" /Rotate 0 /Resources << /Font << /F1 3 0 R >> /ProcSet [/PDF /Text] >>"
                        b" /Group << /S /Transparency /CS /DeviceRGB >> >>\nendobj\n")
        else:
            w.begin(1)
            w.write(b"<< /Type /Catalog /Pages 2 0 R /Extra 3 0 R >>\nendobj\n")
            w.begin(2)
            w.write(b"<< /Type /Pages /Count 0 /Kids [] >>\nendobj\n")
            w.begin(3)
            if args.shape == "int-array":
                count = 125_000_000 // args.scale
                w.write(b"[")
                in_chunks(count, lambda a, b: b"1 " * (b - a), w)
                w.write(b"]\nendobj\n")
            else:
                count = 16_000_000 // args.scale
                w.write(b"<<")
                in_chunks(count, lambda a, b: "".join(f"/k{i:x} 1 " for i in range(a, b)).encode(), w)
                w.write(b">>\nendobj\n")
        w.finish()


if __name__ == "__main__":
    main()
