"""Validating many files: on a thread pool, or on any `concurrent.futures.Executor`, such
as the one a Dask cluster's client offers, with the results in input order.

The batch decides only where each file is validated and in what order results come back;
it trusts the executor to run a task and to report its outcome or its failure. A failure
of any kind, the death of a remote worker included, becomes the result of its own file.
"""

from __future__ import annotations

import os
from collections import deque
from concurrent.futures import FIRST_COMPLETED, Executor, Future, ThreadPoolExecutor, wait
from dataclasses import dataclass
from functools import partial
from itertools import islice
from typing import (
    Callable,
    Deque,
    Dict,
    Iterable,
    Iterator,
    NamedTuple,
    Optional,
    Tuple,
    TypeVar,
    Union,
)

from . import _corvane
from ._corvane import SafetyLimits, ValidationError, ValidationReport, is_pdf_compliant_bytes, validate_pdf
from ._enums import FailureCategory, ValidationProfile

Item = TypeVar("Item")
Outcome = TypeVar("Outcome")
PathLike = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes]
Profile = Union[ValidationProfile, str, None]

# The fields of a SafetyLimits, named after its DEFAULT_ constants.
LIMIT_NAMES = tuple(
    name[len("DEFAULT_") :].lower() for name in dir(SafetyLimits) if name.startswith("DEFAULT_")
)

# Tasks kept in flight on a caller's executor when `max_pending` is not given: enough to
# keep a sizeable cluster busy, few enough that waiting on one slow file holds little.
DEFAULT_MAX_PENDING = 1024


def check_options(profile: Profile, limits: Optional[SafetyLimits]) -> None:
    """Raises the TypeError or ValueError that a validation would raise for these options.

    The library converts its options before it looks at the input, so empty input tells
    options it refuses from ones it accepts, without a second profile parser.
    """
    try:
        is_pdf_compliant_bytes(b"", profile=profile, limits=limits)
    except ValidationError:
        pass


def in_input_order(
    task: Callable[[Item], Outcome],
    items: Iterable[Item],
    executor: Executor,
    max_pending: int,
    progress: Optional[Callable[[int], None]] = None,
) -> Iterator[Tuple[Item, Union[Outcome, Exception]]]:
    """Runs `task` on each item through `executor` and yields (item, outcome) in input
    order, the outcome being the exception when the task failed.

    At most `max_pending` tasks are submitted ahead of the oldest unfinished one, so a
    long batch holds a bounded number of results while it waits for a slow file.
    `progress` is told how many items are finished whenever that number may have grown.
    """
    queued = iter(items)
    pending: Deque[Tuple[Item, Future[Outcome]]] = deque()
    yielded = 0
    try:
        while True:
            for item in islice(queued, max_pending - len(pending)):
                pending.append((item, executor.submit(task, item)))
            if not pending:
                return
            item, future = pending[0]
            if progress is not None:
                # Counting the finished tasks walks the window, so it is done only when
                # someone watches; otherwise the oldest task is simply waited for.
                unfinished = [future for _, future in pending if not future.done()]
                progress(yielded + len(pending) - len(unfinished))
                if not future.done():
                    wait(unfinished, return_when=FIRST_COMPLETED)
                    continue
            pending.popleft()
            yielded += 1
            try:
                outcome: Union[Outcome, Exception] = future.result()
            except Exception as error:  # noqa: BLE001 - any failure belongs to its file
                outcome = error
            yield item, outcome
    finally:
        # Stopped early (Ctrl-C, or the consumer went away): drop what has not started.
        for _, future in pending:
            future.cancel()


class ObjectRef(NamedTuple):
    object_number: int
    generation: int


class FailureSnapshot(NamedTuple):
    rule_id: str
    message: str
    object_id: Optional[ObjectRef]
    category: FailureCategory


class CountsSnapshot(NamedTuple):
    total: int
    passed: int
    failed: int


class CheckCountsSnapshot(NamedTuple):
    failed: int


class DocumentSnapshot(NamedTuple):
    version: str
    encrypted: bool
    page_count: int
    object_count: int


