"""Small files that share objects or inflate far cost no more than the total decoded-size
budget, and what the content memo skips is still counted."""

from __future__ import annotations

import zlib
from typing import Callable

import pytest

import corvane
from tests.fixtures.pdf_builder import PdfBuilder, declaration_packet

INFLATED = 200_000
TOTAL_LIMIT = 1_000_000
BOMB = zlib.compress(b"\0" * INFLATED)
IMAGE = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray"
FORM = "/Type /XObject /Subtype /Form /BBox [0 0 1 1]"


def one_page(add_page_entries: Callable[[PdfBuilder], str], catalog_entries: str = "") -> bytes:
    """A document of one page whose dictionary holds what `add_page_entries` returns."""
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    entries = add_page_entries(builder)
    # Declared, so that the quick answer gets past its first look and inspects content.
    metadata = builder.add_stream("/Type /Metadata /Subtype /XML", declaration_packet("2b"))
    catalog_entries += f" /Metadata {metadata} 0 R"
    page = builder.add(f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 612 792] {entries} >>")
    builder.set(pages, f"<< /Type /Pages /Kids [{page} 0 R] /Count 1 >>")
    builder.set(catalog, f"<< /Type /Catalog /Pages {pages} 0 R {catalog_entries} >>")
    return builder.build(root=catalog)


def contents(builder: PdfBuilder, data: bytes) -> str:
    return f"/Contents {builder.add_stream('', data)} 0 R"


def unused_cmaps(builder: PdfBuilder) -> str:
    for _ in range(10):
        builder.add_stream("/Type /CMap /CMapName /Bomb /Filter /FlateDecode", BOMB)
    return contents(builder, b"")


def images_before_jpx(builder: PdfBuilder) -> str:
    images = [builder.add_stream(IMAGE + " /Filter [/FlateDecode /JPXDecode]", BOMB) for _ in range(10)]
    names = " ".join(f"/Im{i} {image} 0 R" for i, image in enumerate(images))
    shown = b" ".join(b"/Im%d Do" % i for i in range(len(images)))
    return contents(builder, shown) + f" /Resources << /XObject << {names} >> >>"


def failing_contents(builder: PdfBuilder) -> str:
    # Each stream inflates a long way before a block of no valid type.
    deflate = zlib.compressobj()
    corrupt = deflate.compress(b"\0" * INFLATED) + deflate.flush(zlib.Z_SYNC_FLUSH) + b"\xff\xff"
    streams = [builder.add_stream("/Filter /FlateDecode", corrupt) for _ in range(10)]
    return "/Contents [" + " ".join(f"{stream} 0 R" for stream in streams) + "]"


@pytest.mark.parametrize(
    "add_page_entries", [unused_cmaps, images_before_jpx, failing_contents], ids=lambda f: f.__name__
)
def test_every_decode_draws_on_the_total(add_page_entries) -> None:
    data = one_page(add_page_entries)
    corvane.validate_pdf_bytes(data, profile="2b")
    limits = corvane.SafetyLimits(max_total_decoded_content_size=TOTAL_LIMIT)
    # The quick answer stops at the first failure; unused CMaps it reads before any.
    queries = [corvane.validate_pdf_bytes]
    if add_page_entries is unused_cmaps:
        queries.append(corvane.is_pdf_compliant_bytes)
    for query in queries:
        with pytest.raises(corvane.SafetyLimitError, match=f"total decoded-size limit of {TOTAL_LIMIT} bytes"):
            query(data, profile="2b", limits=limits)


