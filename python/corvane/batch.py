"""Validating many files: on threads of the batch's own, or on any
`concurrent.futures.Executor`, such as the one a Dask cluster's client offers, with the
results in input order.

The batch decides only where each file is validated and in what order results come back.
On its own threads each worker takes the next file itself and leaves the outcome in that
file's place, so a file costs no future and no queue round-trip; a caller's executor is
trusted to run a task and to report its outcome or its failure. A failure of any kind, the
death of a remote worker included, becomes the result of its own file.
"""

from __future__ import annotations

import atexit
import os
import threading
import weakref
from collections import deque
from concurrent.futures import FIRST_COMPLETED, Executor, Future, wait
from functools import partial
from itertools import islice
from types import GetSetDescriptorType
from typing import (
    Any, Callable, Deque, Dict, Generic, Iterable, Iterator, List, NamedTuple, Optional, Tuple, TypeVar, Union
)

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

# Files each of the batch's own threads may run ahead of the oldest result not yet taken
# when `max_pending` is not given. One slow file holds up every result after it; with
# fewer than this, the other threads run out of files behind a long document and wait.
# The results held meanwhile are reports, which are small.
FILES_AHEAD_PER_THREAD = 16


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
    long batch holds a bounded number of results while it waits for a slow file. When
    `items` raises, the outcomes of the items before are yielded first, then its exception
    is raised. `progress` is told how many items are finished whenever that number may
    have grown.
    """
    queued = iter(items)
    pending: Deque[Tuple[Item, Future[Outcome]]] = deque()
    failure: Optional[Exception] = None
    yielded = 0
    try:
        while True:
            if failure is None:
                try:
                    for item in islice(queued, max_pending - len(pending)):
                        pending.append((item, executor.submit(task, item)))
                except Exception as error:  # noqa: BLE001 - raised in its turn, below
                    failure = error
            if not pending:
                if failure is not None:
                    raise failure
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


# An empty place in a run's rings.
_EMPTY: Any = object()

# How long the consumer sleeps at most before it looks for the oldest outcome itself: the
# workers wake it only once they run low on items, which files that each take long can put
# off for as long.
_PATIENCE = 0.05


class _Raised(NamedTuple):
    """What a task raised that is no Exception (SystemExit, say): it ends the batch when its
    turn comes, as the result of a future would, instead of being a file's outcome."""

    error: BaseException


class _Run(Generic[Item, Outcome]):
    """What a batch's consumer and its worker threads share, all under one lock.

    Item and outcome of input position p live at p % window of two rings; the consumer
    draws an item into its place only while it is fewer than `window` ahead of the oldest
    outcome not yet taken, so a place is always free when it is needed.
    """

    def __init__(self, task: Callable[[Item], Outcome], threads: int, window: int) -> None:
        self.task = task
        self.threads = threads
        self.window = window
        self.lock = threading.Lock()
        self.work_ready = threading.Condition(self.lock)
        self.outcome_ready = threading.Condition(self.lock)
        self.items: List[Any] = [_EMPTY] * window
        self.outcomes: List[Any] = [_EMPTY] * window
        self.drawn = 0  # items placed by the consumer
        self.started = 0  # items taken by a worker
        self.finished = 0
        self.taken = 0  # outcomes taken by the consumer
        self.idle = 0  # workers waiting for an item and not yet woken
        self.stopped = False
        self.workers: List[threading.Thread] = []

    def add(self, item: Item) -> None:
        """Places the next item; wakes an idle worker for it, or starts one more."""
        with self.lock:
            self.items[self.drawn % self.window] = item
            self.drawn += 1
            if self.idle:
                self.idle -= 1
                self.work_ready.notify()
                return
            if len(self.workers) == self.threads:
                return
            # Daemon threads, so that a batch left unfinished never holds up the exit;
            # _finish_runs lets the files they are validating end first.
            worker = threading.Thread(target=self._work, name=f"corvane-batch-{len(self.workers)}", daemon=True)
            self.workers.append(worker)
        _RUNS.add(self)
        worker.start()

    def take(self) -> Optional[Tuple[Item, Union[Outcome, Exception, _Raised]]]:
        """Takes the outcome of the oldest item not yet taken, waiting for it a while;
        None when it is not there yet."""
        with self.lock:
            place = self.taken % self.window
            if self.outcomes[place] is _EMPTY:
                self.outcome_ready.wait(_PATIENCE)
                if self.outcomes[place] is _EMPTY:
                    return None
            item, outcome = self.items[place], self.outcomes[place]
            self.items[place] = self.outcomes[place] = _EMPTY
            self.taken += 1
        return item, outcome

    def stop(self) -> None:
        """No worker takes another item; those validating one finish it and exit."""
        with self.lock:
            self.stopped = True
            self.work_ready.notify_all()

    def _work(self) -> None:
        while True:
            with self.lock:
                while self.started == self.drawn and not self.stopped:
                    self.idle += 1
                    self.work_ready.wait()
                if self.stopped:
                    return
                position = self.started
                self.started += 1
                item = self.items[position % self.window]
            outcome: Union[Outcome, Exception, _Raised]
            try:
                outcome = self.task(item)
            except Exception as error:  # noqa: BLE001 - any failure belongs to its file
                outcome = error
            except BaseException as error:  # noqa: BLE001 - carried to the consumer
                outcome = _Raised(error)
            with self.lock:
                self.outcomes[position % self.window] = outcome
                self.finished += 1
                # The consumer waits only for the oldest outcome, and is woken once that is
                # there and the workers are down to their last items, so that each wake-up
                # takes a run of outcomes and tops the window up before anyone runs dry.
                if self.outcomes[self.taken % self.window] is not _EMPTY and self.drawn - self.started <= self.threads:
                    self.outcome_ready.notify()
            del item, outcome


