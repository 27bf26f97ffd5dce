#!/usr/bin/env python3
"""Writes a large PDF for the load benchmark.

Usage: make_large_pdf.py OUTPUT --pages N [--object-streams] [--figures]

Every page has its own content stream (about 3.4 kB of text operators), a page
dictionary and an annotation, so N pages give 3N + 4 objects. With --object-streams
the page and annotation dictionaries go into object streams of 100 members and the
cross-reference data is a stream; otherwise everything is a plain object listed in a
classic table. With --figures every page also paints an image of its own, and every
fourth page a form XObject that all of them share.
"""
import argparse
import zlib


def content(page, figures):
    lines = [f"BT /F1 10 Tf 72 {760 - i * 12} Td (Page {page} line {i}: the quick brown fox jumps) Tj ET"
             for i in range(48)]
    if figures:
        lines.append("q 64 0 0 64 480 700 cm /Im Do Q")
        if page % 4 == 0:
            lines.append("/Fm Do")
    return ("\n".join(lines) + "\n").encode()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--pages", type=int, default=30000)
    parser.add_argument("--object-streams", action="store_true")
    parser.add_argument("--figures", action="store_true")
    args = parser.parse_args()

    pages = args.pages
    # 1 catalog, 2 page tree, 3 font; per page i: content 4+3i, page 5+3i, annotation 6+3i.
    first_content = 4
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}          # number -> offset of a plain object
    compressed = {}       # number -> (object stream number, index)

    def plain(number, body):
        offsets[number] = len(out)
        out.extend(f"{number} 0 obj\n".encode() + body + b"\nendobj\n")

    kids = " ".join(f"{5 + 3 * i} 0 R" for i in range(pages))
    small = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: f"<< /Type /Pages /Count {pages} /Kids [{kids}] >>".encode(),
        3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    }
    # With figures: the shared form, then one image per page, after the per-page objects.
    form = first_content + 3 * pages
    for i in range(pages):
        page, annotation = 5 + 3 * i, 6 + 3 * i
        xobjects = f"/XObject << /Im {form + 1 + i} 0 R /Fm {form} 0 R >> " if args.figures else ""
        small[page] = (f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {first_content + 3 * i} 0 R "
                       f"/Resources << /Font << /F1 3 0 R >> {xobjects}>> /Annots [{annotation} 0 R] >>").encode()
        small[annotation] = (f"<< /Type /Annot /Subtype /Link /Rect [72 72 144 90] /Border [0 0 0] "
                             f"/A << /S /URI /URI (https://example.org/{i}) >> >>").encode()
    for i in range(pages):
        data = content(i, args.figures)
        plain(first_content + 3 * i, f"<< /Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream")

    next_number = form
    if args.figures:
        data = b"BT /F1 8 Tf 72 40 Td (A footer drawn by a shared form) Tj ET 0 0 1 rg 72 30 468 2 re f\n"
        plain(form, f"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                    f"/Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream")
        for i in range(pages):
            pixels = bytes((i + x * 7 + y * 13) % 256 for y in range(16) for x in range(16))
            plain(form + 1 + i, b"<< /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
                                b"/BitsPerComponent 8 /Length 256 >>\nstream\n" + pixels + b"\nendstream")
        next_number = form + 1 + pages
    if args.object_streams:
        members = sorted(small)
        for start in range(0, len(members), 100):
            chunk = members[start:start + 100]
            header, body = [], bytearray()
            for index, number in enumerate(chunk):
                header.append(f"{number} {len(body)}")
                body.extend(small[number] + b"\n")
                compressed[number] = (next_number, index)
            head = (" ".join(header) + "\n").encode()
            data = zlib.compress(bytes(head + body))
            plain(next_number, f"<< /Type /ObjStm /N {len(chunk)} /First {len(head)} /Filter /FlateDecode "
                               f"/Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream")
            next_number += 1
        xref_number = next_number
        offsets[xref_number] = len(out)
        rows = bytearray(b"\x00\x00\x00\x00\x00\xff\xff")
        for number in range(1, xref_number + 1):
            if number in compressed:
                stream, index = compressed[number]
                rows.extend(b"\x02" + stream.to_bytes(4, "big") + index.to_bytes(2, "big"))
            else:
                rows.extend(b"\x01" + offsets[number].to_bytes(4, "big") + b"\x00\x00")
        data = zlib.compress(bytes(rows))
        out.extend(f"{xref_number} 0 obj\n<< /Type /XRef /Size {xref_number + 1} /W [1 4 2] /Root 1 0 R "
                   f"/Filter /FlateDecode /Length {len(data)} >>\nstream\n".encode() + data +
                   f"\nendstream\nendobj\nstartxref\n{offsets[xref_number]}\n%%EOF\n".encode())
    else:
        for number, body in small.items():
            plain(number, body)
        size = max(offsets) + 1
        xref = len(out)
        out.extend(f"xref\n0 {size}\n0000000000 65535 f \n".encode())
        for number in range(1, size):
            out.extend(f"{offsets[number]:010d} 00000 n \n".encode())
        out.extend(f"trailer\n<< /Size {size} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode())

    with open(args.output, "wb") as handle:
        handle.write(out)


if __name__ == "__main__":
    main()
