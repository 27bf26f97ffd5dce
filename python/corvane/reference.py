"""The rule reference: for every rule id a title, a plain explanation, the usual fix, and
the clauses of the standards it enforces, read from the table installed beside this module.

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

from ._enums import ValidationProfile
from .batch import check_options

__all__ = ["FAMILIES", "RuleInfo", "clause_text", "note", "profile_family", "rule_info", "rules"]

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
    title: str
    explanation: str
    fix: str
    # Clause numbers per family ("pdfa1", "pdfa2", "pdfa3", "pdfua1"); a family is left
    # out where no clause is established or the rule does not belong to it.
    clauses: Mapping[str, Tuple[str, ...]]

    @property
    def profiles(self) -> Tuple[ValidationProfile, ...]:
        """The profiles that evaluate this rule."""
        return tuple(profile for profile in ValidationProfile if _applies(self.id, profile))

    def clause_text(self, family: str) -> str:
        """Such as "ISO 19005-2 6.2.11.4.1", or empty when the family has no clause."""
        numbers = self.clauses.get(family)
        return f"{FAMILIES[family]} {', '.join(numbers)}" if numbers else ""


def profile_family(profile: Union[ValidationProfile, str]) -> str:
    """The family ("pdfa1" … "pdfua1") of a profile, given as a member or a name."""
    chosen = _profile(profile)
    return "pdfua1" if chosen is ValidationProfile.PDFUA_1 else "pdfa" + chosen.value[0]


def _applies(rule_id: str, profile: ValidationProfile) -> bool:
    """Whether `profile` evaluates the rule, told by its id's prefix: "PDFUA1" rules belong
    to PDF/UA-1, "PDFA1A" rules to the level A profiles, "PDFA1B" rules to every PDF/A
    profile. A rule whose own conditions narrow it further (a PDF/A-1 limit, a PDF/A-3
    file rule, the Unicode level) is still listed under every profile of its prefix."""
    if rule_id.startswith("PDFUA1-"):
        return profile is ValidationProfile.PDFUA_1
    if profile is ValidationProfile.PDFUA_1:
        return False
    return rule_id.startswith("PDFA1B-") or profile.value.endswith("a")


@lru_cache(maxsize=None)
def _table() -> Dict[str, RuleInfo]:
    """The table by upper-cased id, in the table's order."""
    text = resources.files(__package__).joinpath(TABLE).read_text(encoding="utf-8")
    table: Dict[str, RuleInfo] = {}
    for row in csv.DictReader(text.splitlines(), delimiter="\t", quoting=csv.QUOTE_NONE):
        clauses = {
            family: tuple(number.strip() for number in row[f"clause_{family}"].split(","))
            for family in FAMILIES
            if row[f"clause_{family}"].strip()
        }
        info = RuleInfo(row["id"], row["title"], row["explanation"], row["fix"], clauses)
        table[info.id.upper()] = info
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
        _, level, rest = match.groups()
        # A report rewrites both PDF/A prefixes to the profile's; the few ids that exist
        # under both ("ID-CONFORMANCE-001") are told apart by the level the profile has.
        prefixes = ("PDFA1A-", "PDFA1B-") if level == "A" else ("PDFA1B-", "PDFA1A-")
        info = next((table[p + rest] for p in prefixes if p + rest in table), None)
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
    if isinstance(profile, ValidationProfile):
        return profile
    # The library refuses what it does not accept, with its own message; what it accepts
    # reduces to the profile's token as its lenient parser reduces it.
    check_options(profile, None)
    token = re.sub(r"[-/_]", "", profile.strip()).lower()
    if token.startswith("pdfua"):
        token = "ua" + token[len("pdfua") :]
    elif token.startswith("pdfa"):
        token = token[len("pdfa") :]
    return ValidationProfile(token)


def rules(profile: Union[ValidationProfile, str, None] = None) -> List[RuleInfo]:
    """The reference of every rule, by id, or of those that `profile` evaluates. A bad
    profile raises the TypeError or ValueError a validation would."""
    every = sorted(_table().values(), key=lambda info: info.id)
    if profile is None:
        return every
    chosen = _profile(profile)
    return [info for info in every if _applies(info.id, chosen)]
