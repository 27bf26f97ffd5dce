"""Enumerations that cross the boundary of the native module."""

from __future__ import annotations

import enum
from typing import Union

__all__ = ["ValidationProfile", "FailureCategory"]


class ValidationProfile(str, enum.Enum):
    """A conformance profile; the value is the short token used in reports and JSON."""

    PDFA_1B = "1b"
    PDFA_1A = "1a"
    PDFA_2B = "2b"
    PDFA_2A = "2a"
    PDFA_2U = "2u"
    PDFA_3B = "3b"
    PDFA_3A = "3a"
    PDFA_3U = "3u"
    PDFUA_1 = "ua1"

    def __str__(self) -> str:
        return self.value

    @classmethod
    def parse(cls, name: Union[str, "ValidationProfile"]) -> "ValidationProfile":
        """The profile a name denotes, read as leniently as validations read it ("PDF/A-2b",
        "pdfa2b", "2b", "PDF/UA-1", "ua1", or a member). Raises ValueError "unknown
        validation profile: ..." for a name that denotes none, TypeError for a non-text."""
        from ._corvane import _parse_profile  # the native module imports this one

        return _parse_profile(name)

    @property
    def display_name(self) -> str:
        """The profile's conventional name, such as "PDF/A-2u" or "PDF/UA-1"."""
        if self.value.startswith("ua"):
            return "PDF/UA-" + self.value[2:]
        return "PDF/A-" + self.value


class FailureCategory(str, enum.Enum):
    """Whether a failed rule concerns the document's metadata or its content."""

    METADATA = "metadata"
    CONFORMANCE = "conformance"

    def __str__(self) -> str:
        return self.value
