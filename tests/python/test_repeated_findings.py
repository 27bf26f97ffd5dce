"""Findings that repeat once per content operation, per visit of a shared action, field or
outline item, or per code of a long ToUnicode range are kept as one record with a count:
each report names the first finding and counts every one."""

from __future__ import annotations

import zlib
from typing import Optional, Tuple

import pytest

import corvane
from tests.fixtures.pdf_builder import PdfBuilder


def document(contents, resources="", catalog="", objects=None):
    builder = PdfBuilder()
    root = builder.reserve()
    pages = builder.reserve()
    names = objects(builder) if objects else {}
    kids = []
    for data in contents:
        stream = builder.add_stream("/Filter /FlateDecode", zlib.compress(data))
        kids.append(builder.add(
            f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 612 792] /Contents {stream} 0 R "
            f"/Resources << {resources.format(**names)} >> >>"))
    refs = " ".join(f"{kid} 0 R" for kid in kids)
    builder.set(pages, f"<< /Type /Pages /Kids [{refs}] /Count {len(kids)} >>")
    builder.set(root, f"<< /Type /Catalog /Pages {pages} 0 R {catalog.format(**names)} >>")
    return builder.build(root=root)


def layers(count, element):
    """`count` indirect arrays whose two direct elements both name the next array."""
    def objects(builder):
        first = builder._next
        for n in range(count):
            builder.set(first + n, "[" + (element.format(next=first + n + 1) + " ") * 2 + "]")
        builder.set(first + count, "[]")
        return {"first": first}
    return objects


def outline(levels, siblings):
    def objects(builder):
        first = builder._next
        for level in range(levels):
            for i in range(siblings):
                number = first + level * siblings + i
                entries = "/Title (x) /A << /S /Launch >>"
                if i + 1 < siblings:
                    entries += f" /Next {number + 1} 0 R"
                elif level + 1 < levels:
                    entries += f" /First {first + (level + 1) * siblings} 0 R"
                builder.set(number, f"<< {entries} >>")
        return {"first": first}
    return objects


