"""Stream lengths, stream end-of-lines and cross-reference layouts as ordinary writers
produce them: right files pass, and the faults are still found under their own rules."""

from __future__ import annotations

from typing import List, Optional

import pytest

import corvane
from tests.fixtures.pdf_builder import Defects, one_page_document


def rules_fired(extra_object: Optional[bytes] = None, *, defects: Optional[Defects] = None,
                table_edit: Optional[bytes] = None) -> List[str]:
    """The failed rules (without profile prefix) of a one-page document with an optional
    further object; `table_edit` replaces the subsection header line of the table."""
    data = one_page_document(extra_object, defects=defects)
    if table_edit is not None:
        header_start = data.rindex(b"\nxref\n") + 6
        header_end = data.index(b"\n", header_start)
        data = data[:header_start] + table_edit.replace(b"N", data[header_start + 2 : header_end]) + data[header_end:]
    report = corvane.validate_pdf_bytes(data, profile="1b")
    return [failure.rule_id.split("-", 1)[1] for failure in report.failures]


@pytest.mark.parametrize(
    ("stream", "length", "eol"),
    [
        # Data whose last byte is CR, then the LF of the end-of-line: the length is right.
        (b"<< /Length 3 >>\nstream\nAB\r\nendstream", False, False),
        (b"<< /Length 3 >>\nstream\r\nAB\r\r\nendstream", False, False),
        # Data that runs straight into the keyword: the end-of-line is missing, not the length.
        (b"<< /Length 3 >>\nstream\nABCendstream", False, True),
        # The faults themselves.
        (b"<< /Length 4 >>\nstream\nAB\r\nendstream", True, False),
        (b"<< /Length 2 >>\nstream\nABC\nendstream", True, False),
        (b"<< /Length 2 >>\nstream\nABCendstream", True, True),
    ],
)
def test_stream_length_and_end_of_line(stream: bytes, length: bool, eol: bool) -> None:
    fired = rules_fired(stream)
    assert ("STREAM-LENGTH-001" in fired) == length
    assert ("STREAM-EOL-001" in fired) == eol


@pytest.mark.parametrize(
    ("table_edit", "trailer_id", "trailer_rule", "eol_rule"),
    [
        (b"0 N ", True, False, False),   # a trailing space after the count
        (b" 0 N", True, False, True),    # a leading space is an end-of-line finding
        (b"0 N", False, True, False),    # a trailer without /ID
        (b"0 N ", False, True, False),
    ],
)
def test_padded_subsection_headers_keep_the_trailer_in_view(
    table_edit: bytes, trailer_id: bool, trailer_rule: bool, eol_rule: bool
) -> None:
    fired = rules_fired(defects=Defects(trailer_id=trailer_id), table_edit=table_edit)
    assert ("TRAILER-ID-001" in fired) == trailer_rule
    assert ("XREF-EOL-001" in fired) == eol_rule
