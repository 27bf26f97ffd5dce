"""Batch reports for people and CI servers: JUnit XML, one self-contained HTML page and a
summary of the rules that failed, rendered from the public report objects.

What a report says is decided by the validation; this module decides only how a batch of
results is counted and shown. It trusts nothing in a file name or a document string: every
such text is escaped for the format it lands in.
"""

from __future__ import annotations

import base64
import hashlib
import html
import os
import xml.etree.ElementTree as ElementTree
from collections import Counter
from dataclasses import dataclass, field
from typing import Dict, Iterable, List, Optional, Sequence, Tuple, Union

from ._corvane import ComplianceResult, ValidationFailure, ValidationReport
from .reference import clause_text, note, rule_info

# A report, the answer of a quick check, or the exception that stopped a file.
Result = Union[ValidationReport, ComplianceResult, bool, BaseException]

COMPLIANT = "compliant"
NOT_COMPLIANT = "not compliant"
ERROR = "error"


def display_path(path: Union[str, "os.PathLike[str]"]) -> str:
    """The path as the library's reports show it: bytes that are not UTF-8 become U+FFFD."""
    return os.fsencode(path).decode("utf-8", "replace")


# C0 and C1 controls, lone surrogates and the two non-characters that XML cannot carry are
# shown escaped, so that names and strings taken from a document or a file name cannot
# move a terminal's cursor, break a line and pass for another one, or make XML unreadable.
_ESCAPED = {
    code: f"\\x{code:02x}" if code < 0x100 else f"\\u{code:04x}"
    for code in (*range(0x20), *range(0x7F, 0xA0), *range(0xD800, 0xE000), 0xFFFE, 0xFFFF)
}


def printable(text: str) -> str:
    return text.translate(_ESCAPED)


def error_message(error: BaseException) -> str:
    # An OSError names its file, which every format shows beside the message anyway.
    if isinstance(error, OSError) and error.strerror:
        return error.strerror
    return str(error)


def _profile_name(profile: object) -> str:
    return str(getattr(profile, "display_name", profile))


@dataclass(frozen=True)
class FileFailure:
    rule_id: str
    category: str
    message: str
    object_text: str  # " (object 12 0)", or empty
    pages_text: str = ""  # "page 3", "pages 1, 2, 3, 4, 5 and 7 more", or empty


def pages_text(failure: ValidationFailure) -> str:
    """The pages a failure's object sits on, as the text report names them; empty when
    they were not located or there are none."""
    pages, count = failure.pages, failure.page_count
    if not pages or not count:
        return ""
    listed = ", ".join(str(page) for page in pages)
    more = f" and {count - len(pages)} more" if count > len(pages) else ""
    return f"{'page' if count == 1 else 'pages'} {listed}{more}"


@dataclass(frozen=True)
class FileResult:
    """One file of a batch, reduced to plain texts (not yet escaped for any format)."""

    name: str
    status: str  # COMPLIANT, NOT_COMPLIANT or ERROR
    profile: Optional[str]
    failures: Tuple[FileFailure, ...] = ()
    error_type: str = ""
    error_message: str = ""

    @property
    def rule_ids(self) -> List[str]:
        """The distinct rules this file fails, in report order."""
        return list(dict.fromkeys(failure.rule_id for failure in self.failures))


def file_result(path: Union[str, "os.PathLike[str]"], result: Result, profile: Optional[str] = None) -> FileResult:
    """Reduces one entry; `profile` names the profile of a plain yes/no. A file that could
    not be validated has no profile: its error may come before one is known."""
    name = display_path(path)
    if isinstance(result, BaseException):
        return FileResult(name, ERROR, None, error_type=type(result).__name__, error_message=error_message(result))
    if isinstance(result, bool):
        return FileResult(name, COMPLIANT if result else NOT_COMPLIANT, profile)
    if isinstance(result, ComplianceResult):
        return FileResult(name, COMPLIANT if result else NOT_COMPLIANT, _profile_name(result.profile))
    failures = tuple(
        FileFailure(
            failure.rule_id,
            str(failure.category),
            failure.message,
            "" if failure.object_id is None
            else f" (object {failure.object_id.object_number} {failure.object_id.generation})",
            pages_text(failure),
        )
        for failure in result.failures
    )
    status = COMPLIANT if result.is_compliant else NOT_COMPLIANT
    return FileResult(name, status, _profile_name(result.profile), failures)


