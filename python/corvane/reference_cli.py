"""The rule reference on the command line: `corvane explain RULE-ID`, `corvane rules`, and
the clause and title that `--explain` adds to each failure of the text and JSON reports.

`explain` and `rules` are commands only when no file or directory of that name exists, so
that `corvane explain` still validates a file called "explain" ("./explain" always does).
"""

from __future__ import annotations

import argparse
import json
import os
import sys
import textwrap
from typing import Callable, Dict, List, Optional, Sequence

from .reference import FAMILIES, RuleInfo, clause_text, note, profile_family, rule_info, rules

WIDTH = 88


def _record(info: RuleInfo) -> Dict[str, object]:
    return {
        "id": info.id,
        "title": info.title,
        "explanation": info.explanation,
        "fix": info.fix,
        "clauses": {family: list(numbers) for family, numbers in info.clauses.items()},
        "profiles": [profile.value for profile in info.profiles],
        "category": info.category.value,
    }


def _dumps(value: object) -> str:
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def _paragraph(label: str, text: str) -> str:
    return textwrap.fill(text, WIDTH, initial_indent=f"{label}: ", subsequent_indent="  ")


def explanation_text(info: RuleInfo) -> str:
    clauses = [info.clause_text(family) for family in FAMILIES if family in info.clauses]
    lines = [
        f"{info.id}: {info.title}",
        "Profiles: " + ", ".join(profile.display_name for profile in info.profiles),
        "Clauses: " + ("; ".join(clauses) if clauses else "none established"),
        _paragraph("Meaning", info.explanation),
        _paragraph("Usual fix", info.fix),
    ]
    return "\n".join(lines) + "\n"


def rules_text(infos: Sequence[RuleInfo], family: Optional[str]) -> str:
    """One line per rule: its id, with a profile the clause in that profile's standard,
    and its title."""
    rows = [
        [info.id, *([", ".join(info.clauses.get(family, ())) or "-"] if family else []), info.title]
        for info in infos
    ]
    if not rows:
        return ""
    # Every column but the last (the title) is padded to its widest cell.
    widths = [max(len(row[column]) for row in rows) for column in range(len(rows[0]) - 1)]
    return "".join(
        "  ".join([*(cell.ljust(width) for cell, width in zip(row, widths)), row[-1]]) + "\n" for row in rows
    )


def _parser(command: str, description: str) -> argparse.ArgumentParser:
    # Imported here: the command line imports this module to dispatch to it.
    from .cli import _ArgumentParser

    parser = _ArgumentParser(prog=f"corvane {command}", description=description)
    parser.add_argument("--format", choices=("text", "json"), default="text", help="default: text")
    return parser


def _explain(argv: Sequence[str]) -> int:
    parser = _parser("explain", "Show what a rule means, the clauses it enforces and the usual fix.")
    parser.add_argument("rule_id", metavar="RULE-ID", help='in any profile\'s form, e.g. "PDFA2B-FONT-WIDTHS-001"')
    args = parser.parse_args(argv)
    try:
        info = rule_info(args.rule_id)
    except KeyError as error:
        parser.error(str(error.args[0]))
    sys.stdout.write(_dumps(_record(info)) + "\n" if args.format == "json" else explanation_text(info))
    return 0


def _rules(argv: Sequence[str]) -> int:
    from .cli import _profile_name

    parser = _parser("rules", "List the rules with their titles and clauses.")
    parser.add_argument(
        "--profile", type=_profile_name, help="only the rules this profile evaluates, with its clauses"
    )
    args = parser.parse_args(argv)
    infos = rules(args.profile)
    if args.format == "json":
        sys.stdout.write(_dumps([_record(info) for info in infos]) + "\n")
    else:
        sys.stdout.write(rules_text(infos, None if args.profile is None else profile_family(args.profile)))
    return 0


COMMANDS: Dict[str, Callable[[Sequence[str]], int]] = {"explain": _explain, "rules": _rules}


def command(argv: Sequence[str]) -> Optional[Callable[[], int]]:
    """The reference command `argv` asks for, or None when it names files to validate."""
    if not argv or argv[0] not in COMMANDS or os.path.exists(argv[0]):
        return None
    run, rest = COMMANDS[argv[0]], list(argv[1:])
    return lambda: run(rest)


def failure_note(rule_id: str) -> str:
    """The line `--explain` adds below a failure in the text report."""
    return "    " + note(rule_id)


def explained_json(report_json: str) -> str:
    """A JSON report with the clause (null when none is established) and the title of its
    rule added to each failure."""
    report = json.loads(report_json)
    failures: List[Dict[str, object]] = report.get("failures", [])
    for failure in failures:
        rule_id = str(failure["rule"])
        failure["clause"] = clause_text(rule_id) or None
        failure["title"] = rule_info(rule_id).title
    return _dumps(report)
