"""End-to-end runs over small tagged documents: structure findings reach the report
under the profiles that read them, and table limits end only the runs that read tables."""

import pytest

import corvane
from tests.fixtures.pdf_builder import PdfBuilder, declaration_packet


def tagged_document(element_bodies, *, declare="ua1"):
    """A one-page document whose structure tree root holds the given elements, each an
    indirect object; "{root}" in a body stands for the root's object number."""
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    root = builder.reserve()
    page = builder.add_empty_page(pages)
    builder.set(pages, f"<< /Type /Pages /Kids [{page} 0 R] /Count 1 >>")
    elements = [builder.add(body.replace("{root}", str(root))) for body in element_bodies]
    kids = " ".join(f"{number} 0 R" for number in elements)
    builder.set(root, f"<< /Type /StructTreeRoot /K [{kids}] >>")
    packet = declaration_packet(declare)
    metadata = builder.add_stream("/Type /Metadata /Subtype /XML", packet)
    builder.set(
        catalog,
        f"<< /Type /Catalog /Pages {pages} 0 R /Metadata {metadata} 0 R /StructTreeRoot {root} 0 R "
        "/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >> /Lang (en) >>",
    )
    return builder.build(root=catalog)


def rule_ids(report):
    return [failure.rule_id for failure in report.failures]


def test_element_findings_reach_the_pdfua_report():
    data = tagged_document(
        [
            "<< /S /Figure /P {root} 0 R >>",
            "<< /S /Custom /P {root} 0 R >>",
        ]
    )
    report = corvane.validate_pdf_bytes(data)
    assert "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001" in rule_ids(report)
    assert "PDFUA1-STRUCT-TREE-ROLE-MAP-001" in rule_ids(report)
    figure = next(f for f in report.failures if f.rule_id == "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001")
    assert figure.message == "a Figure structure element has neither a non-empty /Alt nor an /ActualText string"
    assert bool(corvane.is_pdf_compliant_bytes(data)) is False


def test_level_a_reports_unmapped_types_but_not_element_rules():
    data = tagged_document(["<< /S /Custom /P {root} 0 R >>", "<< /S /Figure /P {root} 0 R >>"], declare="2a")
    ids = rule_ids(corvane.validate_pdf_bytes(data))
    assert "PDFA2A-STRUCT-TREE-ROLE-MAP-001" in ids
    assert not any("FIGURE" in rule_id for rule_id in ids)


def test_a_table_beyond_the_grid_limit_ends_only_the_pdfua_run():
    rows = " ".join("<< /S /TR /P {root} 0 R /K [<< /S /TD /P {root} 0 R >>] >>" for _ in range(1025))
    table = "<< /S /Table /P {root} 0 R /K [" + rows + "] >>"
    with pytest.raises(corvane.SafetyLimitError, match="^table grid dimensions 1025x1 violate"):
        corvane.validate_pdf_bytes(tagged_document([table]))
    report = corvane.validate_pdf_bytes(tagged_document([table], declare="2a"))
    assert not any("TABLE" in rule_id for rule_id in rule_ids(report))
