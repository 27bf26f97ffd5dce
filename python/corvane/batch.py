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
from functools import partial
from itertools import islice
from types import GetSetDescriptorType
from typing import Callable, Deque, Dict, Iterable, Iterator, NamedTuple, Optional, Tuple, TypeVar, Union

from . import _corvane
from ._corvane import SafetyLimits, ValidationError, ValidationReport, validate_pdf
from ._enums import ValidationProfile

Item = TypeVar("Item")
Outcome = TypeVar("Outcome")
PathLike = Union[str, "os.PathLike[str]", "os.PathLike[bytes]", bytes]
Profile = Union[ValidationProfile, str, None]

# The fields of a SafetyLimits in the library's order, each with the docstring that says
# what it bounds.
LIMIT_FIELDS: Tuple[Tuple[str, str], ...] = tuple(
    (name, attribute.__doc__ or "")
    for name, attribute in vars(SafetyLimits).items()
    if isinstance(attribute, GetSetDescriptorType)
)
LIMIT_NAMES = tuple(name for name, _ in LIMIT_FIELDS)

# Tasks kept in flight on a caller's executor when `max_pending` is not given: enough to
# keep a sizeable cluster busy, few enough that waiting on one slow file holds little.
DEFAULT_MAX_PENDING = 1024


def check_options(profile: Profile, limits: Optional[SafetyLimits]) -> None:
    """Raises the TypeError or ValueError that a validation would raise for these options."""
    if profile is not None:
        if not isinstance(profile, (str, ValidationProfile)):
            raise TypeError("profile must be a ValidationProfile, a string, or None")
        ValidationProfile.parse(profile)
    if limits is not None and not isinstance(limits, SafetyLimits):
        raise TypeError(
            f"argument 'limits': {type(limits).__name__!r} object is not a SafetyLimits instance"
        )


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
    path: str, profile: Optional[str], limits: Optional[Dict[str, int]], locate_pages: bool = False
) -> Union[ValidationReport, _ErrorSnapshot]:
    """Validates one file wherever the executor runs it; takes and returns only picklable
    values. An OSError travels as it is."""
    try:
        return validate_pdf(
            path,
            profile=profile,
            limits=None if limits is None else SafetyLimits(**limits),
            locate_pages=locate_pages,
        )
    except ValidationError as error:
        return _ErrorSnapshot(type(error).__name__, str(error))


def _restored(outcome: Union[ValidationReport, _ErrorSnapshot, Exception]) -> Union[ValidationReport, Exception]:
    return outcome.restore() if isinstance(outcome, _ErrorSnapshot) else outcome


def validate_many(
    paths: Iterable[PathLike],
    profile: Profile = None,
    limits: Optional[SafetyLimits] = None,
    executor: Optional[Executor] = None,
    *,
    max_pending: Optional[int] = None,
    locate_pages: bool = False,
) -> Iterator[Union[ValidationReport, Exception]]:
    """Validates each path and yields, in input order, its report or the exception that
    stopped it (a `ValidationError`, an `OSError` such as `FileNotFoundError`, or whatever
    the executor raised for that file, such as a worker that died).

    Without `executor` the files are validated on a thread pool of one thread per CPU. With
    one (any `concurrent.futures.Executor`, for example
    `dask.distributed.Client.get_executor()`), each file may be validated in another
    process or on another machine, which must see the same path; reports pickle, so each
    comes back as the same `ValidationReport` either way. At most `max_pending` files are
    in flight at once (default: four per thread of the pool, or 1024 on a given executor).
    With `locate_pages`, each failure also says on which pages its object sits.

    A bad `profile` or `limits` raises TypeError or ValueError here, before any work.
    """
    check_options(profile, limits)
    # A copy: the caller may change the record while the batch runs.
    limits = None if limits is None else SafetyLimits(**_limit_fields(limits))
    if max_pending is not None and max_pending < 1:
        raise ValueError("max_pending must be at least 1")
    if executor is None:
        return _on_own_pool(paths, profile, limits, max_pending, locate_pages)
    token = None if profile is None else ValidationProfile.parse(profile).value
    task = partial(validate_portable, profile=token, limits=None if limits is None else _limit_fields(limits))
    if locate_pages:
        # Only then: the task a worker runs keeps its shape unless the pages are asked for.
        task = partial(task, locate_pages=True)
    results = in_input_order(task, map(os.fsdecode, paths), executor, max_pending or DEFAULT_MAX_PENDING)
    return (_restored(outcome) for _, outcome in results)


def _on_own_pool(
    paths: Iterable[PathLike],
    profile: Profile,
    limits: Optional[SafetyLimits],
    max_pending: Optional[int],
    locate_pages: bool,
) -> Iterator[Union[ValidationReport, Exception]]:
    workers = os.cpu_count() or 1
    pool = ThreadPoolExecutor(max_workers=workers)
    task = partial(validate_pdf, profile=profile, limits=limits, locate_pages=locate_pages)
    try:
        for _, outcome in in_input_order(task, paths, pool, max_pending or 4 * workers):
            yield outcome
    finally:
        # Files already running finish in native code; nothing new starts.
        pool.shutdown(wait=False, cancel_futures=True)