# Runs whose workers may still be alive.
_RUNS: "weakref.WeakSet[_Run[Any, Any]]" = weakref.WeakSet()


@atexit.register
def _finish_runs() -> None:
    """At exit, the files being validated finish in native code before the interpreter is
    torn down under them; nothing new starts."""
    runs = list(_RUNS)
    for run in runs:
        run.stop()
    for run in runs:
        for worker in run.workers:
            if worker.is_alive():
                worker.join()


def on_threads(
    task: Callable[[Item], Outcome],
    items: Iterable[Item],
    threads: int,
    max_pending: Optional[int] = None,
    progress: Optional[Callable[[int], None]] = None,
) -> Iterator[Tuple[Item, Union[Outcome, Exception]]]:
    """Runs `task` on each item on up to `threads` threads of its own and yields
    (item, outcome) in input order, the outcome being the exception when the task failed.

    Each worker takes the next item itself and leaves its outcome in that item's place.
    This thread sleeps until the oldest outcome is there and the workers are down to
    their last items to start, so that it wakes once for a run of outcomes, but never
    long while an outcome waits for it. Workers run at most `max_pending` items (default:
    FILES_AHEAD_PER_THREAD per thread) ahead of the oldest outcome not yet yielded, so a
    long batch holds a bounded number of results. `items` is drawn from here, on the consumer's
    thread and only as outcomes are asked for, so a generator is never entered by two
    threads; when it raises, the outcomes of the items before are yielded first, then its
    exception is raised. `progress` is told how many items are finished whenever that
    number may have grown. When the consumer stops early (it closes the generator, or an
    exception ends it) no worker takes another item; those running finish and exit.
    """
    max_pending = max_pending or threads * FILES_AHEAD_PER_THREAD
    run: _Run[Item, Outcome] = _Run(task, threads, max_pending)
    source = iter(items)
    exhausted = False
    failure: Optional[Exception] = None
    try:
        while True:
            while not exhausted and run.drawn < run.taken + max_pending:
                try:
                    item = next(source)
                except StopIteration:
                    exhausted = True
                except Exception as error:  # noqa: BLE001 - raised in its turn, below
                    exhausted, failure = True, error
                else:
                    run.add(item)
            if progress is not None:
                progress(run.finished)
            if run.taken == run.drawn:
                if failure is not None:
                    raise failure
                return
            oldest = run.take()
            if oldest is None:
                continue
            item, outcome = oldest
            if isinstance(outcome, _Raised):
                raise outcome.error
            yield item, outcome
    finally:
        run.stop()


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
    threads: Optional[int] = None,
) -> Iterator[Union[ValidationReport, Exception]]:
    """Validates each path and yields, in input order, its report or the exception that
    stopped it (a `ValidationError`, an `OSError` such as `FileNotFoundError`, or whatever
    the executor raised for that file, such as a worker that died).

    Without `executor` the files are validated on threads of the batch's own, `threads` of
    them (default: one per CPU). With one (any `concurrent.futures.Executor`, for example
    `dask.distributed.Client.get_executor()`), each file may be validated in another
    process or on another machine, which must see the same path; reports pickle, so each
    comes back as the same `ValidationReport` either way. At most `max_pending` files are
    in flight at once (default: sixteen per thread, or 1024 on a given executor), and `paths`
    is read only that far ahead of the results taken. With `locate_pages`, each failure
    also says on which pages its object sits.

    A bad `profile` or `limits` raises TypeError or ValueError here, before any work, as
    does `threads` below 1 or given together with `executor` (ValueError: an executor
    brings its own workers). When the iterator is closed or dropped before its end, no
    further file is started; those being validated finish.
    """
    check_options(profile, limits)
    # A copy: the caller may change the record while the batch runs.
    limits = None if limits is None else SafetyLimits(**_limit_fields(limits))
    if max_pending is not None and max_pending < 1:
        raise ValueError("max_pending must be at least 1")
    if threads is not None:
        if executor is not None:
            raise ValueError("threads cannot be given with an executor, which brings its own workers")
        if threads < 1:
            raise ValueError("threads must be at least 1")
    if executor is None:
        threads = threads or os.cpu_count() or 1
        own = partial(validate_pdf, profile=profile, limits=limits, locate_pages=locate_pages)
        return (outcome for _, outcome in on_threads(own, paths, threads, max_pending))
    token = None if profile is None else ValidationProfile.parse(profile).value
    task = partial(validate_portable, profile=token, limits=None if limits is None else _limit_fields(limits))
    if locate_pages:
        # Only then: the task a worker runs keeps its shape unless the pages are asked for.
        task = partial(task, locate_pages=True)
    results = in_input_order(task, map(os.fsdecode, paths), executor, max_pending or DEFAULT_MAX_PENDING)
    return (_restored(outcome) for _, outcome in results)
