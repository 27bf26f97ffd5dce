"""The rule reference: for every rule of the catalogue its profiles and category, as the
library's rule rows declare them, joined by id to a title, a plain explanation, the usual
fix and the clauses of the standards it enforces, read from the table installed beside
this module.

A rule id may be given in any profile's form: the catalogue writes "PDFA1B-…", "PDFA1A-…"
and "PDFUA1-…", and reports of PDF/A-2 and PDF/A-3 show the profile's own prefix, such as
"PDFA2U-FONT-WIDTHS-001". Ids are matched without regard to case.
"""

from __future__ import annotations

import csv
import re
from dataclasses import dataclass
from functools import lru_cache
from importlib import resources
from typing import Dict, List, Mapping, Tuple, Union

from ._corvane import rule_rows
from ._enums import FailureCategory, ValidationProfile
from .batch import check_options

__all__ = ["FAMILIES", "RuleInfo", "clause_text", "note", "profile_family", "reference_texts", "rule_info", "rules"]

# The standard of each profile family, keyed as the table's clause columns are named.
FAMILIES: Mapping[str, str] = {
    "pdfa1": "ISO 19005-1",
    "pdfa2": "ISO 19005-2",
    "pdfa3": "ISO 19005-3",
    "pdfua1": "ISO 14289-1",
}

TABLE = "rule_reference.tsv"

# "PDFA2B-FONT-WIDTHS-001": part, level and the rest of the id.
_REPORTED_PDFA = re.compile(r"PDFA([123])([ABU])-(.+)", re.IGNORECASE)


@dataclass(frozen=True)
class RuleInfo:
    """What one rule enforces, in plain words."""

    id: str  # as the catalogue writes it, e.g. "PDFA1B-FONT-WIDTHS-001"
    profiles: Tuple[ValidationProfile, ...]  # those that evaluate the rule, in profile order
    category: FailureCategory
    title: str
    explanation: str
    fix: str
    # Clause numbers per family ("pdfa1", "pdfa2", "pdfa3", "pdfua1"); a family is left
    # out where no clause is established or the rule does not belong to it.
    clauses: Mapping[str, Tuple[str, ...]]

    def clause_text(self, family: str) -> str:
        """Such as "ISO 19005-2 6.2.11.4.1", or empty when the family has no clause."""
        numbers = self.clauses.get(family)
        return f"{FAMILIES[family]} {', '.join(numbers)}" if numbers else ""


def profile_family(profile: Union[ValidationProfile, str]) -> str:
    """The family ("pdfa1" … "pdfua1") of a profile, given as a member or a name."""
    chosen = _profile(profile)
    return "pdfua1" if chosen is ValidationProfile.PDFUA_1 else "pdfa" + chosen.value[0]


def reference_texts() -> Dict[str, Dict[str, str]]:
    """The rows of the reference table by id: title, explanation, fix and the clause
    columns ("clause_pdfa1" …), as written."""
    text = resources.files(__package__).joinpath(TABLE).read_text(encoding="utf-8")
    rows = csv.DictReader(text.splitlines(), delimiter="\t", quoting=csv.QUOTE_NONE)
    return {row["id"]: row for row in rows}


@lru_cache(maxsize=None)
def _table() -> Dict[str, RuleInfo]:
    """Every rule row of the library joined to its reference texts, by upper-cased id. A
    row the table does not cover yet keeps empty texts; the table's other ids are unused."""
    texts = reference_texts()
    table: Dict[str, RuleInfo] = {}
    for rule_id, profiles, category in rule_rows():
        row = texts.get(rule_id, {})
        clauses = {
            family: tuple(number.strip() for number in row[f"clause_{family}"].split(","))
            for family in FAMILIES
            if row.get(f"clause_{family}", "").strip()
        }
        table[rule_id.upper()] = RuleInfo(
            rule_id, profiles, category, row.get("title", ""), row.get("explanation", ""), row.get("fix", ""), clauses
        )
    return table


def _resolve(rule_id: str) -> Tuple[RuleInfo, str]:
    """The rule of an id in any profile's form, and the family of the reports that show
    the id in that form (the catalogue's PDF/A form is what PDF/A-1 reports show)."""
    table = _table()
    key = rule_id.strip().upper()
    match = _REPORTED_PDFA.fullmatch(key)
    if match is None or match.group(1) == "1":
        info = table.get(key)
    else:
        part, level, rest = match.groups()
        reported_by = ValidationProfile(part + level.lower())
        candidates = [table[prefix + rest] for prefix in ("PDFA1B-", "PDFA1A-") if prefix + rest in table]
        # A report rewrites both PDF/A prefixes to the profile's; of the few ids that exist
        # under both ("ID-CONFORMANCE-001") it printed the one its profile evaluates.
        info = next((c for c in candidates if reported_by in c.profiles), next(iter(candidates), None))
    if info is None:
        raise KeyError(f"unknown rule id: {rule_id!r}")
    return info, "pdfua1" if match is None else "pdfa" + match.group(1)


def rule_info(rule_id: str) -> RuleInfo:
    """The reference of a rule, its id given in any profile's form, such as
    "PDFA1B-FONT-WIDTHS-001" or "PDFA2B-FONT-WIDTHS-001". Raises KeyError for an unknown id."""
    return _resolve(rule_id)[0]


def clause_text(reported_id: str) -> str:
    """The clause a failure reported under `reported_id` enforces, in the standard of the
    report's profile ("ISO 19005-2 6.2.11.2"); empty when none is established."""
    info, family = _resolve(reported_id)
    return info.clause_text(family)


def note(reported_id: str) -> str:
    """One line naming the clause and the title of the rule of a reported failure."""
    clause = clause_text(reported_id)
    title = rule_info(reported_id).title
    return f"{clause}: {title}" if clause else title


def _profile(profile: Union[ValidationProfile, str]) -> ValidationProfile:
    # Refused as a validation refuses it: TypeError for what is not a name, ValueError for
    # a name of no profile.
    check_options(profile, None)
    return ValidationProfile.parse(profile)


def rules(profile: Union[ValidationProfile, str, None] = None) -> List[RuleInfo]:
    """The reference of every rule, by id, or of those that `profile` evaluates. A bad
    profile raises the TypeError or ValueError a validation would."""
    every = sorted(_table().values(), key=lambda info: info.id)
    if profile is None:
        return every
    chosen = _profile(profile)
    return [info for info in every if chosen in info.profiles]
