"""Graphics states, transparency and JPEG 2000 images, end to end through the public API."""

import struct
import zlib

import pytest

import corvane
from tests.fixtures.pdf_builder import PdfBuilder


def code_stream(channels: int) -> bytes:
    """A JPEG 2000 code stream whose SIZ segment declares `channels` 8-bit components."""
    body = struct.pack(">H", 0) + bytes(32) + struct.pack(">H", channels) + bytes([7, 1, 1]) * channels
    return b"\xff\x4f\xff\x51" + struct.pack(">H", len(body) + 2) + body + b"\xff\xd9"


def document(image_filter: str, image_data: bytes, extgstate: str = "<< >>") -> bytes:
    """One page that selects `extgstate` and paints one image stored with `image_filter`."""
    builder = PdfBuilder()
    catalog = builder.reserve()
    pages = builder.reserve()
    image = builder.add_stream(
        f"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
        f"/BitsPerComponent 8 /Filter {image_filter}",
        image_data,
    )
    state = builder.add(extgstate)
    content = builder.add_stream("", b"/GS0 gs /Im0 Do")
    page = builder.add(
        f"<< /Type /Page /Parent {pages} 0 R /MediaBox [0 0 1 1] /Contents {content} 0 R "
        f"/Resources << /XObject << /Im0 {image} 0 R >> /ExtGState << /GS0 {state} 0 R >> >> >>"
    )
    builder.set(pages, f"<< /Type /Pages /Kids [{page} 0 R] /Count 1 >>")
    builder.set(catalog, f"<< /Type /Catalog /Pages {pages} 0 R >>")
    return builder.build(root=catalog)


def graphics_failures(data: bytes, profile: str) -> dict:
    report = corvane.validate_pdf_bytes(data, profile=profile)
    prefix = "PDFA" + profile.upper() + "-"
    wanted = ("JPEG2000-", "EXTGSTATE-", "TRANSPARENCY-")
    return {
        f.rule_id.removeprefix(prefix): f
        for f in report.failures
        if f.rule_id.removeprefix(prefix).startswith(wanted)
    }


def test_blend_modes_and_jpeg2000_channels_per_profile() -> None:
    data = document("[/FlateDecode /JPXDecode]", zlib.compress(code_stream(2)), "<< /BM /Multiply >>")
    pdfa2 = graphics_failures(data, "2b")
    assert set(pdfa2) == {"JPEG2000-CHANNELS-001", "TRANSPARENCY-GROUP-CS-001"}
    channels = pdfa2["JPEG2000-CHANNELS-001"]
    assert channels.message == "has 2 colour channels"
    assert channels.object_id.object_number == 3
    pdfa1 = graphics_failures(data, "1b")
    assert set(pdfa1) == {"EXTGSTATE-BLEND-MODE-001"}
    assert pdfa1["EXTGSTATE-BLEND-MODE-001"].message == (
        "used ExtGState dictionary has /BM /Multiply outside PDF/A-1's allowed set"
    )
    assert bool(corvane.is_pdf_compliant_bytes(data, profile="2b")) is False


def test_jpeg2000_data_that_its_filters_cannot_decode_is_no_error() -> None:
    data = document("[/FlateDecode /JPXDecode]", b"not flate data")
    assert graphics_failures(data, "2b") == {}


def test_jpeg2000_data_past_the_stream_bound_ends_the_run() -> None:
    stream = code_stream(3)
    data = document("/JPXDecode", stream)
    limits = corvane.SafetyLimits(max_decoded_stream_size=len(stream) - 1)
    with pytest.raises(corvane.SafetyLimitError):
        corvane.validate_pdf_bytes(data, profile="2b", limits=limits)
    assert graphics_failures(data, "2b") == {}
