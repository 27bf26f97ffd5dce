"""corvane: fast PDF/A and PDF/UA conformance validation.

    >>> import corvane
    >>> report = corvane.validate_pdf("document.pdf", profile="PDF/A-2b")
    >>> report.is_compliant
    >>> print(report)            # the text report
    >>> report.to_json()         # the compact JSON report
    >>> corvane.is_pdf_compliant("document.pdf")   # stops at the first failure
    >>> corvane.rule_info("PDFA2B-FONT-WIDTHS-001")   # what a rule means, its clauses, the fix

The work runs in native code with the interpreter lock released, so threads validate
files in parallel; `corvane.validate_many(paths)` does that for a batch, on its own thread
pool or on any `concurrent.futures.Executor`, such as a Dask cluster's.
"""

from __future__ import annotations

import re
import warnings
from importlib import metadata
from pathlib import Path
from typing import Any

from ._corvane import (
    ComplianceResult,
    ParseError,
    PdfDocument,
    PdfObjectId,
    ProfileError,
    SafetyLimitError,
    SafetyLimits,
    ValidationCheckCounts,
    ValidationCounts,
    ValidationError,
    ValidationFailure,
    ValidationReport,
    declared_profiles,
    is_pdf_compliant,
    is_pdf_compliant_bytes,
    validate_pdf,
    validate_pdf_bytes,
)
from ._enums import FailureCategory, ValidationProfile
from .batch import validate_many
from .reference import RuleInfo, rule_info, rules


def _version() -> str:
    """The version of the installed distribution; run in place from a checkout, the one
    its pyproject.toml gives, which is where the distribution's comes from."""
    try:
        return metadata.version("corvane")
    except metadata.PackageNotFoundError:
        pyproject = Path(__file__).resolve().parents[2] / "pyproject.toml"
        found = re.search(r'^\[project\][^[]*?^version\s*=\s*"([^"]+)"', pyproject.read_text(encoding="utf-8"), re.M)
        if found is None:
            raise RuntimeError(f"no project version in {pyproject}") from None
        return found.group(1)


__version__ = _version()


def __getattr__(name: str) -> Any:
    # Reports now travel between processes as they are; the name of the copies that did
    # before stays for code that imports it.
    if name == "ReportSnapshot":
        warnings.warn(
            "corvane.ReportSnapshot is deprecated: every executor now yields ValidationReport",
            DeprecationWarning,
            stacklevel=2,
        )
        return ValidationReport
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


__all__ = [
    "ComplianceResult",
    "FailureCategory",
    "ParseError",
    "PdfDocument",
    "PdfObjectId",
    "ProfileError",
    "RuleInfo",
    "SafetyLimitError",
    "SafetyLimits",
    "ValidationCheckCounts",
    "ValidationCounts",
    "ValidationError",
    "ValidationFailure",
    "ValidationProfile",
    "ValidationReport",
    "declared_profiles",
    "is_pdf_compliant",
    "is_pdf_compliant_bytes",
    "rule_info",
    "rules",
    "validate_many",
    "validate_pdf",
    "validate_pdf_bytes",
]
