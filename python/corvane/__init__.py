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

from ._corvane import (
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
    is_pdf_compliant,
    is_pdf_compliant_bytes,
    validate_pdf,
    validate_pdf_bytes,
)
from ._enums import FailureCategory, ValidationProfile
from .batch import ReportSnapshot, validate_many
from .reference import RuleInfo, rule_info, rules

__version__ = "0.1.0"

__all__ = [
    "FailureCategory",
    "ParseError",
    "PdfDocument",
    "PdfObjectId",
    "ProfileError",
    "ReportSnapshot",
    "RuleInfo",
    "SafetyLimitError",
    "SafetyLimits",
    "ValidationCheckCounts",
    "ValidationCounts",
    "ValidationError",
    "ValidationFailure",
    "ValidationProfile",
    "ValidationReport",
    "is_pdf_compliant",
    "is_pdf_compliant_bytes",
    "rule_info",
    "rules",
    "validate_many",
    "validate_pdf",
    "validate_pdf_bytes",
]
