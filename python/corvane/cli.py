"""The ``corvane`` command: validates PDF files, or directories of them, from a shell or CI."""

from __future__ import annotations

import argparse
import json
import os
import shutil
import signal
import sys
import time
from contextlib import contextmanager
from dataclasses import dataclass
from functools import partial
from typing import Callable, Iterator, List, NoReturn, Optional, Sequence, Tuple, Union

from corvane import (
    ComplianceResult,
    ProfileError,
    SafetyLimits,
    ValidationError,
    ValidationProfile,
    ValidationReport,
    __version__,
    declared_profiles,
    is_pdf_compliant,
    validate_pdf,
)
from corvane.batch import LIMIT_FIELDS, on_threads
from corvane.reference_cli import command, explained_json, failure_note
from corvane.reports import (
    FileResult,
    Tally,
    display_path,
    error_message,
    file_result,
    html_page,
    junit_xml,
    printable,
    summary_text,
)

EXIT_COMPLIANT = 0
EXIT_NOT_COMPLIANT = 1
EXIT_NOT_VALIDATED = 2
EXIT_USAGE = 64
EXIT_INTERRUPTED = 130
EXIT_OUTPUT_CLOSED = 128 + signal.SIGPIPE

LIMIT_MAX = 2**64 - 1

# Files a directory contributes are found by this extension, compared without case.
PDF_SUFFIX = ".pdf"

EPILOG = f"""\
Directories contribute the *.pdf files they hold (with --recursive, those of
their subdirectories too); files named directly are validated whatever their name.

exit status:
  {EXIT_COMPLIANT}    every file is compliant
  {EXIT_NOT_COMPLIANT}    at least one file is not compliant
  {EXIT_NOT_VALIDATED}    at least one file could not be validated (takes precedence over 1)
  {EXIT_USAGE}   usage error
  {EXIT_INTERRUPTED}  interrupted (Ctrl-C)
  {EXIT_OUTPUT_CLOSED}  the output was closed early (as by `| head`)

the rule reference (when no file or directory of that name exists):
  corvane explain RULE-ID           what a rule means, its clauses, the usual fix
  corvane rules [--profile P] [--format text|json]
"""


class _ArgumentParser(argparse.ArgumentParser):
    """Reports usage errors with the conventional status 64; status 2 means "not validated"."""

    def error(self, message: str) -> NoReturn:
        self.print_usage(sys.stderr)
        self.exit(EXIT_USAGE, f"{self.prog}: error: {message}\n")


def _profile_name(text: str) -> str:
    try:
        ValidationProfile.parse(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(str(error)) from None
    return text


def _bounded_int(low: int, high: int) -> Callable[[str], int]:
    def convert(text: str) -> int:
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f"not an integer: {text!r}") from None
        if not low <= value <= high:
            raise argparse.ArgumentTypeError(f"{value} is not between {low} and {high}")
        return value

    return convert


