"""End-to-end runs over catalog-level features: embedded PDF files judged by a nested
compliance query, its depth bound and shared budget, and hostile embedded-file layouts."""

import time
import zlib

import pytest

import corvane
from tests.fixtures.pdf_builder import PdfBuilder, minimal_document, xmp_packet


def with_attachments(attachments, *, declare="2b", name_tree=True, compress=False):
    """A one-page document declaring `declare` whose file specifications each embed one of
    `attachments` (bytes) under /F and /UF, listed in the EmbeddedFiles name tree."""
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    page = builder.add_empty_page(pages)
    builder.set(pages, f"<< /Type /Pages /Kids [{page} 0 R] /Count 1 >>")
    names = []
    for index, data in enumerate(attachments):
        if compress:
            stream = builder.add_stream("/Type /EmbeddedFile /Filter /FlateDecode", zlib.compress(data))
        else:
            stream = builder.add_stream("/Type /EmbeddedFile", data)
        file_specification = builder.add(
            f"<< /Type /Filespec /F (f{index}.pdf) /UF (f{index}.pdf) /EF << /F {stream} 0 R /UF {stream} 0 R >> >>"
        )
        names.append(f"(f{index}) {file_specification} 0 R")
    metadata = builder.add_stream(
        "/Type /Metadata /Subtype /XML", xmp_packet(part=declare[0], conformance=declare[1].upper())
    )
    entries = f"/Type /Catalog /Pages {pages} 0 R /Metadata {metadata} 0 R"
    if name_tree and names:
        entries += f" /Names << /EmbeddedFiles << /Names [{' '.join(names)}] >> >>"
    builder.set(catalog, f"<< {entries} >>")
    return builder.build(root=catalog)


def rule_ids(report):
    return [failure.rule_id for failure in report.failures]


def test_attachments_are_judged_as_pdfa_documents():
    assert with_attachments([]) and corvane.validate_pdf_bytes(with_attachments([])).is_compliant
    # Each is judged under the level it declares: a PDF/A-2u file is one PDF/A-2b refuses.
    for attachment in (minimal_document(declare=level) for level in ("1b", "2b", "2u")):
        report = corvane.validate_pdf_bytes(with_attachments([attachment], compress=True))
        assert report.is_compliant, rule_ids(report)
    for attachment in (minimal_document(), b"plain text"):
        report = corvane.validate_pdf_bytes(with_attachments([attachment]))
        assert rule_ids(report) == ["PDFA2B-EMBEDDED-FILE-PDFA-001"]
        assert report.failures[0].message == (
            "embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document"
        )
        assert not corvane.is_pdf_compliant_bytes(with_attachments([attachment]))
    # PDF/A-3 allows any attachment; PDF/A-1 forbids the name tree itself.
    assert "PDFA3B-EMBEDDED-FILE-PDFA-001" not in rule_ids(
        corvane.validate_pdf_bytes(with_attachments([b"plain text"], declare="3b"))
    )
    # PDF/A-1 forbids the name tree and, once more, each file specification that embeds a file.
    assert sorted(rule_ids(corvane.validate_pdf_bytes(
        with_attachments([minimal_document(declare="1b")], declare="1b")
    ))) == ["PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", "PDFA1B-NAMES-EMBEDDED-FILES-001"]


def nested(levels):
    """A PDF/A-2b document nesting `levels` further PDF/A-2b documents one inside the next."""
    document = minimal_document(declare="2b")
    for _ in range(levels):
        document = with_attachments([document], compress=True)
    return document


def test_nesting_is_bounded():
    # Four embedded levels are judged in full; a fifth is not checked, and the finding on
    # the outermost attachment says so, so a document that embeds itself, which would nest
    # without end, is not a conforming attachment either.
    assert corvane.validate_pdf_bytes(nested(4)).is_compliant
    deep = corvane.validate_pdf_bytes(nested(5))
    assert rule_ids(deep) == ["PDFA2B-EMBEDDED-FILE-PDFA-001"]
    assert deep.failures[0].message == (
        "embedded-file stream /F: embedded file nested deeper than 4 levels was not checked"
    )
    assert not corvane.is_pdf_compliant_bytes(nested(5))


def test_the_same_attachment_is_judged_once_at_each_depth():
    # Twelve streams at every level hold the same document; a nonconforming one at the
    # bottom still fails every stream above it.
    def levels(innermost):
        document = innermost
        for _ in range(3):
            document = with_attachments([document] * 12, compress=True)
        return document

    assert corvane.validate_pdf_bytes(levels(minimal_document(declare="2b"))).is_compliant
    failing = corvane.validate_pdf_bytes(levels(minimal_document()))
    assert rule_ids(failing) == ["PDFA2B-EMBEDDED-FILE-PDFA-001"]
    assert failing.checks.failed == 24
    assert not corvane.is_pdf_compliant_bytes(levels(minimal_document()))
    # A verdict is not carried to a deeper level, where fewer of the file's own
    # attachments can be checked: three levels fit directly below, not below one more.
    three = nested(3)
    mixed = corvane.validate_pdf_bytes(with_attachments([three, with_attachments([three], compress=True)]))
    assert rule_ids(mixed) == ["PDFA2B-EMBEDDED-FILE-PDFA-001"]
    assert mixed.checks.failed == 2
    assert "nested deeper than 4 levels" in mixed.failures[0].message


