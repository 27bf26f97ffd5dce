"""The rule reference: complete for every rule id, reachable from any profile's form of an
id, and its clauses borne out by the conformance-suite sample."""

from __future__ import annotations

import json
import re
import subprocess
import sys
from collections import Counter, defaultdict
from pathlib import Path
from typing import Dict, List, Set, Tuple

import pytest

import corvane
from corvane import FailureCategory, ValidationProfile
from corvane._corvane import rule_rows
from corvane.reference import clause_text, profile_family, reference_texts

from test_conformance import ROOT, conformance

PACKAGE_ROOT = Path(corvane.__file__).resolve().parent.parent


def test_every_rule_row_has_a_title_an_explanation_and_a_fix() -> None:
    rows = {rule_id: (profiles, category) for rule_id, profiles, category in rule_rows()}
    # Both ways: no rule row without reference texts, and no texts for an id without a row.
    assert set(reference_texts()) == set(rows)
    infos = corvane.rules()
    assert [info.id for info in infos] == sorted(rows)
    for info in infos:
        assert (info.profiles, info.category) == rows[info.id]
        for text in (info.title, info.explanation, info.fix):
            assert text.strip() == text and text and "\n" not in text, info.id
        for numbers in info.clauses.values():
            assert numbers and all(re.fullmatch(r"\d+(\.\d+)*", number) for number in numbers), info.id
        # Clauses only of the standards whose profiles evaluate the rule.
        assert set(info.clauses) <= {profile_family(profile) for profile in info.profiles}, info.id


@pytest.mark.parametrize(
    ("rule_id", "profiles", "category"),
    [
        ("PDFA1A-LANG-001", ("1a", "2a", "3a"), FailureCategory.CONFORMANCE),
        ("PDFA1A-UNICODE-MAPPING-001", ("1a", "2a", "2u", "3a", "3u"), FailureCategory.CONFORMANCE),
        ("PDFA1B-LINEARIZED-TRAILER-ID-001", ("1b", "1a"), FailureCategory.CONFORMANCE),
        ("PDFA1B-ID-CONFORMANCE-001", ("1b", "2b", "2u", "3b", "3u"), FailureCategory.METADATA),
        ("PDFUA1-HEADER-001", ("ua1",), FailureCategory.CONFORMANCE),
    ],
)
def test_profiles_and_category_come_from_the_rule_rows(
    rule_id: str, profiles: Tuple[str, ...], category: FailureCategory
) -> None:
    info = corvane.rule_info(rule_id)
    assert info.profiles == tuple(ValidationProfile(token) for token in profiles)
    assert info.category is category
    for token in ("1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1"):
        assert (info in corvane.rules(token)) == (token in profiles)


@pytest.mark.parametrize(
    ("asked", "rule", "clause"),
    [
        ("PDFA2B-FONT-WIDTHS-001", "PDFA1B-FONT-WIDTHS-001", "ISO 19005-2 6.2.11.2"),
        ("PDFA1B-FONT-WIDTHS-001", "PDFA1B-FONT-WIDTHS-001", "ISO 19005-1 6.3.2"),
        ("pdfa3u-font-widths-001", "PDFA1B-FONT-WIDTHS-001", "ISO 19005-3 6.2.11.2"),
        # Both PDF/A prefixes become the profile's; the row that profile evaluates is meant.
        ("PDFA2A-ID-CONFORMANCE-001", "PDFA1A-ID-CONFORMANCE-001", "ISO 19005-2 6.6.4"),
        ("PDFA2U-ID-CONFORMANCE-001", "PDFA1B-ID-CONFORMANCE-001", "ISO 19005-2 6.6.4"),
        ("PDFA3U-UNICODE-MAPPING-001", "PDFA1A-UNICODE-MAPPING-001", "ISO 19005-3 6.2.11.7"),
        ("PDFA2B-ICCBASED-CMYK-OVERPRINT-001", "PDFA1B-ICCBased-CMYK-OVERPRINT-001", "ISO 19005-2 6.2.4.2"),
        ("PDFUA1-FILE-SPEC-F-AND-UF-001", "PDFUA1-FILE-SPEC-F-AND-UF-001", "ISO 14289-1 7.11, 7.18.7"),
        ("PDFA1B-CATALOG-001", "PDFA1B-CATALOG-001", ""),
    ],
)
def test_rule_info_takes_any_profiles_form_of_an_id(asked: str, rule: str, clause: str) -> None:
    assert corvane.rule_info(asked).id == rule
    assert clause_text(asked) == clause


@pytest.mark.parametrize("rule_id", ["PDFA1A-HEADER-001", "PDFA4B-HEADER-001", "PDFUA2-HEADER-001", "HEADER-001", ""])
def test_unknown_rule_ids_raise_key_error(rule_id: str) -> None:
    with pytest.raises(KeyError, match="unknown rule id"):
        corvane.rule_info(rule_id)


def test_rules_of_a_profile() -> None:
    def ids(profile: object) -> Set[str]:
        return {info.id for info in corvane.rules(profile)}  # type: ignore[arg-type]

    for profile in ValidationProfile:
        assert ids(profile) == {rule_id for rule_id, profiles, _ in rule_rows() if profile in profiles}
    assert ids("PDF/UA-1") == {rule for rule in ids(None) if rule.startswith("PDFUA1-")}
    assert ids("2b") == ids("PDFA_2B") == ids(ValidationProfile.PDFA_2B)
    with pytest.raises(ValueError, match="unknown validation profile"):
        corvane.rules("PDF/A-4")


def run(*args: object) -> subprocess.CompletedProcess[str]:
    return subprocess.run(
        [sys.executable, "-m", "corvane", *map(str, args)],
        capture_output=True,
        text=True,
        env={"PYTHONPATH": str(PACKAGE_ROOT)},
        timeout=120,
    )


