import json
import os
import threading

import pytest

import corvane
from corvane import _corvane
from corvane._enums import FailureCategory, ValidationProfile
from tests.fixtures.pdf_builder import Defects, PdfBuilder, minimal_document

# A document that passes every implemented rule of the profile it declares.
CLEAN = minimal_document(declare="1b")
UNDECLARED = minimal_document()


def test_module_surface_and_exceptions():
    assert _corvane.__all__ == [
        "ValidationError", "ParseError", "SafetyLimitError", "ProfileError", "SafetyLimits",
        "PdfObjectId", "ValidationFailure", "ValidationCounts", "ValidationCheckCounts",
        "PdfDocument", "ValidationReport", "is_pdf_compliant", "is_pdf_compliant_bytes",
        "validate_pdf", "validate_pdf_bytes",
    ]
    for name in ("ParseError", "SafetyLimitError", "ProfileError"):
        error = getattr(_corvane, name)
        assert issubclass(error, _corvane.ValidationError)
        assert f"{error.__module__}.{error.__qualname__}" == f"_corvane.{name}"
        assert error.__doc__ is None
    assert issubclass(_corvane.ValidationError, Exception)
    with pytest.raises(TypeError):
        _corvane.ValidationReport()


@pytest.mark.parametrize("profile", ["PDF/UA-1", "pdfua1", " ua-1 ", ValidationProfile.PDFUA_1])
def test_profile_spellings_select_the_same_profile(profile):
    report = corvane.validate_pdf_bytes(minimal_document(declare="ua1"), profile=profile)
    assert report.profile is ValidationProfile.PDFUA_1


@pytest.mark.parametrize(
    "profile, error, message",
    [
        (3, TypeError, "profile must be a ValidationProfile, a string, or None"),
        (b"1b", TypeError, "profile must be a ValidationProfile, a string, or None"),
        ("PDF/A-9z", ValueError, "unknown validation profile: PDF/A-9z"),
    ],
)
def test_bad_profiles(profile, error, message):
    with pytest.raises(error) as raised:
        corvane.validate_pdf_bytes(CLEAN, profile=profile)
    assert str(raised.value) == message


def test_errors_map_to_their_exceptions(tmp_path):
    with pytest.raises(corvane.ProfileError) as raised:
        corvane.validate_pdf_bytes(UNDECLARED)
    assert str(raised.value) == (
        "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is required"
    )
    with pytest.raises(FileNotFoundError):
        corvane.validate_pdf(tmp_path / "missing.pdf", profile="1b")
    with pytest.raises(OSError) as raised:
        corvane.validate_pdf(tmp_path, profile="1b")
    assert not isinstance(raised.value, corvane.ValidationError)
    limits = corvane.SafetyLimits(max_input_size=10)
    for call in (corvane.validate_pdf_bytes, corvane.is_pdf_compliant_bytes):
        with pytest.raises(corvane.SafetyLimitError) as raised:
            call(b"x" * 11, profile="1b", limits=limits)
        assert str(raised.value) == "input is 11 bytes, exceeding the 10-byte limit"
    path = tmp_path / "eleven.pdf"
    path.write_bytes(b"x" * 11)
    with pytest.raises(corvane.SafetyLimitError):
        corvane.validate_pdf(path, profile="1b", limits=limits)
    with pytest.raises(corvane.ParseError):  # within the limit, so it reaches the reader
        corvane.validate_pdf_bytes(b"x" * 10, profile="1b", limits=limits)


def test_argument_types():
    with pytest.raises(TypeError):
        corvane.validate_pdf_bytes("not bytes", profile="1b")
    with pytest.raises(TypeError):
        corvane.validate_pdf(42, profile="1b")
    with pytest.raises(TypeError):
        corvane.validate_pdf_bytes(CLEAN, "1b")  # profile is keyword-only
    with pytest.raises(TypeError):
        corvane.validate_pdf_bytes(CLEAN, profile="1b", limits={"max_input_size": 1})


def test_report_objects_and_renderings(tmp_path):
    path = tmp_path / "clean.pdf"
    path.write_bytes(CLEAN)
    report = corvane.validate_pdf(path, profile="1b")
    assert report.source == str(path)
    assert repr(report) == 'ValidationReport(profile="1b", is_compliant=true, failures=0)'
    assert report.is_compliant and report.failures == []
    assert repr(report.rules) == "ValidationCounts(total=134, passed=134, failed=0)"
    assert repr(report.checks) == "ValidationCheckCounts(failed=0)"
    assert report.document.version == "1.7"
    assert json.loads(report.to_json())["file"] == str(path)
    assert str(report).splitlines()[:3] == [
        "PDF/A validation", "Profile: PDF/A-1b", "Result: no failures in implemented checks",
    ]

    broken = minimal_document(declare="2u", defects=Defects(header_prefix=b" ", binary_comment=False, after_eof=b"\n\n"))
    report = corvane.validate_pdf_bytes(broken, profile="PDF/A-2u")
    assert report.source is None
    assert [f.rule_id for f in report.failures] == [
        "PDFA2U-HEADER-001", "PDFA2U-HEADER-BINARY-COMMENT-001", "PDFA2U-POST-EOF-DATA-001",
    ]
    first = report.failures[0]
    assert first.category is FailureCategory.CONFORMANCE and first.object_id is None
    assert repr(first) == (
        'ValidationFailure(rule_id="PDFA2U-HEADER-001", category=Conformance, '
        'message="the file must start with a PDF header in the form %PDF-n.m")'
    )
    assert report.failures is not report.failures
    report.failures.clear()
    assert len(report.failures) == 3
    document = json.loads(report.to_json())
    assert "file" not in document
    assert document["rules"] == {"total": 146, "passed": 143, "failed": 3}
    assert document["failures"][2] == {
        "rule": "PDFA2U-POST-EOF-DATA-001", "message": "data follows the last %%EOF marker",
        "object_id": None, "category": "conformance",
    }
    assert str(report).splitlines()[-1] == "[PDFA2U-POST-EOF-DATA-001] Conformance: data follows the last %%EOF marker"
    assert bool(corvane.is_pdf_compliant_bytes(broken, profile="1b")) is False
    assert bool(corvane.is_pdf_compliant_bytes(CLEAN, profile="1b")) is True


