"""Where failures are: the pages their objects sit on, asked for with locate_pages."""

from __future__ import annotations

import json
import pickle
import re
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Dict, Optional, Tuple


import corvane
from tests.fixtures.pdf_builder import PdfBuilder, declaration_packet, located_document

# What located_document's failures sit on: the first pages shown and the count of all.
EXPECTED_PAGES = {
    "PDFA1B-ANNOTATION-FLAGS-001": ((2,), 1),
    "PDFA1B-IMAGE-INTERPOLATE-001": ((4,), 1),
    # Pages 1, 2, 3, 5, 6 and 7 show the font; page 8 through a form that names itself.
    "PDFA1B-FONT-EMBEDDING-001": ((1, 2, 3, 5, 6), 7),
    # Content colour names no object, so no page.
    "PDFA1B-DEVICE-GRAY-001": ((), 0),
}


def pages_by_rule(report: corvane.ValidationReport) -> Dict[str, Tuple[Optional[Tuple[int, ...]], Optional[int]]]:
    return {failure.rule_id: (failure.pages, failure.page_count) for failure in report.failures}


def test_failures_name_the_pages_of_their_objects() -> None:
    report = corvane.validate_pdf_bytes(located_document(), locate_pages=True)
    assert pages_by_rule(report) == EXPECTED_PAGES
    text = str(report)
    assert "(object 3 0) (pages 1, 2, 3, 5, 6 and 2 more)\n" in text
    assert "(object 6 0) (page 2)\n" in text
    failures = json.loads(report.to_json())["failures"]
    assert {failure["rule"]: (tuple(failure["pages"]), failure["page_count"]) for failure in failures} == EXPECTED_PAGES


def test_without_the_option_text_and_json_are_as_before() -> None:
    data = located_document()
    plain = corvane.validate_pdf_bytes(data)
    located = corvane.validate_pdf_bytes(data, locate_pages=True)
    assert set(pages_by_rule(plain).values()) == {(None, None)}
    # The located report is the plain one with the page members and texts added.
    expected = json.loads(located.to_json())
    for failure in expected["failures"]:
        del failure["pages"], failure["page_count"]
    assert plain.to_json() == json.dumps(expected, separators=(",", ":"))
    assert str(plain) == re.sub(r" \(pages? [^)]*\)", "", str(located))
    assert "page_count" not in plain.to_json()


def test_located_reports_pickle_and_travel_through_a_batch(tmp_path: Path) -> None:
    path = tmp_path / "located.pdf"
    path.write_bytes(located_document())
    located = corvane.validate_pdf(path, locate_pages=True)
    copy = pickle.loads(pickle.dumps(located))
    assert copy == located and pages_by_rule(copy) == EXPECTED_PAGES
    assert copy != corvane.validate_pdf(path)
    with ThreadPoolExecutor(max_workers=2) as executor:
        for batch in (
            corvane.validate_many([path], locate_pages=True),
            corvane.validate_many([path], executor=executor, locate_pages=True),
        ):
            (report,) = list(batch)
            assert isinstance(report, corvane.ValidationReport) and pages_by_rule(report) == EXPECTED_PAGES
    (plain,) = list(corvane.validate_many([path]))
    assert isinstance(plain, corvane.ValidationReport) and plain.failures[0].pages is None


def test_a_structure_element_sits_on_the_page_its_pg_names() -> None:
    builder = PdfBuilder()
    catalog = builder.reserve()
    tree = builder.reserve()
    pages = [builder.add_empty_page(tree) for _ in range(3)]
    builder.set(tree, "<< /Type /Pages /Kids [%s] /Count 3 >>" % " ".join(f"{page} 0 R" for page in pages))
    root = builder.reserve()
    document = builder.reserve()
    figure = builder.add(f"<< /Type /StructElem /S /Figure /P {document} 0 R /Pg {pages[2]} 0 R >>")
    builder.set(document, f"<< /Type /StructElem /S /Document /P {root} 0 R /K [{figure} 0 R] >>")
    builder.set(root, f"<< /Type /StructTreeRoot /K [{document} 0 R] >>")
    metadata = builder.add_stream("/Type /Metadata /Subtype /XML", declaration_packet("ua1"))
    builder.set(
        catalog,
        f"<< /Type /Catalog /Pages {tree} 0 R /Metadata {metadata} 0 R /StructTreeRoot {root} 0 R "
        "/MarkInfo << /Marked true >> /Lang (en-US) /ViewerPreferences << /DisplayDocTitle true >> >>",
    )
    report = corvane.validate_pdf_bytes(builder.build(root=catalog), locate_pages=True)
    assert pages_by_rule(report)["PDFUA1-FIGURE-ALTERNATIVE-TEXT-001"] == ((3,), 1)


def nested_forms(levels: int, pages: int) -> bytes:
    """`pages` pages sharing one resource dictionary that shows a font without its program
    and names a form whose resources name another, `levels` deep; the last names the font."""
    builder = PdfBuilder("1.4")
    catalog = builder.reserve()
    tree = builder.reserve()
    font = builder.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    forms = [builder.reserve() for _ in range(levels)]
    for level, form in enumerate(forms):
        inner = f"/XObject << /Fm {forms[level + 1]} 0 R >>" if level + 1 < levels else f"/Font << /F1 {font} 0 R >>"
        builder.set(form, f"<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << {inner} >> /Length 0 >>\nstream\n\nendstream")
    resources = builder.add(f"<< /XObject << /Fm {forms[0]} 0 R >> /Font << /F1 {font} 0 R >> >>")
    content = builder.add_stream("", b"BT /F1 12 Tf (a) Tj ET")
    kids = [
        builder.add(f"<< /Type /Page /Parent {tree} 0 R /MediaBox [0 0 9 9] /Contents {content} 0 R /Resources {resources} 0 R >>")
        for _ in range(pages)
    ]
    builder.set(tree, "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(f"{kid} 0 R" for kid in kids), len(kids)))
    metadata = builder.add_stream("/Type /Metadata /Subtype /XML", declaration_packet("1b"))
    builder.set(catalog, f"<< /Type /Catalog /Pages {tree} 0 R /Metadata {metadata} 0 R >>")
    return builder.build(root=catalog)


def test_shared_and_deeply_nested_resources_stay_within_the_limits() -> None:
    # Many pages sharing their resources are counted in full, each read once.
    wide = corvane.validate_pdf_bytes(nested_forms(2, 3000), locate_pages=True)
    assert pages_by_rule(wide)["PDFA1B-FONT-EMBEDDING-001"] == ((1, 2, 3, 4, 5), 3000)
    # Resources nested far deeper than content may draw are followed without recursion;
    # the work they cost counts against the object limit like any other walk's. Reaching it
    # leaves the pages unlocated; the report itself is the one a plain run gives.
    deep = nested_forms(5000, 1)
    assert pages_by_rule(corvane.validate_pdf_bytes(deep, locate_pages=True))["PDFA1B-FONT-EMBEDDING-001"] == ((1,), 1)
    tight = corvane.SafetyLimits(max_object_count=6000)
    plain = corvane.validate_pdf_bytes(deep, limits=tight)
    bounded = corvane.validate_pdf_bytes(deep, limits=tight, locate_pages=True)
    assert not bounded.is_compliant
    assert bounded.to_json() == plain.to_json()
    assert all(failure.pages is None and failure.page_count is None for failure in bounded.failures)