@dataclass(frozen=True)
class ReportSnapshot:
    """A copy of a `ValidationReport` that can travel between processes and machines.

    It has the report's attributes, its `str()` (the text rendering) and `to_json()`,
    both as the library rendered them where the file was validated.
    """

    source: Optional[str]
    profile: ValidationProfile
    is_compliant: bool
    rules: CountsSnapshot
    checks: CheckCountsSnapshot
    document: DocumentSnapshot
    failures: Tuple[FailureSnapshot, ...]
    text: str
    json: str

    @classmethod
    def of(cls, report: ValidationReport) -> ReportSnapshot:
        document = report.document
        return cls(
            source=report.source,
            profile=report.profile,
            is_compliant=report.is_compliant,
            rules=CountsSnapshot(report.rules.total, report.rules.passed, report.rules.failed),
            checks=CheckCountsSnapshot(report.checks.failed),
            document=DocumentSnapshot(
                document.version, document.encrypted, document.page_count, document.object_count
            ),
            failures=tuple(
                FailureSnapshot(
                    failure.rule_id,
                    failure.message,
                    None
                    if failure.object_id is None
                    else ObjectRef(failure.object_id.object_number, failure.object_id.generation),
                    failure.category,
                )
                for failure in report.failures
            ),
            text=str(report),
            json=report.to_json(),
        )

    def __str__(self) -> str:
        return self.text

    def to_json(self) -> str:
        return self.json


class _ErrorSnapshot(NamedTuple):
    """A validation error on its way back from another process: the library's exception
    classes belong to the native module and do not travel by themselves."""

    kind: str
    message: str

    def restore(self) -> ValidationError:
        error_type = getattr(_corvane, self.kind, None)
        if not (isinstance(error_type, type) and issubclass(error_type, ValidationError)):
            error_type = ValidationError
        return error_type(self.message)


def _limit_fields(limits: SafetyLimits) -> Dict[str, int]:
    return {name: getattr(limits, name) for name in LIMIT_NAMES}


def validate_portable(
    path: str, profile: Optional[str], limits: Optional[Dict[str, int]]
) -> Union[ReportSnapshot, _ErrorSnapshot]:
    """Validates one file wherever the executor runs it; takes and returns only plain,
    picklable values. An OSError travels as it is."""
    try:
        report = validate_pdf(
            path, profile=profile, limits=None if limits is None else SafetyLimits(**limits)
        )
    except ValidationError as error:
        return _ErrorSnapshot(type(error).__name__, str(error))
    return ReportSnapshot.of(report)


def _restored(outcome: Union[ReportSnapshot, _ErrorSnapshot, Exception]) -> Union[ReportSnapshot, Exception]:
    return outcome.restore() if isinstance(outcome, _ErrorSnapshot) else outcome


def validate_many(
    paths: Iterable[PathLike],
    profile: Profile = None,
    limits: Optional[SafetyLimits] = None,
    executor: Optional[Executor] = None,
    *,
    max_pending: Optional[int] = None,
) -> Iterator[Union[ValidationReport, ReportSnapshot, Exception]]:
    """Validates each path and yields, in input order, its report or the exception that
    stopped it (a `ValidationError`, an `OSError` such as `FileNotFoundError`, or whatever
    the executor raised for that file, such as a worker that died).

    Without `executor` the files are validated on a thread pool of one thread per CPU and
    each result is a `ValidationReport`. With one (any `concurrent.futures.Executor`, for
    example `dask.distributed.Client.get_executor()`), each file may be validated in
    another process or on another machine, which must see the same path, and each report
    comes back as a `ReportSnapshot`. At most `max_pending` files are in flight at once
    (default: four per thread of the pool, or 1024 on a given executor).

    A bad `profile` or `limits` raises TypeError or ValueError here, before any work.
    """
    check_options(profile, limits)
    # A copy: the caller may change the record while the batch runs.
    limits = None if limits is None else SafetyLimits(**_limit_fields(limits))
    if max_pending is not None and max_pending < 1:
        raise ValueError("max_pending must be at least 1")
    if executor is None:
        return _on_own_pool(paths, profile, limits, max_pending)
    token = None if profile is None else str(profile.value if isinstance(profile, ValidationProfile) else profile)
    task = partial(validate_portable, profile=token, limits=None if limits is None else _limit_fields(limits))
    results = in_input_order(task, map(os.fsdecode, paths), executor, max_pending or DEFAULT_MAX_PENDING)
    return (_restored(outcome) for _, outcome in results)


def _on_own_pool(
    paths: Iterable[PathLike], profile: Profile, limits: Optional[SafetyLimits], max_pending: Optional[int]
) -> Iterator[Union[ValidationReport, Exception]]:
    workers = os.cpu_count() or 1
    pool = ThreadPoolExecutor(max_workers=workers)
    task = partial(validate_pdf, profile=profile, limits=limits)
    try:
        for _, outcome in in_input_order(task, paths, pool, max_pending or 4 * workers):
            yield outcome
    finally:
        # Files already running finish in native code; nothing new starts.
        pool.shutdown(wait=False, cancel_futures=True)
