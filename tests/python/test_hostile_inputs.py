"""Hand-made hostile files end as a report or a defined error, quickly and within memory."""

from __future__ import annotations

import time
import zlib
from pathlib import Path
from typing import Any, Callable, List

import pytest

import corvane
from corvane import cli
from tests.fixtures.pdf_builder import Defects, PdfBuilder, minimal_document, one_page_document

BINARY_HEADER = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"


def rule_suffixes(report: corvane.ValidationReport) -> List[str]:
    """Rule ids without their profile prefix ("PDFA1B-XREF-EOL-001" -> "XREF-EOL-001")."""
    return [failure.rule_id.split("-", 1)[1] for failure in report.failures]


def fastest(run: Callable[[], Any], repeats: int = 3) -> float:
    """The least processor time of a few runs, so that other load on the machine stays out."""
    best = float("inf")
    for _ in range(repeats):
        started = time.process_time()
        run()
        best = min(best, time.process_time() - started)
    return best


@pytest.mark.parametrize("unit", [b"1 0 obj\n(\n", b"1 0 obj\n<\n"])
def test_unterminated_strings_cost_linear_time(unit: bytes) -> None:
    def validate(count: int) -> Callable[[], Any]:
        data = BINARY_HEADER + unit * count + b"%%EOF\n"

        def run() -> None:
            with pytest.raises(corvane.ParseError, match="no startxref"):
                corvane.validate_pdf_bytes(data, profile="1b")

        return run

    small = max(fastest(validate(5000)), 1e-3)
    large = fastest(validate(50000))
    assert large < 20 * small


def test_predictor_rows_wider_than_the_bound_are_a_decode_failure() -> None:
    parameters = "/Predictor 12 /Columns 4294967295 /Colors 32 /BitsPerComponent 16"
    data = one_page_document(
        b"null",
        metadata_dictionary=f"/Type /Metadata /Subtype /XML /Filter /FlateDecode /DecodeParms << {parameters} >>",
        metadata=zlib.compress(b"\x02" * 16),
    )
    report = corvane.validate_pdf_bytes(data, profile="1b")
    assert any("could not decode XMP stream: " in failure.message for failure in report.failures)


def test_cli_reports_any_per_file_exception_and_goes_on(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str]
) -> None:
    broken = tmp_path / "broken.pdf"
    good = tmp_path / "good.pdf"
    for path in (broken, good):
        path.write_bytes(minimal_document(declare="1b"))
    real_validate = corvane.validate_pdf

    def validate(path: str, **options: Any) -> corvane.ValidationReport:
        if path == str(broken):
            raise RuntimeError("internal error: out of memory")
        return real_validate(path, **options)

    monkeypatch.setattr(cli, "validate_pdf", validate)
    status = cli.main([str(broken), str(good), "--profile", "1b", "--format", "jsonl", "--jobs", "1"])
    lines = capsys.readouterr().out.splitlines()
    assert status == cli.EXIT_NOT_VALIDATED
    assert lines[0] == (
        f'{{"file":"{broken}","error":"RuntimeError","message":"internal error: out of memory"}}'
    )
    assert lines[1] == real_validate(str(good), profile="1b").to_json()


MILLION = 1_000_000


@pytest.mark.parametrize(
    ("extra_object", "metadata"),
    [
        (b"[" * MILLION + b"]" * MILLION, b""),
        (b"<</A " * MILLION + b">>" * MILLION, b""),
        (b"null", b"<a>" * MILLION + b"</a>" * MILLION),
    ],
    ids=["arrays", "dictionaries", "xmp-elements"],
)
def test_million_deep_nesting_without_limits_does_not_crash(extra_object: bytes, metadata: bytes) -> None:
    data = one_page_document(
        extra_object,
        metadata_dictionary="/Type /Metadata /Subtype /XML" if metadata else "",
        metadata=metadata,
    )
    try:
        report = corvane.validate_pdf_bytes(data, profile="2b", limits=corvane.SafetyLimits.unlimited())
    except corvane.ParseError:
        return  # the reader refuses nesting this deep; what matters is that the process lives
    if metadata:
        assert any("XML nesting depth exceeds 128" in failure.message for failure in report.failures)