def type0_font(to_unicode):
    def objects(builder):
        program = builder.add_stream("", b"1 begincodespacerange <0000> <FFFF> endcodespacerange " + to_unicode)
        font = builder.add(
            f"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode {program} 0 R "
            "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X "
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>")
        return {"font": font}
    return objects


def shown(to_unicode, text):
    return document([b"BT /F1 12 Tf " + text + b" Tj ET"], "/Font << /F1 {font} 0 R >>", objects=type0_font(to_unicode))


HELVETICA = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>"
A_4000 = b"0041" * 2000
A_400 = b"0041" * 200

# name: (document, profile, rule id without its profile prefix, message, object, failed checks)
CASES = {
    "graphics-state nesting": (
        lambda: document([b"BT /F1 12 Tf (a) Tj ET " + b"q " * 29 + b"Q q " * 50] * 2, HELVETICA),
        "1b", "GRAPHICS-STATE-NESTING-001", "page 1 reaches graphics-state nesting depth 29", None, 107),
    "untagged painting": (
        lambda: document([b"0 0 1 1 re f " * 100]),
        "ua1", "CONTENT-TAGGING-001",
        "page 1 contains path painting that is neither /Artifact nor tagged real content", (3, 0), 107),
    "text without language": (
        lambda: document([b"BT /F1 12 Tf (a) Tj (b) Tj ET"], HELVETICA),
        "ua1", "TEXT-LANGUAGE-001", "page 1 text has no local, inherited, or catalog /Lang", (3, 0), 13),
    "reals below the minimum": (
        lambda: document([b"1e-39 1e-40 " * 100]),
        "2b", "REAL-MINIMUM-001",
        "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum", (3, 0), 203),
    "integers out of range": (
        lambda: document([b"2147483648 Tw " * 100]),
        "1b", "INTEGER-RANGE-001", "page 1/Tw contains integer value 2147483648 outside the PDF/A range",
        (3, 0), 102),
    "reals out of range": (
        lambda: document([b"40000.5 Tw " * 100]),
        "1b", "REAL-RANGE-001", "page 1/Tw contains real value 40000.5 outside the PDF/A-1 range", (3, 0), 102),
    "shared actions": (
        lambda: document([b""], catalog="/OpenAction << /S /GoTo /Next {first} 0 R >>",
                         objects=layers(6, "<< /S /Launch /Next {next} 0 R >>")),
        "2b", "ACTION-TYPE-001", "catalog /OpenAction /Next[0] has a missing or forbidden /S", None, 128),
    "shared named actions": (
        lambda: document([b""], catalog="/OpenAction << /S /GoTo /Next {first} 0 R >>",
                         objects=layers(6, "<< /S /Named /N /Print /Next {next} 0 R >>")),
        "2b", "NAMED-ACTION-001", "catalog /OpenAction /Next[0] has a missing or forbidden named action /N",
        None, 128),
    "shared field actions": (
        lambda: document([b""], catalog="/AcroForm << /Fields {first} 0 R >>",
                         objects=layers(6, "<< /T (a) /AA << /K << /S /Launch >> >> /Kids {next} 0 R >>")),
        "2b", "FIELD-ADDITIONAL-ACTIONS-001", "AcroForm field 0 contains /AA", None, 254),
    "shared field tooltips": (
        lambda: document([b""], catalog="/AcroForm << /Fields {first} 0 R >>",
                         objects=layers(6, "<< /T (a) /TU (tip) /Kids {next} 0 R >>")),
        "ua1", "FORM-FIELD-TU-LANGUAGE-001",
        "AcroForm field 0 has /TU without an associated structure or catalog /Lang", None, 133),
    "outline items": (
        lambda: document([b""], catalog="/Outlines << /First {first} 0 R >>", objects=outline(5, 4)),
        "ua1", "OUTLINE-LANGUAGE-001", "outline item is an outline entry", None, 27),
    "outline actions": (
        lambda: document([b""], catalog="/Outlines << /First {first} 0 R >>", objects=outline(5, 4)),
        "2b", "ACTION-TYPE-001", "outline item /A has a missing or forbidden /S", None, 22),
    # Counting up across 0xD800 leaves lone surrogates in the range.
    "long range through surrogates": (
        lambda: shown(b"1 beginbfrange <0000> <FFFF> <" + A_4000 + b"> endbfrange", b"<00010002FFFF>"),
        "2u", "UNICODE-MAPPING-001", "font object 4 0 has a malformed ToUnicode CMap", (4, 0), 5),
    "long range missing codes": (
        lambda: shown(b"1 beginbfrange <0000> <00FF> <" + A_400 + b"> endbfrange", b"<00010002FFFF>"),
        "2u", "UNICODE-MAPPING-001",
        "font object 4 0 has rendered character codes missing from or invalid in its ToUnicode CMap", (4, 0), 5),
    "long range carrying into a surrogate pair": (
        lambda: shown(b"1 beginbfrange <0000> <00FF> <" + A_4000 + b"D83DDBFF> endbfrange", b"<0001>"),
        "2u", "UNICODE-MAPPING-001", "font object 4 0 has a malformed ToUnicode CMap", (4, 0), 5),
    "long range reaching U+FFFE": (
        lambda: shown(b"1 beginbfrange <0000> <0100> <" + A_4000 + b"FFFD> endbfrange", b"<0001>"),
        "2u", "UNICODE-VALUE-001",
        "font object 4 0 has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE", (4, 0), 5),
    "long shown text": (
        lambda: shown(b"1 beginbfrange <0000> <00FF> <0041> endbfrange", b"<" + b"0001" * 5000 + b"0100>"),
        "2u", "UNICODE-MAPPING-001",
        "font object 4 0 has rendered character codes missing from or invalid in its ToUnicode CMap", (4, 0), 5),
}


@pytest.mark.parametrize("name", CASES)
def test_repeated_findings_report_the_first_and_count_all(name: str) -> None:
    make, profile, rule, message, object_id, failed_checks = CASES[name]
    report = corvane.validate_pdf_bytes(make(), profile=profile)
    found = [failure for failure in report.failures if failure.rule_id.split("-", 1)[1] == rule]
    assert len(found) == 1
    reported: Optional[Tuple[int, int]] = (
        None if found[0].object_id is None else (found[0].object_id.object_number, found[0].object_id.generation)
    )
    assert (found[0].message, reported) == (message, object_id)
    assert report.checks.failed == failed_checks
