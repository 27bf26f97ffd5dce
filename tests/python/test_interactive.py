"""End-to-end runs over documents with annotations and forms: findings reach the report
under the profiles that read them, the compliance query agrees, and large or repetitive
annotation and form structures are judged in bounded work."""

import pytest

import corvane
from tests.fixtures.pdf_builder import PdfBuilder, declaration_packet


def annotated_document(
    annotations, *, declare="2b", page_repeats=1, acro_form=None, extra=(), inline=False
):
    """A one-page document listing the given annotation bodies on its page, each an
    indirect object unless `inline`; the page may be listed several times in the page tree.
    `extra` bodies are added first, so "{0}", "{1}"... in the other bodies name them."""
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    extras = [builder.add(body) for body in extra]
    if inline:
        annots = " ".join(annotations)
    else:
        annots = " ".join(f"{builder.add(body.format(*extras))} 0 R" for body in annotations)
    page = builder.add_empty_page(pages, f"/Resources << >> /Annots [{annots}] /Tabs /S")
    kids = " ".join([f"{page} 0 R"] * page_repeats)
    builder.set(pages, f"<< /Type /Pages /Kids [{kids}] /Count {page_repeats} >>")
    packet = declaration_packet(declare)
    metadata = builder.add_stream("/Type /Metadata /Subtype /XML", packet)
    entries = f"/Type /Catalog /Pages {pages} 0 R /Metadata {metadata} 0 R /Lang (en)"
    if acro_form is not None:
        entries += f" /AcroForm {acro_form.format(*extras)}"
    builder.set(catalog, f"<< {entries} >>")
    return builder.build(root=catalog)


def rule_ids(report):
    return {failure.rule_id for failure in report.failures}


ANNOTATION_RULES = {
    "PDFA1B-ANNOTATION-FLAGS-001",
    "PDFA1B-ANNOTATION-FLAGS-PRESENT-001",
    "PDFA1B-ANNOTATION-SUBTYPE-001",
    "PDFA2B-ANNOTATION-FLAGS-PRESENT-001",
    "PDFA2B-ANNOTATION-AP-REQUIRED-001",
    "PDFA2B-ANNOTATION-SUBTYPE-001",
    "PDFA1B-WIDGET-APPEARANCE-001",
}


@pytest.mark.parametrize(
    "profile, annotation, expected",
    [
        ("1b", "<< /Type /Annot /Subtype /Link /Rect [1 1 2 2] >>", {"PDFA1B-ANNOTATION-FLAGS-001"}),
        ("2b", "<< /Type /Annot /Subtype /Link /Rect [1 1 2 2] >>", {"PDFA2B-ANNOTATION-FLAGS-PRESENT-001"}),
        ("2b", "<< /Type /Annot /Subtype /Square /F 4 /Rect [1 1 2 2] /AP null >>",
         {"PDFA2B-ANNOTATION-AP-REQUIRED-001"}),
        ("2b", "<< /Type /Annot /Subtype /Sound /F 4 /Rect [1 1 1 1] >>", {"PDFA2B-ANNOTATION-SUBTYPE-001"}),
        ("2b", "<< /Type /Annot /Subtype /FileAttachment /F 4 /Rect [1 1 1 1] >>", set()),
        ("1b", "<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /Rect [1 1 2 2] >>",
         {"PDFA1B-WIDGET-APPEARANCE-001"}),
    ],
)
def test_annotation_findings_per_profile(profile, annotation, expected):
    data = annotated_document([annotation], declare=profile)
    report = corvane.validate_pdf_bytes(data)
    assert rule_ids(report) & ANNOTATION_RULES == expected
    if expected:
        assert not corvane.is_pdf_compliant_bytes(data)


def test_pdfua_annotation_and_form_findings():
    dynamic = b"<config><dynamicRender>required</dynamicRender></config>"
    builder_extra = [f"<< /Length {len(dynamic)} >>\nstream\n{dynamic.decode()}\nendstream"]
    data = annotated_document(
        [
            "<< /Type /Annot /Subtype /Square /F 4 /Rect [1 1 2 2] >>",
            "<< /Type /Annot /Subtype /Link /F 4 /Rect [1 1 2 2] >>",
            "<< /Type /Annot /Subtype /Widget /F 4 /FT /Tx /Rect [1 1 2 2] >>",
        ],
        declare="ua1",
        acro_form="<< /Fields [] /XFA {0} 0 R >>",
        extra=builder_extra,
    )
    report = corvane.validate_pdf_bytes(data)
    assert {
        "PDFUA1-ANNOTATION-ANNOT-TAG-001",
        "PDFUA1-ANNOTATION-CONTENTS-ALT-001",
        "PDFUA1-LINK-LINK-TAG-001",
        "PDFUA1-LINK-CONTENTS-001",
        "PDFUA1-DYNAMIC-XFA-001",
        "PDFUA1-FORM-FIELD-TU-ALT-001",
        "PDFUA1-WIDGET-FORM-TAG-001",
    } <= rule_ids(report)
    assert "PDFUA1-PAGE-TABS-001" not in rule_ids(report)


def test_a_page_listed_many_times_is_inspected_once():
    data = annotated_document(
        ["<< /Type /Annot /Subtype /Sound /F 4 /Rect [1 1 1 1] >>"], declare="1b", page_repeats=50
    )
    report = corvane.validate_pdf_bytes(data)
    subtype = [f for f in report.failures if f.rule_id == "PDFA1B-ANNOTATION-SUBTYPE-001"]
    assert len(subtype) == 1
    assert subtype[0].message == "annotation 0 on page 1 has a missing or forbidden /Subtype"


def test_a_hundred_thousand_annotations_are_judged():
    count = 100_000
    data = annotated_document(["<< /Subtype /Sound /F 4 /Rect [0 0 0 0] >>"] * count, inline=True)
    report = corvane.validate_pdf_bytes(data)
    subtype = [f for f in report.failures if f.rule_id == "PDFA2B-ANNOTATION-SUBTYPE-001"]
    assert len(subtype) == 1
    assert report.checks.failed >= count