@dataclass
class Counts:
    files: int = 0
    compliant: int = 0
    not_compliant: int = 0
    errors: int = 0

    def add(self, status: str) -> None:
        self.files += 1
        if status == COMPLIANT:
            self.compliant += 1
        elif status == NOT_COMPLIANT:
            self.not_compliant += 1
        else:
            self.errors += 1


@dataclass
class Tally:
    """The counts of a batch: in all, by profile, and the number of files failing each rule."""

    total: Counts = field(default_factory=Counts)
    by_profile: Dict[str, Counts] = field(default_factory=dict)
    rule_files: Counter = field(default_factory=Counter)

    def add(self, result: FileResult) -> None:
        self.add_file((result,))

    def add_file(self, results: Sequence[FileResult]) -> None:
        """One file validated under one profile or several: it counts once, as compliant
        only when it is under every one, and once under each profile."""
        statuses = {result.status for result in results}
        self.total.add(next(status for status in (ERROR, NOT_COMPLIANT, COMPLIANT) if status in statuses))
        for result in results:
            self.by_profile.setdefault(result.profile or "not determined", Counts()).add(result.status)
        self.rule_files.update(list(dict.fromkeys(rule for result in results for rule in result.rule_ids)))

    def rules_by_files(self) -> List[Tuple[str, int]]:
        """Failed rules, those failed by the most files first, then by rule id."""
        return sorted(self.rule_files.items(), key=lambda item: (-item[1], item[0]))


def tally(results: Iterable[FileResult]) -> Tally:
    counts = Tally()
    for result in results:
        counts.add(result)
    return counts


def summary_text(counts: Tally) -> str:
    """One line per failed rule with the number of files failing it, then the totals."""
    rules = counts.rules_by_files()
    lines = [f"{rule}: {files} file(s)" for rule, files in rules]
    total = counts.total
    lines.append(
        f"Total: {total.files} file(s), {total.compliant} compliant, "
        f"{total.not_compliant} not compliant, {total.errors} error(s)"
    )
    return "".join(line + "\n" for line in lines)


def junit_xml(results: Sequence[FileResult], seconds: float = 0.0) -> str:
    """JUnit XML: one test case per file, one failure element per failure of its report,
    an error element for a file that could not be validated."""
    counts = tally(results)
    failed = str(counts.total.not_compliant)
    attributes = {
        "name": "corvane",
        "tests": str(counts.total.files),
        "failures": failed,
        "errors": str(counts.total.errors),
        "time": f"{seconds:.3f}",
    }
    root = ElementTree.Element("testsuites", attributes)
    suite = ElementTree.SubElement(root, "testsuite", {**attributes, "skipped": "0"})
    for result in results:
        case = ElementTree.SubElement(
            suite,
            "testcase",
            {"name": printable(result.name), "classname": printable(result.profile or "corvane")},
        )
        if result.status == ERROR:
            ElementTree.SubElement(
                case, "error", {"type": result.error_type, "message": printable(result.error_message)}
            )
        elif result.status == NOT_COMPLIANT and not result.failures:
            ElementTree.SubElement(
                case, "failure", {"message": "not compliant (stopped at the first failed rule)"}
            )
        for failure in result.failures:
            element = ElementTree.SubElement(
                case,
                "failure",
                {"type": failure.rule_id, "message": printable(failure.message + failure.object_text)},
            )
            element.text = (
                printable(f"[{failure.rule_id}] {failure.category.capitalize()}: {failure.message}{failure.object_text}")
                + "\n"
                + printable(note(failure.rule_id))
            )
    ElementTree.indent(root)
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + ElementTree.tostring(root, encoding="unicode") + "\n"


