"""Output intents and DeviceN colour spaces, end to end through the public API."""

import corvane
from tests.fixtures.pdf_builder import PdfBuilder


def icc_profile(device_class: bytes, color_space: bytes, major: int) -> bytes:
    header = bytearray(128)
    header[8] = major
    header[12:16] = device_class
    header[16:20] = color_space
    return bytes(header)


def document(*, intents, extra_objects=()):
    """One empty page; `intents` are (subtype, profile bytes or an object number)."""
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    page = builder.add(f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 612 792] /Resources << >> >>")
    builder.set(pages, f"<< /Type /Pages /Kids [{page} 0 R] /Count 1 >>")
    refs = []
    for subtype, profile in intents:
        number = profile if isinstance(profile, int) else builder.add_stream("/N 3", profile)
        refs.append(builder.add(f"<< /Type /OutputIntent /S /{subtype} /DestOutputProfile {number} 0 R >>"))
    for body in extra_objects:
        builder.add(body)
    intents_entry = " /OutputIntents [" + " ".join(f"{r} 0 R" for r in refs) + "]" if refs else ""
    builder.set(catalog, f"<< /Type /Catalog /Pages {pages} 0 R{intents_entry} >>")
    return builder.build(root=catalog)


COLOUR_RULES = ("OUTPUTINTENT-", "ICCBASED-", "DEVICEN-", "SEPARATION-", "DEVICE-")


def colour_failures(data, profile):
    """The colour failures by rule id without the profile prefix; the documents carry no
    metadata, so other rules fail too."""
    report = corvane.validate_pdf_bytes(data, profile=profile)
    prefix = "PDFA" + profile.upper() + "-"
    failures = {f.rule_id.removeprefix(prefix): f for f in report.failures}
    return {rule: f for rule, f in failures.items() if rule.startswith(COLOUR_RULES)}


def test_output_intents_with_different_profiles_fail_identity_and_version():
    rgb_v2 = icc_profile(b"mntr", b"RGB ", 2)
    rgb_v4 = icc_profile(b"mntr", b"RGB ", 4)
    data = document(intents=[("GTS_PDFA1", rgb_v2), ("GTS_PDFA1", rgb_v4)])
    pdfa1 = colour_failures(data, "1b")
    assert set(pdfa1) == {"OUTPUTINTENT-001", "OUTPUTINTENT-IDENTITY-001"}
    assert pdfa1["OUTPUTINTENT-001"].message == (
        '6 0: ICC output profile has class "mntr", colour space "RGB ", and version 4.0'
    )
    assert pdfa1["OUTPUTINTENT-001"].object_id.object_number == 6
    assert pdfa1["OUTPUTINTENT-IDENTITY-001"].message == (
        "output intents reference different indirect destination profiles: 4 0 and 6 0"
    )
    # Version 4 profiles are allowed from PDF/A-2 on.
    assert set(colour_failures(data, "2b")) == {"OUTPUTINTENT-IDENTITY-001"}
    assert bool(corvane.is_pdf_compliant_bytes(data, profile="2b")) is False

    shared = document(intents=[("GTS_PDFA1", rgb_v2), ("GTS_PDFA1", 4)])
    assert colour_failures(shared, "2b") == {}


def test_devicen_spaces_anywhere_in_the_document_are_checked():
    names = " ".join(f"/Spot{i}" for i in range(9))
    data = document(
        intents=[("GTS_PDFA1", icc_profile(b"prtr", b"CMYK", 2))],
        extra_objects=[f"<< /CS [/DeviceN [{names}] /DeviceCMYK 1 0 R] >>"],
    )
    pdfa1 = colour_failures(data, "1b")
    assert set(pdfa1) == {"DEVICEN-COMPONENTS-001"}
    assert pdfa1["DEVICEN-COMPONENTS-001"].message == "an object uses a DeviceN colour space with 9 components"
    assert set(colour_failures(data, "2b")) == {"DEVICEN-COLORANTS-001"}