def _build_parser() -> argparse.ArgumentParser:
    parser = _ArgumentParser(
        prog="corvane",
        description="Validate PDF files against PDF/A and PDF/UA profiles.",
        epilog=EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("--version", action="version", version=f"%(prog)s {__version__}")
    parser.add_argument("paths", nargs="+", metavar="FILE_OR_DIR", help="PDF files or directories")
    parser.add_argument(
        "--profile",
        type=_profile_name,
        help="profile to validate against, e.g. PDF/A-2b, 3u or PDF/UA-1 "
        "(default: the one each document declares, or each of them when it declares both "
        "PDF/A and PDF/UA)",
    )
    parser.add_argument(
        "--format",
        choices=("text", "json", "jsonl", "junit", "html"),
        default="text",
        help="text: the reports; json: one report, or an array for several files; "
        "jsonl: one JSON object per file and line; junit: JUnit XML for CI servers, one "
        "test case per file; html: one self-contained page (default: text)",
    )
    parser.add_argument(
        "--summary",
        action="store_true",
        help="after the batch, print to standard error the number of files failing each "
        "rule, and the totals",
    )
    parser.add_argument(
        "--jobs",
        type=_bounded_int(1, 1024),
        default=os.cpu_count() or 1,
        metavar="N",
        help="files validated at the same time (default: the number of CPUs)",
    )
    parser.add_argument(
        "--recursive", action="store_true", help="descend into subdirectories of directories"
    )
    parser.add_argument(
        "--quick",
        action="store_true",
        help="only answer compliant or not, stopping at the first failed rule",
    )
    parser.add_argument(
        "--max-failures-shown",
        type=_bounded_int(0, sys.maxsize),
        metavar="N",
        help="list at most N failures per report in text output (default: all)",
    )
    parser.add_argument(
        "--explain",
        action="store_true",
        help="text and JSON: add to each failure the clause of the standard it enforces, "
        "the rule's title and the pages its object sits on",
    )
    limits = parser.add_argument_group("safety limits")
    for name, bounds in LIMIT_FIELDS:
        default = getattr(SafetyLimits, f"DEFAULT_{name.upper()}")
        limits.add_argument(
            f"--{name.replace('_', '-')}",
            dest=name,
            type=_bounded_int(0, LIMIT_MAX),
            metavar="N",
            help=f"{bounds} (default: {default})",
        )
    limits.add_argument(
        "--unlimited",
        action="store_true",
        help="lift every limit not given above; only for trusted files",
    )
    return parser


def _safety_limits(args: argparse.Namespace) -> Optional[SafetyLimits]:
    given = {name: getattr(args, name) for name, _ in LIMIT_FIELDS if getattr(args, name) is not None}
    if not given and not args.unlimited:
        return None
    limits = SafetyLimits.unlimited() if args.unlimited else SafetyLimits()
    for name, value in given.items():
        setattr(limits, name, value)
    return limits


@dataclass(frozen=True)
class _Source:
    path: str
    # Set for a directory that could not be listed; it is reported like a file that failed.
    listing_error: Optional[OSError] = None


def _collect(arguments: Sequence[str], recursive: bool) -> List[_Source]:
    sources: List[_Source] = []

    def unlistable(error: OSError) -> None:
        sources.append(_Source(str(error.filename), error))

    for argument in arguments:
        if not os.path.isdir(argument):
            sources.append(_Source(argument))
            continue
        for directory, subdirectories, files in os.walk(argument, onerror=unlistable):
            if recursive:
                subdirectories.sort()
            else:
                subdirectories.clear()
            sources.extend(
                _Source(os.path.join(directory, name))
                for name in sorted(files)
                if name.lower().endswith(PDF_SUFFIX)
            )
    return sources


_Result = Union[ValidationReport, ComplianceResult]


@dataclass(frozen=True)
class _Outcome:
    """One file: its result under each profile it was validated against (one, unless it
    declares several and none was given), or the error that stopped it."""

    path: str
    results: Tuple[_Result, ...] = ()
    error: Optional[Exception] = None

    def file_results(self) -> List[FileResult]:
        if self.error is not None:
            return [file_result(self.path, self.error)]
        return [file_result(self.path, result) for result in self.results]


def _exit_status(tally: Tally) -> int:
    if tally.total.errors:
        return EXIT_NOT_VALIDATED
    if tally.total.not_compliant:
        return EXIT_NOT_COMPLIANT
    return EXIT_COMPLIANT


def _validator(
    quick: bool, profile: Optional[str], limits: Optional[SafetyLimits], locate_pages: bool
) -> Callable[[_Source], Tuple[_Result, ...]]:
    check: Callable[..., _Result] = (
        is_pdf_compliant if quick else partial(validate_pdf, locate_pages=locate_pages)
    )

    def validate(source: _Source) -> Tuple[_Result, ...]:
        if source.listing_error is not None:
            raise source.listing_error
        if profile is not None:
            return (check(source.path, profile=profile, limits=limits),)
        try:
            return (check(source.path, limits=limits),)
        except ProfileError as error:
            # A document that declares both PDF/A and PDF/UA is validated under each.
            declared = _declared(source.path, limits)
            if len(declared) < 2:
                raise error from None
        return tuple(check(source.path, profile=each, limits=limits) for each in declared)

    return validate


def _declared(path: str, limits: Optional[SafetyLimits]) -> List[ValidationProfile]:
    try:
        return declared_profiles(path, limits=limits)
    except ValidationError:
        return []


class _Progress:
    """A one-line bar on standard error; inert unless enabled."""

    def __init__(self, total: int, enabled: bool) -> None:
        self._total = total
        self._enabled = enabled
        self._done = 0

    def update(self, done: int) -> None:
        if done != self._done:
            self._done = done
            self._draw()

    def clear(self) -> None:
        if self._enabled:
            sys.stderr.write("\r\x1b[K")
            sys.stderr.flush()

    @contextmanager
    def paused(self) -> Iterator[None]:
        """Keeps the bar out of the way while other output is written to the terminal."""
        self.clear()
        try:
            yield
        finally:
            if self._enabled:
                sys.stdout.flush()
                self._draw()

    def _draw(self) -> None:
        if not self._enabled:
            return
        count = f" {self._done}/{self._total} files"
        width = max(10, min(50, shutil.get_terminal_size().columns - len(count) - 3))
        filled = width * self._done // self._total
        sys.stderr.write(f"\r[{'#' * filled}{'.' * (width - filled)}]{count}\x1b[K")
        sys.stderr.flush()


def _outcomes(
    sources: Sequence[_Source],
    validate: Callable[[_Source], Tuple[_Result, ...]],
    jobs: int,
    progress: _Progress,
) -> Iterator[_Outcome]:
    """Validates on `jobs` threads and yields the outcomes in input order; whatever a file
    raises becomes that file's error, and never stops the batch. On Ctrl-C no further file
    is started; those already running finish in native code."""
    for source, result in on_threads(validate, sources, jobs, progress=progress.update):
        if isinstance(result, Exception):
            yield _Outcome(source.path, error=result)
        else:
            yield _Outcome(source.path, result)


def _report_text(report: ValidationReport, max_failures: Optional[int], explain: bool) -> str:
    """The library's text rendering of the report, at most `max_failures` failures listed,
    each followed by its rule's clause and title when `explain` is set."""
    family = "PDF/UA" if report.profile is ValidationProfile.PDFUA_1 else "PDF/A"
    rules, document = report.rules, report.document
    failures = report.failures
    shown = failures if max_failures is None else failures[:max_failures]
    lines = [
        f"{family} validation",
        f"Profile: {report.profile.display_name}",
        "Result: no failures in implemented checks" if report.is_compliant else "Result: failed",
        f"Rules: {rules.passed} passed, {rules.failed} failed, {rules.total} total",
        f"Checks: {report.checks.failed} failed",
        f"Document: PDF {document.version}, {document.page_count} page(s), {document.object_count} object(s)",
    ]
    for failure in shown:
        lines.append(str(failure))
        if explain:
            lines.append(failure_note(failure.rule_id))
    if len(shown) < len(failures):
        lines.append(f"... and {len(failures) - len(shown)} more failure(s)")
    return "".join(printable(line) + "\n" for line in lines)


def _json_texts(outcome: _Outcome, explain: bool) -> List[str]:
    """One JSON object per report of the file, or the file's error; with `explain`, each
    failure of a report also carries its rule's clause and title."""
    if outcome.error is not None:
        record: dict[str, object] = {
            "file": display_path(outcome.path),
            "error": type(outcome.error).__name__,
            "message": error_message(outcome.error),
        }
        return [json.dumps(record, ensure_ascii=False, separators=(",", ":"))]
    texts = []
    for result in outcome.results:
        if isinstance(result, ValidationReport):
            texts.append(explained_json(result.to_json()) if explain else result.to_json())
            continue
        record = {"file": display_path(outcome.path), "profile": result.profile.value, "compliant": result.is_compliant}
        if result.first_failed_rule_id is not None:
            record["first_failed_rule_id"] = result.first_failed_rule_id
        texts.append(json.dumps(record, ensure_ascii=False, separators=(",", ":")))
    return texts


class _TextOutput:
    def __init__(self, batch: bool, max_failures: Optional[int], explain: bool) -> None:
        self._batch = batch
        self._max_failures = max_failures
        self._explain = explain

    def begin(self) -> None:
        pass

    def emit(self, outcome: _Outcome) -> None:
        path = printable(display_path(outcome.path))
        if outcome.error is not None:
            sys.stdout.flush()
            message = printable(error_message(outcome.error))
            print(f"corvane: {path}: {type(outcome.error).__name__}: {message}", file=sys.stderr)
            return
        # A file validated under several profiles gets a heading on each of its reports.
        headed = self._batch or len(outcome.results) > 1
        for result in outcome.results:
            if isinstance(result, ValidationReport):
                text = _report_text(result, self._max_failures, self._explain)
                sys.stdout.write(f"File: {path}\n{text}\n" if headed else text)
            else:
                verdict = "compliant" if result else "not compliant"
                print(f"{path}: {result.profile}: {verdict}")

    def end(self, tally: Tally, seconds: float) -> None:
        if self._batch:
            total = tally.total
            print(
                f"Summary: {total.files} file(s), {total.compliant} compliant, "
                f"{total.not_compliant} not compliant, {total.errors} error(s) in {seconds:.2f}s"
            )


class _JsonOutput:
    """A single JSON value: one report, or an array when several files or several
    profiles of one file are validated."""

    def __init__(self, batch: bool, explain: bool) -> None:
        self._batch = batch
        self._explain = explain
        self._first = True

    def begin(self) -> None:
        if self._batch:
            sys.stdout.write("[")

    def emit(self, outcome: _Outcome) -> None:
        texts = _json_texts(outcome, self._explain)
        if not self._batch:
            sys.stdout.write(texts[0] if len(texts) == 1 else "[" + ",".join(texts) + "]")
            return
        separator = "" if self._first else ","
        self._first = False
        sys.stdout.write(separator + ",".join(texts))

    def end(self, tally: Tally, seconds: float) -> None:
        sys.stdout.write("]\n" if self._batch else "\n")


class _JsonLinesOutput:
    def __init__(self, explain: bool) -> None:
        self._explain = explain

    def begin(self) -> None:
        pass

    def emit(self, outcome: _Outcome) -> None:
        sys.stdout.write("".join(text + "\n" for text in _json_texts(outcome, self._explain)))

    def end(self, tally: Tally, seconds: float) -> None:
        pass


class _DocumentOutput:
    """A document about the whole batch (JUnit XML, an HTML page), written at its end."""

    def __init__(self, render: Callable[[List[FileResult], float], str]) -> None:
        self._render = render
        self._results: List[FileResult] = []

    def begin(self) -> None:
        pass

    def emit(self, outcome: _Outcome) -> None:
        self._results.extend(outcome.file_results())

    def end(self, tally: Tally, seconds: float) -> None:
        sys.stdout.write(self._render(self._results, seconds))


_Output = Union[_TextOutput, _JsonOutput, _JsonLinesOutput, _DocumentOutput]


def _output(args: argparse.Namespace, batch: bool) -> _Output:
    if args.format == "junit":
        return _DocumentOutput(junit_xml)
    if args.format == "html":
        return _DocumentOutput(lambda results, _seconds: html_page(results))
    if args.format == "json":
        return _JsonOutput(batch, args.explain)
    if args.format == "jsonl":
        return _JsonLinesOutput(args.explain)
    return _TextOutput(batch, args.max_failures_shown, args.explain)


def main(argv: Optional[Sequence[str]] = None) -> int:
    run = command(sys.argv[1:] if argv is None else argv)
    if run is None:
        parser = _build_parser()
        args = parser.parse_intermixed_args(argv)
        run = partial(_run, parser, args)
    try:
        return run()
    except KeyboardInterrupt:
        # Files still running finish in native code before the process exits; a second
        # Ctrl-C ends it at once.
        signal.signal(signal.SIGINT, signal.SIG_DFL)
        print("\ncorvane: interrupted", file=sys.stderr)
        return EXIT_INTERRUPTED
    except BrokenPipeError:
        # The reader has gone away; stop quietly, as a filter killed by SIGPIPE would, and
        # keep the flush at exit from failing once more.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return EXIT_OUTPUT_CLOSED


def _run(parser: argparse.ArgumentParser, args: argparse.Namespace) -> int:
    sources = _collect(args.paths, args.recursive)
    if not sources:
        parser.error("no PDF files found in " + ", ".join(args.paths))
    # One file named on its own gets one report; anything else is a batch, however many
    # files it turns out to hold, so that the shape of the output follows the command.
    batch = len(args.paths) > 1 or os.path.isdir(args.paths[0])
    # The HTML page always names the pages of each failure; text and JSON only when asked.
    locate_pages = args.explain or args.format == "html"
    validate = _validator(args.quick, args.profile, _safety_limits(args), locate_pages)
    progress = _Progress(len(sources), enabled=len(sources) > 1 and sys.stderr.isatty())
    output = _output(args, batch)
    tally = Tally()
    started = time.monotonic()
    try:
        output.begin()
        for outcome in _outcomes(sources, validate, args.jobs, progress):
            with progress.paused():
                output.emit(outcome)
            tally.add_file(outcome.file_results())
    finally:
        progress.clear()
    output.end(tally, time.monotonic() - started)
    if args.summary:
        # Standard error, so that the summary never mixes into a JSON, XML or HTML output.
        sys.stdout.flush()
        sys.stderr.write(summary_text(tally))
    return _exit_status(tally)