def test_safety_limits_class():
    limits = corvane.SafetyLimits(max_table_span=None, max_object_count=5)
    assert limits.max_table_span == 1024 and limits.max_object_count == 5
    limits.max_object_count = 7
    assert limits.max_object_count == 7
    assert corvane.SafetyLimits.unlimited().max_reference_depth == 18446744073709551615
    assert corvane.SafetyLimits.DEFAULT_MAX_INPUT_SIZE == 268435456
    assert corvane.SafetyLimits.DEFAULT_MAX_UNICODE_CMAP_MAPPINGS == 1000000
    assert repr(corvane.SafetyLimits()).startswith("SafetyLimits(max_input_size=268435456, max_decoded_stream_size=33554432,")
    assert corvane.SafetyLimits.unlimited.__text_signature__ == "()"
    with pytest.raises(TypeError):
        corvane.SafetyLimits(1)
    with pytest.raises(TypeError):
        corvane.SafetyLimits(max_bogus=1)
    with pytest.raises(OverflowError):
        corvane.SafetyLimits(max_object_count=-1)
    with pytest.raises(OverflowError):
        corvane.SafetyLimits(max_object_count=2**64)
    with pytest.raises(TypeError):
        corvane.SafetyLimits(max_object_count="5")
    with pytest.raises(TypeError):
        limits.max_object_count = None


def test_calls_release_the_interpreter_lock_and_borrow_their_limits(tmp_path):
    # A reader blocked on a FIFO holds its call open: the main thread keeps running
    # (the lock is released) and the borrowed limits refuse writes meanwhile.
    fifo = tmp_path / "input.pdf"
    os.mkfifo(fifo)
    limits = corvane.SafetyLimits()
    results = []
    worker = threading.Thread(target=lambda: results.append(corvane.validate_pdf(fifo, profile="1b", limits=limits)))
    worker.start()
    try:
        for _ in range(200):
            try:
                limits.max_object_count = 1
            except RuntimeError as error:
                assert str(error) == "Already borrowed"
                break
            threading.Event().wait(0.01)
        else:
            pytest.fail("the running call never borrowed its limits")
        # Meanwhile another validation completes on this thread.
        assert corvane.validate_pdf_bytes(minimal_document(declare="2b")).is_compliant
    finally:
        with open(fifo, "wb") as writer:
            writer.write(CLEAN)
        worker.join(timeout=30)
    assert results and results[0].is_compliant
    limits.max_object_count = 1
    assert limits.max_object_count == 1


@pytest.mark.parametrize("data", [b"", b"%PDF", os.urandom(4096), b"\x00" * 100000])
def test_unreadable_bytes_are_a_parse_error(data):
    with pytest.raises(corvane.ParseError, match="^PDF parser rejected the input: "):
        corvane.validate_pdf_bytes(data, profile="1b")


def test_quick_answer_stops_before_a_later_inspectors_limit():
    # A stream whose /Filter leads into a reference cycle: only the stream-safety
    # inspection follows it, and the full run ends there with a limit error.
    builder = PdfBuilder()
    first = builder.reserve()
    second = builder.add(f"{first} 0 R")
    builder.set(first, f"{second} 0 R")
    builder.add_stream(f"/Filter {first} 0 R", b"data")
    pages = builder.add("<< /Type /Pages /Kids [] /Count 0 >>")
    catalog = builder.add(f"<< /Type /Catalog /Pages {pages} 0 R >>")
    data = builder.build(root=catalog)
    with pytest.raises(corvane.SafetyLimitError) as raised:
        corvane.validate_pdf_bytes(data, profile="1b")
    assert str(raised.value) == "reference chain exceeds the configured depth of 256"
    # Without metadata the document fails before any inspector runs.
    assert bool(corvane.is_pdf_compliant_bytes(data, profile="1b")) is False


@pytest.mark.parametrize("declared", ["1b", "2u", "3a", "ua1"])
def test_quick_answer_agrees_with_the_full_report_on_declared_profiles(declared):
    clean = minimal_document(declare=declared)
    assert corvane.validate_pdf_bytes(clean).is_compliant
    quick = corvane.is_pdf_compliant_bytes(clean)
    assert (bool(quick), quick.profile.value, quick.first_failed_rule_id) == (True, declared, None)
    broken = minimal_document(declare=declared, defects=Defects(header_prefix=b" "))
    report = corvane.validate_pdf_bytes(broken)
    assert not report.is_compliant
    quick = corvane.is_pdf_compliant_bytes(broken)
    assert (bool(quick), quick.profile.value) == (False, declared)
    assert quick.first_failed_rule_id in {failure.rule_id for failure in report.failures}