def with_xref_stream_update(base: bytes, size: int, ending: bytes) -> bytes:
    """`base` followed by a cross-reference stream that declares `size` objects."""
    data = zlib.compress(b"\x02" * size)
    return (
        base
        + b"9 0 obj\n<< /Type /XRef /Size %d /W [1 0 0] /Filter /FlateDecode /Length %d >>\nstream\n"
        % (size, len(data))
        + data
        + b"\nendstream\nendobj\nstartxref\n%d\n" % len(base)
        + ending
    )


def test_declared_object_counts_are_held_against_the_limit_before_allocating() -> None:
    base = minimal_document(declare="1b")
    without_eof = base.replace(b"%%EOF", b"%%EON")
    refused = [
        with_xref_stream_update(base, 16_000_000, b"%%EOF\n"),
        # No "%%EOF" anywhere: the reader goes by the last "startxref" alone.
        with_xref_stream_update(without_eof, 16_000_000, b""),
    ]
    for data in refused:
        with pytest.raises(corvane.SafetyLimitError, match="contains 15999999 objects"):
            corvane.validate_pdf_bytes(data, profile="1b")
    # An update that never reached its "%%EOF" is read by neither the syntax checks nor
    # the reader: both load the section that the final "%%EOF" closes.
    report = corvane.validate_pdf_bytes(with_xref_stream_update(base, 16_000_000, b""), profile="1b")
    assert report.document.object_count == corvane.validate_pdf_bytes(base, profile="1b").document.object_count


@pytest.mark.parametrize("after_keyword", [b"\n\n", b"\r\n\r\n", b"\r\r", b"\n\r\n", b"\r\n\n"])
def test_blank_lines_after_xref_are_an_eol_finding(after_keyword: bytes) -> None:
    data = minimal_document(declare="1b", defects=Defects(xref_after_keyword=after_keyword))
    report = corvane.validate_pdf_bytes(data, profile="1b")
    assert "XREF-EOL-001" in rule_suffixes(report)


@pytest.mark.parametrize("xref_offset", [1000, 1040])
def test_offsets_map_back_through_repairs_that_shorten_numbers(xref_offset: int) -> None:
    # 20 bytes before the header, offsets counted from the start of the file: the repair
    # lowers every offset by 20, and the startxref of 1000 loses a digit on the way.
    prefix = b"G" * 20

    def build(padding: int) -> bytes:
        builder = PdfBuilder()
        catalog = builder.reserve()
        pages = builder.add("<< /Type /Pages /Kids [] /Count 0 >>")
        builder.add(b"(" + b"x" * padding + b")")
        builder.set(catalog, f"<< /Type /Catalog /Pages {pages} 0 R >>")
        return builder.build(root=catalog, defects=Defects(header_prefix=prefix))

    shortest = build(0)
    data = build(xref_offset - shortest.rindex(b"\nxref\n") - 1)
    assert data.rindex(b"\nxref\n") + 1 == xref_offset
    fired = rule_suffixes(corvane.validate_pdf_bytes(data, profile="1b"))
    assert "HEADER-001" in fired
    assert "INDIRECT-OBJECT-SYNTAX-001" not in fired


def page_with(builder: PdfBuilder, resources: str, content: bytes = b"", catalog_entries: str = "") -> int:
    """The catalog, with further `catalog_entries`, of a one-page document under `builder`
    whose page has `resources` and `content`."""
    catalog = builder.reserve()
    pages = builder.reserve()
    stream = builder.add_stream("", content)
    page = builder.add(
        f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 612 792] /Contents {stream} 0 R /Resources {resources} >>"
    )
    builder.set(pages, f"<< /Type /Pages /Kids [{page} 0 R] /Count 1 >>")
    return builder.set(catalog, f"<< /Type /Catalog /Pages {pages} 0 R {catalog_entries} >>")


def form_chain(levels: int) -> bytes:
    """A page painting a form that paints the next, `levels` deep."""
    builder = PdfBuilder()
    first = builder.reserve()
    catalog = page_with(builder, f"<< /XObject << /X {first} 0 R >> >>", b"/X Do")
    forms = [first] + [builder.reserve() for _ in range(levels - 1)]
    for form, following in zip(forms, forms[1:] + [None]):
        resources = f"/Resources << /XObject << /X {following} 0 R >> >>" if following else ""
        content = b"/X Do" if following else b""
        body = b"<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] %s /Length %d >>\nstream\n%s\nendstream" % (
            resources.encode(), len(content), content)
        builder.set(form, body)
    return builder.build(root=catalog)


