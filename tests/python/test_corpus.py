"""Smoke run over the sample of the public conformance suite that sits beside the
checkout: every file yields a report or a defined validation error, quickly."""

import csv
import time
from pathlib import Path

import pytest

import corvane

CORPUS = Path(__file__).resolve().parents[2].parent / "shared" / "corpus"
MANIFEST = CORPUS / "manifest.tsv"


def manifest_rows():
    with MANIFEST.open(newline="", encoding="utf-8") as handle:
        return list(csv.DictReader(handle, delimiter="\t"))


@pytest.mark.skipif(not MANIFEST.exists(), reason="the conformance suite sample is not beside this checkout")
def test_every_corpus_file_gives_a_report_or_a_defined_error():
    rows = manifest_rows()
    assert rows
    outcomes = {"report": 0, "error": 0}
    slowest = (0.0, "")
    for row in rows:
        path = CORPUS / row["path"]
        started = time.perf_counter()
        try:
            report = corvane.validate_pdf(path, profile=row["profile"])
            assert report.profile.value == row["profile"]
            # The quick answer and the full report agree.
            assert corvane.is_pdf_compliant(path, profile=row["profile"]) == report.is_compliant, row["path"]
            outcomes["report"] += 1
        except corvane.ValidationError:
            outcomes["error"] += 1
        elapsed = time.perf_counter() - started
        slowest = max(slowest, (elapsed, row["path"]))
    assert outcomes["report"] > len(rows) // 2, outcomes
    assert slowest[0] < 10, slowest
