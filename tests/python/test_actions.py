"""End-to-end runs over documents with actions and outlines: the action rules reach the
report under the profiles that read them, and large outlines validate in bounded work."""

import pytest

import corvane
from tests.fixtures.pdf_builder import PdfBuilder, declaration_packet


def document(catalog_entries="", *, declare="2b", objects=None, lang=True):
    """A one-page document; `objects` maps a placeholder such as "{outline}" in
    `catalog_entries` to a function that adds objects and returns an object number."""
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    page = builder.add_empty_page(pages)
    builder.set(pages, f"<< /Type /Pages /Kids [{page} 0 R] /Count 1 >>")
    for placeholder, add in (objects or {}).items():
        catalog_entries = catalog_entries.replace(placeholder, str(add(builder)))
    packet = declaration_packet(declare)
    metadata = builder.add_stream("/Type /Metadata /Subtype /XML", packet)
    entries = f"/Type /Catalog /Pages {pages} 0 R /Metadata {metadata} 0 R {catalog_entries}"
    if lang:
        entries += " /Lang (en-US)"
    builder.set(catalog, f"<< {entries} >>")
    return builder.build(root=catalog)


def outline(siblings, levels=1):
    """An outline with `levels` nested levels whose innermost level has `siblings` items."""

    def add(builder):
        first = builder.reserve()
        numbers = [builder.reserve() for _ in range(siblings - 1)]
        level = [first] + numbers
        for index, number in enumerate(level):
            following = f"/Next {level[index + 1]} 0 R" if index + 1 < len(level) else ""
            builder.set(number, f"<< /Title (item {index}) {following} >>")
        top = first
        for _ in range(levels - 1):
            top = builder.add(f"<< /Title (level) /First {top} 0 R >>")
        return builder.add(f"<< /Type /Outlines /First {top} 0 R >>")

    return {"{outline}": add}


def rule_ids(report):
    return [failure.rule_id for failure in report.failures]


def test_three_hundred_bookmarks_on_one_level_validate():
    data = document("/Outlines {outline} 0 R", objects=outline(300))
    report = corvane.validate_pdf_bytes(data, profile="PDF/A-2b")
    assert not any("ACTION" in rule for rule in rule_ids(report))

    report = corvane.validate_pdf_bytes(
        document("/Outlines {outline} 0 R", declare="ua1", objects=outline(300), lang=False)
    )
    [failure] = [f for f in report.failures if f.rule_id == "PDFUA1-OUTLINE-LANGUAGE-001"]
    assert failure.message == "outline item is an outline entry"


def test_outline_nesting_is_bounded_by_the_reference_depth():
    data = document("/Outlines {outline} 0 R", objects=outline(1, levels=300))
    with pytest.raises(corvane.SafetyLimitError):
        corvane.validate_pdf_bytes(data, profile="PDF/A-2b")


@pytest.mark.parametrize(
    ("profile", "expected"),
    [
        ("PDF/A-1b", ["PDFA1B-ACTION-TYPE-001", "PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001"]),
        ("PDF/A-2b", ["PDFA2B-ACTION-TYPE-001", "PDFA2B-CATALOG-ADDITIONAL-ACTIONS-001"]),
        ("PDF/UA-1", []),
    ],
)
def test_forbidden_actions_reach_the_report(profile, expected):
    data = document("/OpenAction << /S /JavaScript /JS (app.alert(1)) >> /AA << >>")
    report = corvane.validate_pdf_bytes(data, profile=profile)
    assert [rule for rule in rule_ids(report) if "ACTION" in rule] == expected
    assert bool(corvane.is_pdf_compliant_bytes(data, profile=profile)) is (
        not expected and report.is_compliant
    )


def test_media_clip_rules_under_pdfua():
    data = document(
        "/OpenAction << /S /Rendition /R << /S /MR /C << /CT (video/mp4) /Alt [(en) ()] >> >> >>",
        declare="ua1",
    )
    report = corvane.validate_pdf_bytes(data)
    assert "PDFUA1-MEDIA-CLIP-ALT-001" in rule_ids(report)
    assert "PDFUA1-MEDIA-CLIP-CT-001" not in rule_ids(report)