def resource_reference_chain(links: int) -> bytes:
    """A page whose resources hold a chain of `links` arrays, each referring to the next."""
    builder = PdfBuilder()
    first = builder.reserve()
    catalog = page_with(builder, f"<< /Properties << /P {first} 0 R >> >>")
    links_numbers = [first] + [builder.reserve() for _ in range(links - 1)]
    for number, following in zip(links_numbers, links_numbers[1:] + [None]):
        builder.set(number, f"[{following} 0 R]" if following else "[]")
    return builder.build(root=catalog)


def name_tree_chain(levels: int) -> bytes:
    """An EmbeddedFiles name tree `levels` deep, each node the only kid of the one above."""
    builder = PdfBuilder()
    first = builder.reserve()
    catalog = page_with(builder, "<< >>", catalog_entries=f"/Names << /EmbeddedFiles {first} 0 R >>")
    nodes = [first] + [builder.reserve() for _ in range(levels - 1)]
    for number, following in zip(nodes, nodes[1:] + [None]):
        builder.set(number, f"<< /Kids [{following} 0 R] >>" if following else "<< /Names [] >>")
    return builder.build(root=catalog)


def test_file_controlled_nesting_ends_cleanly_without_limits() -> None:
    unlimited = corvane.SafetyLimits.unlimited()
    # Content streams stop nesting at a fixed depth, whatever the limits say.
    with pytest.raises(corvane.SafetyLimitError, match="depth of 1024"):
        corvane.validate_pdf_bytes(form_chain(6000), profile="2b", limits=unlimited)
    assert corvane.validate_pdf_bytes(form_chain(1000), profile="2b", limits=unlimited).failures
    # Walks of resources and name trees keep what remains to visit on the heap.
    for data, profile in ((resource_reference_chain(50_000), "2b"), (name_tree_chain(50_000), "ua1")):
        report = corvane.validate_pdf_bytes(data, profile=profile, limits=unlimited)
        assert report.failures  # neither document declares its profile
        corvane.is_pdf_compliant_bytes(data, profile=profile, limits=unlimited)
    # The default depth limit still ends those walks.
    with pytest.raises(corvane.SafetyLimitError, match="depth of 256"):
        corvane.validate_pdf_bytes(name_tree_chain(300), profile="ua1")


MINIMAL_WITHOUT_XREF = b"%PDF-1.7\n1 0 obj <</Type/Catalog>> endobj trailer <</Root 1 0 R>> %%EOF"


def test_files_without_a_usable_startxref_are_read_from_their_objects() -> None:
    report = corvane.validate_pdf_bytes(MINIMAL_WITHOUT_XREF, profile="1b")
    assert report.document.object_count == 1
    assert "TRAILER-ID-001" in rule_suffixes(report)
    document = minimal_document(declare="1b", pages=3)
    intact = corvane.validate_pdf_bytes(document, profile="1b")
    broken_offset = document.replace(b"startxref\n", b"startxref\n9")
    assert corvane.validate_pdf_bytes(broken_offset, profile="1b").document.object_count == 9
    # Cut within "%%EOF" and before the trailer; and without a catalog, for which the root
    # of the page tree then stands.
    cut = document[: int(len(document) * 0.9)]
    for damaged in (document[:-2], cut, cut.replace(b"/Type /Catalog", b"/Type /Catalug")):
        report = corvane.validate_pdf_bytes(damaged, profile="1b")
        assert report.document.page_count == 3
        assert report.failures and not intact.failures
    # Cut before both, the report says what is missing; input without a single readable
    # object stays a parse error.
    no_catalog = corvane.validate_pdf_bytes(b"%PDF-1.7\n1 0 obj <</A 1>> endobj\n%%EOF", profile="1b")
    assert "CATALOG-001" in rule_suffixes(no_catalog)
    with pytest.raises(corvane.ParseError, match="no startxref"):
        corvane.validate_pdf_bytes(b"%PDF-1.7\n1 0 obj <</A (1>> endobj\n%%EOF", profile="1b")
