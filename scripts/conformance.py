#!/usr/bin/env python3
"""Agreement with the conformance-suite sample beside the checkout.

Validates every file of ../shared/corpus/manifest.tsv under the profile the manifest gives,
compares the verdict with the suite's expectation, and prints a table per profile and per
clause folder, then every disagreement with the rule ids we reported. The same rows go to
a TSV file for diffing. Files listed in tests/conformance_expectations.tsv are known
disagreements; they stay in the output, marked with their reason kind.
"""
from __future__ import annotations

import argparse
import csv
import sys
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
CORPUS = ROOT.parent / "shared" / "corpus"
EXPECTATIONS = ROOT / "tests" / "conformance_expectations.tsv"
REASON_KINDS = ("part differs", "suite wrong", "not built")


@dataclass
class Outcome:
    path: str
    profile: str
    expected: str  # "pass" or "fail", as the suite says
    verdict: str  # "pass", "fail" or "error"
    rule_ids: list[str] = field(default_factory=list)
    error: str = ""

    @property
    def clause(self) -> str:
        # files/<profile folder>/<clause folder>/...
        parts = Path(self.path).parts
        return parts[2] if len(parts) > 3 else "."

    @property
    def agrees(self) -> bool:
        return self.verdict == self.expected


def manifest(corpus: Path = CORPUS) -> list[dict[str, str]]:
    with (corpus / "manifest.tsv").open(newline="", encoding="utf-8") as handle:
        return list(csv.DictReader(handle, delimiter="\t"))


def expectations(path: Path = EXPECTATIONS) -> dict[str, tuple[str, str]]:
    """path -> (reason kind, reason) for every known disagreement."""
    if not path.exists():
        return {}
    listed = {}
    with path.open(newline="", encoding="utf-8") as handle:
        for row in csv.DictReader((line for line in handle if not line.startswith("#")), delimiter="\t"):
            listed[row["path"]] = (row["kind"], row["reason"])
    return listed


def validate(row: dict[str, str], corpus: Path = CORPUS) -> Outcome:
    import corvane

    outcome = Outcome(row["path"], row["profile"], row["expected"], "error")
    try:
        report = corvane.validate_pdf(corpus / row["path"], profile=row["profile"])
    except corvane.ValidationError as error:
        outcome.error = f"{type(error).__name__}: {error}"
        return outcome
    outcome.verdict = "pass" if report.is_compliant else "fail"
    outcome.rule_ids = sorted({failure.rule_id for failure in report.failures})
    return outcome


def run(corpus: Path = CORPUS, jobs: int = 2) -> list[Outcome]:
    rows = manifest(corpus)
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(lambda row: validate(row, corpus), rows))


def table(outcomes: list[Outcome], key) -> list[list[str]]:
    groups: dict[str, list[Outcome]] = defaultdict(list)
    for outcome in outcomes:
        groups[key(outcome)].append(outcome)
    groups["all"] = list(outcomes)
    rows = []
    for name, members in sorted(groups.items(), key=lambda item: (item[0] == "all", item[0])):
        count = lambda expected, verdict: sum(  # noqa: E731
            1 for o in members if o.expected == expected and o.verdict == verdict)
        agreeing = sum(1 for o in members if o.agrees)
        rows.append([name, str(len(members)), str(count("pass", "pass")), str(count("pass", "fail")),
                     str(count("fail", "fail")), str(count("fail", "pass")),
                     str(sum(1 for o in members if o.verdict == "error")),
                     f"{100.0 * agreeing / len(members):.1f}%"])
    return rows


HEADER = ["group", "files", "pass accepted", "pass rejected", "fail rejected", "fail accepted",
          "errors", "agreement"]


def render(rows: list[list[str]]) -> str:
    widths = [max(len(row[i]) for row in [HEADER] + rows) for i in range(len(HEADER))]
    lines = []
    for row in [HEADER] + rows:
        cells = [row[0].ljust(widths[0])] + [cell.rjust(width) for cell, width in zip(row[1:], widths[1:])]
        lines.append("  ".join(cells))
    return "\n".join(lines)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tsv", type=Path, default=ROOT / "build" / "conformance.tsv")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()
    if not (CORPUS / "manifest.tsv").exists():
        print(f"conformance: no suite sample at {CORPUS}", file=sys.stderr)
        return 2
    outcomes = run(jobs=args.jobs)
    listed = expectations()
    print("Per profile\n" + render(table(outcomes, lambda o: o.profile)) + "\n")
    print("Per clause folder\n" + render(table(outcomes, lambda o: f"{o.profile} {o.clause}")) + "\n")
    disagreements = [o for o in outcomes if not o.agrees]
    print(f"Disagreements ({len(disagreements)})")
    for o in disagreements:
        kind = listed.get(o.path, ("unlisted", ""))[0]
        detail = o.error or " ".join(o.rule_ids) or "no failures"
        print(f"  [{kind}] {o.profile} expected {o.expected}, got {o.verdict}: {o.path} — {detail}")
    args.tsv.parent.mkdir(parents=True, exist_ok=True)
    with args.tsv.open("w", newline="", encoding="utf-8") as handle:
        writer = csv.writer(handle, delimiter="\t", lineterminator="\n")
        writer.writerow(["path", "profile", "expected", "verdict", "agrees", "listed", "rule_ids", "error"])
        for o in outcomes:
            writer.writerow([o.path, o.profile, o.expected, o.verdict, int(o.agrees),
                             listed.get(o.path, ("", ""))[0], " ".join(o.rule_ids), o.error])
    print(f"\nwritten to {args.tsv}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