def test_nested_data_is_charged_once():
    # Two levels down, the large inner document is decoded once and charged once.
    inner = minimal_document(declare="2b", pages=2000)
    document = with_attachments([with_attachments([inner], compress=True)], compress=True)
    for query in (corvane.validate_pdf_bytes, corvane.is_pdf_compliant_bytes):
        fitting = corvane.SafetyLimits(max_total_decoded_content_size=len(inner) * 3 // 2)
        assert query(document, limits=fitting).is_compliant
        with pytest.raises(corvane.SafetyLimitError, match=f"limit of {len(inner)} bytes"):
            query(document, limits=corvane.SafetyLimits(max_total_decoded_content_size=len(inner)))


def test_nested_runs_share_the_outer_decoded_budget():
    attachments = [minimal_document(declare="1b", pages=count) for count in range(1, 5)]
    document = with_attachments(attachments, compress=True)
    assert corvane.validate_pdf_bytes(document).is_compliant
    # Each attachment alone fits the total; all four decoded together do not.
    total = 2 * len(attachments[-1])
    limits = corvane.SafetyLimits(max_total_decoded_content_size=total)
    for query in (corvane.validate_pdf_bytes, corvane.is_pdf_compliant_bytes):
        with pytest.raises(corvane.SafetyLimitError, match=f"limit of {total} bytes"):
            query(document, limits=limits)


def test_content_of_nested_runs_counts_against_the_outer_total():
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    content = builder.add_stream("/Filter /FlateDecode", zlib.compress(b"0 0 m\n" * 2000))
    page = builder.add(
        f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 612 792] /Contents {content} 0 R /Resources << >> >>"
    )
    builder.set(pages, f"<< /Type /Pages /Kids [{page} 0 R] /Count 1 >>")
    metadata = builder.add_stream("/Type /Metadata /Subtype /XML", xmp_packet(part="1", conformance="B"))
    builder.set(catalog, f"<< /Type /Catalog /Pages {pages} 0 R /Metadata {metadata} 0 R >>")
    attachment = builder.build(root=catalog)
    document = with_attachments([attachment], compress=True)
    # The attachment's own content fits the total, but not on top of its decoded bytes.
    total = len(attachment) + 6000
    with pytest.raises(corvane.SafetyLimitError, match=f"limit of {total} bytes"):
        corvane.validate_pdf_bytes(document, limits=corvane.SafetyLimits(max_total_decoded_content_size=total))
    corvane.validate_pdf_bytes(document, limits=corvane.SafetyLimits(max_total_decoded_content_size=total + 12000))


def test_many_specifications_sharing_one_stream_are_quick():
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    builder.set(pages, "<< /Type /Pages /Kids [] /Count 0 >>")
    stream = builder.add_stream("", minimal_document())
    for _ in range(10000):
        builder.add(f"<< /F (a) /UF (a) /EF << /F {stream} 0 R /UF {stream} 0 R >> >>")
    metadata = builder.add_stream("/Type /Metadata /Subtype /XML", xmp_packet(part="2", conformance="B"))
    builder.set(catalog, f"<< /Type /Catalog /Pages {pages} 0 R /Metadata {metadata} 0 R >>")
    data = builder.build(root=catalog)
    started = time.process_time()
    report = corvane.validate_pdf_bytes(data)
    assert time.process_time() - started < 1.0
    assert rule_ids(report) == ["PDFA2B-EMBEDDED-FILE-PDFA-001"]
    assert report.checks.failed == 20000


def test_name_tree_loops_end_the_run():
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    first = builder.reserve()
    second = builder.reserve()
    builder.set(pages, "<< /Type /Pages /Kids [] /Count 0 >>")
    builder.set(first, f"<< /Kids [{second} 0 R] >>")
    builder.set(second, f"<< /Kids [{first} 0 R] >>")
    metadata = builder.add_stream("/Type /Metadata /Subtype /XML", xmp_packet(ua_part="1"))
    builder.set(
        catalog,
        f"<< /Type /Catalog /Pages {pages} 0 R /Metadata {metadata} 0 R /Names << /EmbeddedFiles {first} 0 R >> >>",
    )
    started = time.process_time()
    with pytest.raises(corvane.SafetyLimitError):
        corvane.validate_pdf_bytes(builder.build(root=catalog))
    assert time.process_time() - started < 1.0