def shared_contents(builder: PdfBuilder) -> str:
    stream = builder.add_stream("", b"0 0 m\n" * (INFLATED // 6))
    return "/Contents [" + f"{stream} 0 R " * 10 + "]"


def shared_form(builder: PdfBuilder) -> str:
    form = builder.add_stream(FORM, b"0 0 m\n" * (INFLATED // 6))
    return contents(builder, b"/Fm Do\n" * 10) + f" /Resources << /XObject << /Fm {form} 0 R >> >>"


@pytest.mark.parametrize("add_page_entries", [shared_contents, shared_form], ids=lambda f: f.__name__)
def test_content_run_again_counts_again(add_page_entries) -> None:
    data = one_page(add_page_entries)
    assert corvane.validate_pdf_bytes(data, profile="2b").is_compliant
    limits = corvane.SafetyLimits(max_total_decoded_content_size=TOTAL_LIMIT)
    with pytest.raises(corvane.SafetyLimitError, match=f"content streams exceed the total decoded-size limit of {TOTAL_LIMIT}"):
        corvane.validate_pdf_bytes(data, profile="2b", limits=limits)


def one_form_painted_often(builder: PdfBuilder) -> str:
    form = builder.add_stream(FORM, b"q Q")
    return contents(builder, b"/Fm Do\n" * 20_000) + f" /Resources << /XObject << /Fm {form} 0 R >> >>"


def small_forms_nested_three_deep(builder: PdfBuilder) -> str:
    # As a drawing package lays out a table of cells: 40 cells paint 30 parts each, and
    # every part paints one mark 20 times, 25,240 invocations in all.
    leaf = builder.add_stream(FORM, b"q Q")
    parts = [builder.add_stream(FORM + f" /Resources << /XObject << /L {leaf} 0 R >> >>", b"/L Do " * 20) for _ in range(10)]
    part_names = " ".join(f"/P{i} {part} 0 R" for i, part in enumerate(parts))
    cells = [
        builder.add_stream(FORM + f" /Resources << /XObject << {part_names} >> >>", b" ".join(b"/P%d Do" % i for i in range(10)) * 3)
        for _ in range(10)
    ]
    cell_names = " ".join(f"/C{i} {cell} 0 R" for i, cell in enumerate(cells))
    return contents(builder, b" ".join(b"/C%d Do" % i for i in range(10)) * 4) + f" /Resources << /XObject << {cell_names} >> >>"


@pytest.mark.parametrize("add_page_entries", [one_form_painted_often, small_forms_nested_three_deep], ids=lambda f: f.__name__)
def test_small_forms_painted_often_stay_under_the_invocation_limit(add_page_entries) -> None:
    assert corvane.validate_pdf_bytes(one_page(add_page_entries), profile="2b").is_compliant


def test_forms_invoking_forms_still_reach_the_invocation_limit() -> None:
    def page(builder: PdfBuilder) -> str:
        form = builder.add_stream(FORM, b"0 0 1 1 re f")
        for _ in range(20):
            form = builder.add_stream(FORM + f" /Resources << /XObject << /Fm {form} 0 R >> >>", b"/Fm Do /Fm Do")
        return contents(builder, b"/Fm Do") + f" /Resources << /XObject << /Fm {form} 0 R >> >>"

    with pytest.raises(corvane.SafetyLimitError, match="Form XObject invocations exceed the configured limit"):
        corvane.validate_pdf_bytes(one_page(page), profile="2b")


def marked_form(builder: PdfBuilder) -> int:
    return builder.add_stream(FORM, b"/P << /MCID 0 >> BDC 0 0 1 1 re f EMC")


def pattern_painted_twice(builder: PdfBuilder) -> str:
    form = marked_form(builder)
    pattern = builder.add_stream(
        f"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
        f"/Resources << /XObject << /Fm {form} 0 R >> >>",
        b"/Fm Do",
    )
    # The pattern runs where it is selected; the second time the memo serves it.
    shown = b"/Pattern cs /P0 scn 0 0 1 1 re f /P0 scn 0 0 2 2 re f"
    return contents(builder, shown) + f" /Resources << /Pattern << /P0 {pattern} 0 R >> >>"


def glyph_shown_twice(builder: PdfBuilder) -> str:
    form = marked_form(builder)
    glyph = builder.add_stream("", b"1 0 0 0 1 1 d1 /Fm Do")
    font = builder.add(
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
        f"/CharProcs << /a {glyph} 0 R >> /Encoding << /Differences [97 /a] >> "
        f"/FirstChar 97 /LastChar 97 /Widths [1] /Resources << /XObject << /Fm {form} 0 R >> >> >>"
    )
    return contents(builder, b"BT /T3 1 Tf (a) Tj (a) Tj ET") + f" /Resources << /Font << /T3 {font} 0 R >> >>"


@pytest.mark.parametrize("add_page_entries", [pattern_painted_twice, glyph_shown_twice], ids=lambda f: f.__name__)
def test_a_marked_form_painted_twice_through_the_memo_has_no_unique_parent(add_page_entries) -> None:
    report = corvane.validate_pdf_bytes(one_page(add_page_entries), profile="ua1")
    assert "PDFUA1-FORM-STRUCTURE-001" in [failure.rule_id for failure in report.failures]


def test_a_parent_tree_of_shared_kids_is_read_once() -> None:
    # Each level names the one below twice: read node by node, the leaf is reached 2**24 times.
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    element = builder.add("<< /Type /StructElem /S /Link >>")
    node = builder.add("<< /Nums [" + " ".join(f"{i} {element} 0 R" for i in range(2000)) + "] >>")
    for _ in range(24):
        node = builder.add(f"<< /Kids [{node} 0 R {node} 0 R] >>")
    root = builder.add(f"<< /Type /StructTreeRoot /ParentTree {node} 0 R >>")
    annotation = builder.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /StructParent 7 >>")
    page = builder.add(f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 9 9] /Annots [{annotation} 0 R] >>")
    builder.set(pages, f"<< /Type /Pages /Kids [{page} 0 R] /Count 1 >>")
    builder.set(catalog, f"<< /Type /Catalog /Pages {pages} 0 R /StructTreeRoot {root} 0 R >>")
    report = corvane.validate_pdf_bytes(builder.build(root=catalog), profile="ua1")
    # The link's structure element is found through the shared leaf.
    assert "PDFUA1-LINK-LINK-TAG-001" not in [failure.rule_id for failure in report.failures]


def pages_inheriting_resources(page_count: int, colourant: str) -> bytes:
    """Pages that all inherit one resource dictionary, whose large array the name check
    would walk again for every page if it did not share the walk."""
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    filler = " ".join(["0"] * 20_000)
    resources = f"<< /ColorSpace << /CS0 [/Separation {colourant} /DeviceGray 0] >> /Properties << /Big [{filler}] >> >>"
    kids = [builder.add(f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 9 9] >>") for _ in range(page_count)]
    builder.set(
        pages,
        f"<< /Type /Pages /Kids [{' '.join(f'{kid} 0 R' for kid in kids)}] /Count {page_count} /Resources {resources} >>",
    )
    builder.set(catalog, f"<< /Type /Catalog /Pages {pages} 0 R >>")
    return builder.build(root=catalog)


def test_inherited_resources_are_walked_once_and_reported_for_every_page() -> None:
    page_count = 2_000
    clean = corvane.validate_pdf_bytes(pages_inheriting_resources(page_count, "/Ink"), profile="2b")
    invalid = corvane.validate_pdf_bytes(pages_inheriting_resources(page_count, "/Ink#FF"), profile="2b")
    assert "PDFA2B-UNICODE-NAME-001" not in [failure.rule_id for failure in clean.failures]
    assert "PDFA2B-UNICODE-NAME-001" in [failure.rule_id for failure in invalid.failures]
    # Each page that inherits the invalid name is still one failed check.
    assert invalid.checks.failed - clean.checks.failed == page_count