def _h(text: str) -> str:
    return html.escape(printable(text), quote=True)


_STYLE = """
body { font: 14px/1.45 system-ui, sans-serif; margin: 2rem; color: #1d1d1f; }
h1 { font-size: 1.5rem; margin: 0 0 1rem; }
h2 { font-size: 1.15rem; margin: 2rem 0 .5rem; }
.cards { display: flex; gap: 1rem; flex-wrap: wrap; }
.card { border: 1px solid #d0d0d7; border-radius: 6px; padding: .6rem 1.2rem; min-width: 8rem; }
.card .number { display: block; font-size: 1.8rem; font-weight: 600; }
.card.compliant .number { color: #1a7f37; }
.card.not-compliant .number { color: #b42318; }
.card.error .number { color: #9a6700; }
table { border-collapse: collapse; width: 100%; margin-top: .5rem; }
#profiles { margin-top: 1rem; }
th, td { text-align: left; vertical-align: top; padding: .35rem .6rem; border-bottom: 1px solid #e4e4ea; }
th { background: #f5f5f7; }
td.number, th.number { text-align: right; width: 6rem; }
td.profile { white-space: nowrap; }
code, .path { font-family: ui-monospace, monospace; overflow-wrap: anywhere; }
.status { font-weight: 600; white-space: nowrap; }
.status.compliant { color: #1a7f37; }
.status.not-compliant { color: #b42318; }
.status.error { color: #9a6700; }
ul.rules { margin: 0; padding-left: 1.1rem; }
ul.messages { margin: .1rem 0 .3rem; padding-left: 1.1rem; color: #444; }
.clause { color: #555; white-space: nowrap; }
.pages { color: #555; white-space: nowrap; }
details.reference { margin: .1rem 0; }
details.reference summary { cursor: pointer; }
details.reference p { margin: .2rem 0 .2rem 1rem; max-width: 48rem; }
#filter { font: inherit; padding: .35rem .6rem; width: min(36rem, 100%); }
#shown { margin-left: 1rem; color: #555; }
"""

# Hides the rows of the file table that do not contain the text typed into the filter box.
_SCRIPT = """
const filter = document.getElementById("filter");
const rows = Array.from(document.querySelectorAll("#files tbody tr"));
const shown = document.getElementById("shown");
function applyFilter() {
  const needle = filter.value.trim().toLowerCase();
  let count = 0;
  for (const row of rows) {
    const match = needle === "" || row.textContent.toLowerCase().includes(needle);
    row.hidden = !match;
    if (match) count += 1;
  }
  shown.textContent = count + " of " + rows.length + " file(s) shown";
}
filter.addEventListener("input", applyFilter);
applyFilter();
"""


def _csp_hash(source: str) -> str:
    return "'sha256-" + base64.b64encode(hashlib.sha256(source.encode()).digest()).decode() + "'"


def _status_class(status: str) -> str:
    return status.replace(" ", "-")


def _clause_span(rule_id: str) -> str:
    clause = clause_text(rule_id)
    return f' <span class="clause">{_h(clause)}</span>' if clause else ""


def _reference_details(rule_id: str) -> str:
    """The rule's title, which opens to what it means and how it is usually fixed."""
    info = rule_info(rule_id)
    return (
        f'<details class="reference"><summary>{_h(info.title)}</summary>'
        f'<p class="explanation">{_h(info.explanation)}</p>'
        f'<p class="fix"><strong>Usual fix:</strong> {_h(info.fix)}</p></details>'
    )


