"""Rules that must fail a generated document and pass its twin, which differs in one fact."""

from __future__ import annotations

import zlib

import pytest

import corvane
from tests.fixtures.pdf_builder import PdfBuilder, declaration_packet


def page_document(content: bytes, *, declare: str, font: str = "", compressed_metadata: bool = False) -> bytes:
    """One page showing `content`, with `font` as its font /F1 and an XMP declaration."""
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    stream = builder.add_stream("", content)
    resources = f"<< /Font << /F1 {builder.add(font)} 0 R >> >>" if font else "<< >>"
    page = builder.add(
        f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 612 792] /Contents {stream} 0 R "
        f"/Resources {resources} >>"
    )
    builder.set(pages, f"<< /Type /Pages /Kids [{page} 0 R] /Count 1 >>")
    packet = declaration_packet(declare)
    if compressed_metadata:
        metadata = builder.add_stream("/Type /Metadata /Subtype /XML /Filter /FlateDecode", zlib.compress(packet))
    else:
        metadata = builder.add_stream("/Type /Metadata /Subtype /XML", packet)
    builder.set(catalog, f"<< /Type /Catalog /Pages {pages} 0 R /Metadata {metadata} 0 R >>")
    return builder.build(root=catalog)


def failed_rules(data: bytes, profile: str) -> set[str]:
    """The failed rule ids without their profile prefix ("PDFA2B-")."""
    report = corvane.validate_pdf_bytes(data, profile=profile)
    return {failure.rule_id.split("-", 1)[1] for failure in report.failures}


SHOW_TEXT = b"BT /F1 12 Tf 10 10 Td (A) Tj ET"
TRUETYPE = "<< /Type /Font /Subtype /{} /BaseFont /Arial /FirstChar 65 /LastChar 65 /Widths [500] >>"


@pytest.mark.parametrize(
    ("rule", "profile", "failing", "passing"),
    [
        # Only PDF/A-1 forbids compressing the metadata stream.
        (
            "METADATA-FILTER-001",
            "1b",
            page_document(b"", declare="1b", compressed_metadata=True),
            page_document(b"", declare="1b"),
        ),
        (
            "METADATA-FILTER-001",
            "2b",
            None,
            page_document(b"", declare="2b", compressed_metadata=True),
        ),
        (
            "METADATA-FILTER-001",
            "3u",
            None,
            page_document(b"", declare="3u", compressed_metadata=True),
        ),
        # Content-stream reals are held to the wider PDF/A-2 range.
        (
            "REAL-RANGE-001",
            "2b",
            page_document(b"q 1 0 0 1 340390000000000000000000000000000000000.0 0 cm Q", declare="2b"),
            page_document(b"q 1 0 0 1 340200000000000000000000000000000000000.0 0 cm Q", declare="2b"),
        ),
        # Text shown with a font of unknown subtype.
        (
            "FONT-SUBTYPE-001",
            "1b",
            page_document(SHOW_TEXT, declare="1b", font=TRUETYPE.format("TrueTyp")),
            page_document(SHOW_TEXT, declare="1b", font=TRUETYPE.format("TrueType")),
        ),
    ],
)
def test_rule_fails_the_document_and_passes_its_twin(
    rule: str, profile: str, failing: bytes | None, passing: bytes
) -> None:
    if failing is not None:
        assert rule in failed_rules(failing, profile)
    assert rule not in failed_rules(passing, profile)