def test_explain_and_rules_commands() -> None:
    explained = run("explain", "PDFA2B-FONT-WIDTHS-001")
    assert explained.returncode == 0, explained.stderr
    info = corvane.rule_info("PDFA1B-FONT-WIDTHS-001")
    lines = explained.stdout.splitlines()
    assert lines[0] == f"PDFA1B-FONT-WIDTHS-001: {info.title}"
    assert lines[2] == "Clauses: ISO 19005-1 6.3.2; ISO 19005-2 6.2.11.2; ISO 19005-3 6.2.11.2"
    assert " ".join(" ".join(lines[3:]).split()) == f"Meaning: {info.explanation} Usual fix: {info.fix}"

    record = json.loads(run("explain", "PDFA2B-FONT-WIDTHS-001", "--format", "json").stdout)
    assert record["clauses"] == {"pdfa1": ["6.3.2"], "pdfa2": ["6.2.11.2"], "pdfa3": ["6.2.11.2"]}

    unknown = run("explain", "PDFA2B-NO-SUCH-RULE-001")
    assert (unknown.returncode, unknown.stdout) == (64, "")
    assert "unknown rule id" in unknown.stderr

    listed = run("rules", "--profile", "ua1").stdout.splitlines()
    assert [line.split()[0] for line in listed] == [info.id for info in corvane.rules("ua1")]
    assert re.fullmatch(r"PDFUA1-FILE-SPEC-F-AND-UF-001 +7\.11, 7\.18\.7 +File specifications have F and UF", next(
        line for line in listed if line.startswith("PDFUA1-FILE-SPEC-F-AND-UF-001")
    ))
    records = json.loads(run("rules", "--format", "json").stdout)
    assert [record["id"] for record in records] == [info.id for info in corvane.rules()]
    assert run("rules", "--profile", "9z").returncode == 64


def test_a_file_named_like_a_command_is_validated(tmp_path: Path) -> None:
    from tests.fixtures.pdf_builder import minimal_document

    (tmp_path / "explain").write_bytes(minimal_document(declare="1b"))
    result = subprocess.run(
        [sys.executable, "-m", "corvane", "explain"],
        capture_output=True,
        text=True,
        cwd=tmp_path,
        env={"PYTHONPATH": str(PACKAGE_ROOT)},
        timeout=120,
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.startswith("PDF/A validation\n")


def test_explain_option_adds_clause_and_title(tmp_path: Path) -> None:
    from tests.fixtures.pdf_builder import Defects, minimal_document

    path = tmp_path / "bad.pdf"
    path.write_bytes(minimal_document(declare="2b", defects=Defects(binary_comment=False)))
    report = corvane.validate_pdf(str(path))
    assert [failure.rule_id for failure in report.failures] == ["PDFA2B-HEADER-BINARY-COMMENT-001"]

    plain, explained = run(path).stdout, run(path, "--explain").stdout
    assert plain == str(report)
    assert explained == f"{report}    ISO 19005-2 6.1.2: Binary comment after the header\n"

    record = json.loads(run(path, "--format", "json", "--explain").stdout)
    expected = json.loads(report.to_json())
    # A header failure names no object, so it sits on no page.
    expected["failures"][0].update(
        pages=[], page_count=0, clause="ISO 19005-2 6.1.2", title="Binary comment after the header"
    )
    assert record == expected
    assert run(path, "--format", "json").stdout == report.to_json() + "\n"


def _family(manifest_profile: str) -> str:
    return "pdfua1" if manifest_profile == "ua1" else "pdfa" + manifest_profile[0]


def _matches(clause: str, numbers: Tuple[str, ...]) -> bool:
    """A clause matches another, or one of its subclauses or enclosing clauses."""
    return any(
        clause == number or clause.startswith(number + ".") or number.startswith(clause + ".") for number in numbers
    )


@pytest.mark.skipif(not (conformance.CORPUS / "manifest.tsv").exists(),
                    reason="the conformance suite sample is not beside this checkout")
def test_clauses_agree_with_the_conformance_sample() -> None:
    """The sample files each fail file under a folder named by the clause it breaks.

    A file may break more than the rule its folder is about, and a rule may fire on a
    file of another folder by the way, so the check looks at the files on which a rule is
    the only one firing: (a) when such a rule carries clauses for the family, the folder
    of at least one of those files matches one; (b) when one folder holds most of those
    files, the rule carries its clause. Clauses match when equal or when one encloses the other (a rule
    may name "6.6.2.3" for the folder "6.6.2.3.3").
    """
    alone: Dict[Tuple[str, str], Counter] = defaultdict(Counter)
    for row in conformance.manifest():
        if row["expected"] != "fail":
            continue
        outcome = conformance.validate(row)
        assert outcome.verdict != "error", outcome.error
        rules = {corvane.rule_info(rule_id).id for rule_id in outcome.rule_ids}
        if len(rules) == 1:
            clause = Path(row["path"]).parent.name.split(" ")[0]
            alone[rules.pop(), _family(row["profile"])][clause] += 1

    disagreements: List[str] = []
    for (rule, family), counts in sorted(alone.items()):
        files = sum(counts.values())
        numbers = corvane.rule_info(rule).clauses.get(family, ())
        clause, most = counts.most_common(1)[0]
        if numbers and not any(_matches(folder, numbers) for folder in counts):
            disagreements.append(f"{rule} {family} {numbers}: alone only in {sorted(counts)}")
        if 2 * most > files and not _matches(clause, numbers):
            disagreements.append(f"{rule} {family} {numbers}: alone on {most} of {files} file(s) in {clause}")
    assert alone and not disagreements, "\n".join(disagreements)