def _file_row(result: FileResult) -> str:
    if result.status == ERROR:
        detail = f"<code>{_h(result.error_type)}</code>: {_h(result.error_message)}"
    elif result.failures:
        groups: Dict[str, List[FileFailure]] = {}
        for failure in result.failures:
            groups.setdefault(failure.rule_id, []).append(failure)
        items = []
        for rule, failures in groups.items():
            messages = "".join(
                f"<li>{_h(failure.category.capitalize())}: {_h(failure.message + failure.object_text)}"
                + (f' <span class="pages">({_h(failure.pages_text)})</span>' if failure.pages_text else "")
                + "</li>"
                for failure in failures
            )
            items.append(
                f"<li><code>{_h(rule)}</code> ({len(failures)}){_clause_span(rule)}{_reference_details(rule)}"
                f'<ul class="messages">{messages}</ul></li>'
            )
        detail = f'<ul class="rules">{"".join(items)}</ul>'
    elif result.status == NOT_COMPLIANT:
        detail = "stopped at the first failed rule"
    else:
        detail = ""
    status = _status_class(result.status)
    return (
        f'<tr class="{status}"><td class="path">{_h(result.name)}</td>'
        f'<td class="status {status}">{_h(result.status)}</td>'
        f"<td class=\"profile\">{_h(result.profile or '')}</td><td>{detail}</td></tr>"
    )


def html_page(results: Sequence[FileResult], title: str = "corvane validation report") -> str:
    """One page with no outside resources: the summary, the rules by the number of files
    failing them, and each file's failures grouped by rule, with the pages they sit on
    when the reports located them, and a filter box."""
    counts = tally(results)
    total = counts.total
    cards = "".join(
        f'<div class="card {kind}" id="count-{kind}"><span class="number">{number}</span>{label}</div>'
        for kind, number, label in (
            ("files", total.files, "files"),
            ("compliant", total.compliant, "compliant"),
            ("not-compliant", total.not_compliant, "not compliant"),
            ("error", total.errors, "errors"),
        )
    )
    profile_rows = "".join(
        f'<tr><td>{_h(profile)}</td><td class="number">{c.files}</td><td class="number">{c.compliant}</td>'
        f'<td class="number">{c.not_compliant}</td><td class="number">{c.errors}</td></tr>'
        for profile, c in sorted(counts.by_profile.items())
    )
    rules = counts.rules_by_files()
    rule_rows = "".join(
        f'<tr><td><code>{_h(rule)}</code></td><td>{_h(rule_info(rule).title)}</td>'
        f'<td class="clause">{_h(clause_text(rule))}</td><td class="number">{files}</td></tr>'
        for rule, files in rules
    )
    rules_section = (
        f'<table id="rules"><thead><tr><th>Rule</th><th>Title</th><th>Clause</th><th class="number">Files</th>'
        "</tr></thead>"
        f"<tbody>{rule_rows}</tbody></table>"
        if rules
        else "<p>No rule failed.</p>"
    )
    file_rows = "".join(_file_row(result) for result in results)
    # Only this page's own style and script may run: no outside resource is ever loaded,
    # and a script that slipped into the page through a name could not execute.
    policy = f"default-src 'none'; style-src {_csp_hash(_STYLE)}; script-src {_csp_hash(_SCRIPT)}"
    return f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="{policy}">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{_h(title)}</title>
<style>{_STYLE}</style>
</head>
<body>
<h1>{_h(title)}</h1>
<section id="summary"><div class="cards">{cards}</div>
<table id="profiles"><thead><tr><th>Profile</th><th class="number">Files</th><th class="number">Compliant</th>
<th class="number">Not compliant</th><th class="number">Errors</th></tr></thead><tbody>{profile_rows}</tbody></table>
</section>
<h2>Rules by number of files failing them</h2>
{rules_section}
<h2>Files</h2>
<p><input id="filter" type="search" placeholder="Filter by file, status, rule or message" aria-label="Filter files">
<span id="shown"></span></p>
<table id="files"><thead><tr><th>File</th><th>Status</th><th>Profile</th><th>Failures</th></tr></thead>
<tbody>{file_rows}</tbody></table>
<script>{_SCRIPT}</script>
</body>
</html>
"""
