"""The Python surface around the validations: pickling, the quick answer's result, bytes
given where a path belongs, the profile parser, declared profiles and the limits table."""

from __future__ import annotations

import os
import pickle
import subprocess
import sys
from pathlib import Path
from typing import Any, Callable

import pytest

import corvane
from corvane import ValidationProfile
from corvane.batch import LIMIT_NAMES
from corvane.cli import _build_parser
from tests.fixtures.pdf_builder import Defects, minimal_document, xmp_packet

PACKAGE_ROOT = Path(corvane.__file__).resolve().parent.parent
# Fails the header rules, so the report has failures to carry.
BROKEN = minimal_document(declare="1b", defects=Defects(header_prefix=b" ", binary_comment=False))


def attributes(report: corvane.ValidationReport) -> tuple[Any, ...]:
    return (
        report.source, report.profile, report.is_compliant, report.rules, report.checks, report.document,
        [(f.rule_id, f.message, f.object_id, f.category) for f in report.failures],
    )


def test_a_report_pickles_whole(tmp_path: Path) -> None:
    path = tmp_path / "broken.pdf"
    path.write_bytes(BROKEN)
    report = corvane.validate_pdf(path)
    assert report.failures
    restored = pickle.loads(pickle.dumps(report))
    assert type(restored) is corvane.ValidationReport
    assert restored == report
    assert attributes(restored) == attributes(report)
    assert (str(restored), restored.to_json(), repr(restored)) == (str(report), report.to_json(), repr(report))
    # Each part travels on its own too.
    for part in (report.rules, report.checks, report.document, *report.failures):
        assert pickle.loads(pickle.dumps(part)) == part
        assert hash(pickle.loads(pickle.dumps(part))) == hash(part)


def test_the_snapshot_name_is_a_deprecated_alias() -> None:
    with pytest.warns(DeprecationWarning, match="ReportSnapshot"):
        assert corvane.ReportSnapshot is corvane.ValidationReport


@pytest.mark.parametrize(
    ("kind", "state", "error"),
    [
        ("ValidationReport", (None,), TypeError),
        ("PdfObjectId", (1, 70000), ValueError),
        ("ValidationFailure", (b"R", b"m", None, "neither"), ValueError),
        ("ValidationCounts", (1, -1, 0), ValueError),
        ("Unknown", (), ValueError),
    ],
)
def test_a_malformed_state_is_refused(kind: str, state: tuple[Any, ...], error: type) -> None:
    with pytest.raises(error):
        corvane._corvane._restore(kind, state)


def test_the_quick_answer_is_a_result_that_reads_as_a_bool() -> None:
    failed = corvane.is_pdf_compliant_bytes(BROKEN)
    passed = corvane.is_pdf_compliant_bytes(minimal_document(declare="2u"))
    assert (bool(failed), failed == False, failed.is_compliant) == (False, True, False)  # noqa: E712
    assert (bool(passed), passed == True, passed.first_failed_rule_id) == (True, True, None)  # noqa: E712
    assert (failed.profile, passed.profile) == (ValidationProfile.PDFA_1B, ValidationProfile.PDFA_2U)
    report = corvane.validate_pdf_bytes(BROKEN)
    assert failed.first_failed_rule_id in {failure.rule_id for failure in report.failures}
    assert pickle.loads(pickle.dumps(failed)) == failed


@pytest.mark.parametrize("call", [corvane.validate_pdf, corvane.is_pdf_compliant])
@pytest.mark.parametrize("data", [minimal_document(declare="1b"), b"%PDF-1.7 ...", b"name\0with a NUL"])
def test_a_document_given_as_a_path_names_the_bytes_function(call: Callable[..., Any], data: bytes) -> None:
    with pytest.raises(TypeError, match=f"{call.__name__}_bytes"):
        call(data)


def test_bytes_paths_still_work(tmp_path: Path) -> None:
    path = tmp_path / "broken.pdf"
    path.write_bytes(BROKEN)
    assert corvane.validate_pdf(os.fsencode(path)).to_json() == corvane.validate_pdf(path).to_json()
    assert not corvane.is_pdf_compliant(os.fsencode(path))


@pytest.mark.parametrize(
    ("name", "expected"),
    [
        ("PDF/A-2b", ValidationProfile.PDFA_2B),
        (" pdfa_3U ", ValidationProfile.PDFA_3U),
        ("PDF/UA-1", ValidationProfile.PDFUA_1),
        (ValidationProfile.PDFA_1A, ValidationProfile.PDFA_1A),
        ("PDF/A-9z", ValueError("unknown validation profile: PDF/A-9z")),
        (3, TypeError("profile must be a ValidationProfile, a string, or None")),
    ],
)
def test_profile_names_parse_as_validations_read_them(name: Any, expected: Any) -> None:
    if isinstance(expected, Exception):
        with pytest.raises(type(expected), match=str(expected)):
            ValidationProfile.parse(name)
    else:
        assert ValidationProfile.parse(name) is expected


@pytest.mark.parametrize(
    ("packet", "expected"),
    [
        (xmp_packet(part="2", conformance="A", ua_part="1"), [ValidationProfile.PDFA_2A, ValidationProfile.PDFUA_1]),
        (xmp_packet(ua_part="1"), [ValidationProfile.PDFUA_1]),
        (None, []),
        (xmp_packet(part="2", conformance="A", ua_part="7"), corvane.ProfileError),
    ],
)
def test_declared_profiles(tmp_path: Path, packet: Any, expected: Any) -> None:
    data = minimal_document(packet=packet)
    path = tmp_path / "declared.pdf"
    path.write_bytes(data)
    for source in (data, path, str(path)):
        if isinstance(expected, list):
            assert corvane.declared_profiles(source) == expected
        else:
            with pytest.raises(expected):
                corvane.declared_profiles(source)


def test_a_single_answer_names_both_declarations() -> None:
    data = minimal_document(packet=xmp_packet(part="2", conformance="A", ua_part="1"))
    with pytest.raises(corvane.ProfileError, match=r"\(PDF/A-2a and PDF/UA-1\); name one of them"):
        corvane.validate_pdf_bytes(data)


def test_every_safety_limit_is_a_command_line_option() -> None:
    limits = corvane.SafetyLimits()
    # The fields in the library's order, as its repr lists them.
    assert repr(limits) == "SafetyLimits(" + ", ".join(f"{name}={getattr(limits, name)}" for name in LIMIT_NAMES) + ")"
    options = {action.dest: action for action in _build_parser()._actions}
    for name in LIMIT_NAMES:
        assert options[name].option_strings == [f"--{name.replace('_', '-')}"]
        default = getattr(corvane.SafetyLimits, f"DEFAULT_{name.upper()}")
        assert options[name].help == f"{getattr(corvane.SafetyLimits, name).__doc__} (default: {default})"


def test_a_module_that_cannot_be_set_up_fails_its_import() -> None:
    # Without its enumerations the native module cannot start; the import fails, the
    # interpreter carries on.
    script = (
        "import sys; sys.modules['corvane._enums'] = None\n"
        "try:\n    import corvane\nexcept ImportError as error:\n    print('ImportError', error)\n"
    )
    result = subprocess.run(
        [sys.executable, "-c", script],
        capture_output=True,
        text=True,
        env={**os.environ, "PYTHONPATH": str(PACKAGE_ROOT)},
        timeout=60,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("ImportError the native module of corvane could not be set up")
