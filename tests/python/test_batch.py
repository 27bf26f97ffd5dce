"""validate_many: on its own thread pool, on a caller's executor, and on a Dask cluster."""

from __future__ import annotations

import itertools
import os
import subprocess
import sys
import textwrap
import threading
import time
from concurrent.futures import Executor, ProcessPoolExecutor, ThreadPoolExecutor
from pathlib import Path
from typing import Any, Callable, Dict, Iterator, List, Optional

import dask
import pytest
from distributed import Client, LocalCluster

import corvane
from corvane.batch import FILES_AHEAD_PER_THREAD, in_input_order, on_threads
from tests.fixtures.pdf_builder import Defects, minimal_document

PROFILE = "PDF/A-1b"


@pytest.fixture
def paths(tmp_path: Path) -> List[Path]:
    files = {
        "good.pdf": minimal_document(declare="1b"),
        "bad.pdf": minimal_document(declare="1b", defects=Defects(header_prefix=b"  ", binary_comment=False)),
        "undeclared.pdf": minimal_document(),
    }
    for name, data in files.items():
        (tmp_path / name).write_bytes(data)
    return [tmp_path / "good.pdf", tmp_path / "missing.pdf", tmp_path / "bad.pdf", tmp_path / "undeclared.pdf"]


def assert_same_as_one_by_one(paths: List[Path], results: List[Any]) -> None:
    """Each result is what validating that file alone gives: the same report, or an
    exception of the same class and message."""
    assert len(results) == len(paths)
    for path, result in zip(paths, results):
        try:
            expected = corvane.validate_pdf(path)
        except Exception as error:  # noqa: BLE001
            assert type(result) is type(error), path
            assert str(result) == str(error)
            continue
        assert result == expected
        assert result.to_json() == expected.to_json()
        assert str(result) == str(expected)
        assert result.profile is expected.profile
        assert (result.rules.total, result.rules.passed, result.rules.failed, result.checks.failed) == (
            expected.rules.total, expected.rules.passed, expected.rules.failed, expected.checks.failed
        )
        assert [
            (f.rule_id, f.message, f.category, f.object_id and (f.object_id.object_number, f.object_id.generation))
            for f in result.failures
        ] == [
            (f.rule_id, f.message, f.category, f.object_id and (f.object_id.object_number, f.object_id.generation))
            for f in expected.failures
        ]


@pytest.mark.parametrize("threads", [None, 1, 3])
def test_own_threads_yield_reports_and_errors_in_input_order(
    paths: List[Path], tmp_path: Path, threads: Optional[int]
) -> None:
    results = list(corvane.validate_many(paths, threads=threads))
    assert [type(result) for result in results] == [
        corvane.ValidationReport, FileNotFoundError, corvane.ValidationReport, corvane.ProfileError
    ]
    assert_same_as_one_by_one(paths, results)
    # A large file among small ones finishes long after the files behind it.
    large = tmp_path / "large.pdf"
    large.write_bytes(minimal_document(declare="1b", pages=20000))
    mixed = [large, *paths, large, *paths * 3]
    assert_same_as_one_by_one(mixed, list(corvane.validate_many(iter(mixed), threads=threads, max_pending=3)))


@pytest.mark.parametrize("executor_type", [ThreadPoolExecutor, ProcessPoolExecutor])
def test_a_given_executor_yields_the_same_reports(paths: List[Path], executor_type: Any) -> None:
    with executor_type(2) as pool:
        results = list(corvane.validate_many(map(str, paths), executor=pool))
    assert [type(result) for result in results] == [
        corvane.ValidationReport, FileNotFoundError, corvane.ValidationReport, corvane.ProfileError
    ]
    assert_same_as_one_by_one(paths, results)


@pytest.mark.parametrize("executor", [None, "pool"])
def test_profile_and_limits_reach_every_file(paths: List[Path], executor: Any) -> None:
    good = paths[0]
    limits = corvane.SafetyLimits(max_input_size=10)
    with ThreadPoolExecutor(2) as pool:
        results = list(
            corvane.validate_many(
                [good, good], profile=corvane.ValidationProfile.PDFA_2B, limits=limits,
                executor=pool if executor else None,
            )
        )
        limits.max_input_size = 10**9  # the batch took a copy when it was called
        (report,) = corvane.validate_many([good], profile="2b", limits=limits, executor=pool if executor else None)
    size = good.stat().st_size
    for error in results:
        assert isinstance(error, corvane.SafetyLimitError)
        assert str(error) == f"input is {size} bytes, exceeding the 10-byte limit"
    assert report.profile is corvane.ValidationProfile.PDFA_2B


@pytest.mark.parametrize(
    ("options", "error", "message"),
    [
        ({"profile": "PDF/A-9z"}, ValueError, "unknown validation profile: PDF/A-9z"),
        ({"profile": 3}, TypeError, "profile must be a ValidationProfile, a string, or None"),
        ({"limits": "none"}, TypeError, ""),
        ({"max_pending": 0}, ValueError, "max_pending must be at least 1"),
        ({"threads": 0}, ValueError, "threads must be at least 1"),
        ({"threads": 2, "executor": Executor()}, ValueError, "threads cannot be given with an executor"),
    ],
)
def test_bad_options_fail_at_the_call(options: Dict[str, Any], error: type, message: str) -> None:
    with pytest.raises(error) as raised:
        corvane.validate_many(["never-read.pdf"], **options)
    assert message in str(raised.value)


def test_in_input_order_keeps_order_and_bounds_the_work_in_flight() -> None:
    lock = threading.Lock()
    started: List[int] = []
    taken: List[int] = []
    in_flight: List[int] = []

    def task(item: int) -> int:
        with lock:
            started.append(item)
            in_flight.append(len(started) - len(taken))
        time.sleep(0.01 * (8 - item))  # later items finish first
        if item == 3:
            raise RuntimeError("boom")
        return item * 10

    with ThreadPoolExecutor(4) as pool:
        results = []
        for item, outcome in in_input_order(task, range(8), pool, max_pending=3):
            with lock:
                taken.append(item)
            results.append((item, outcome))
    assert [item for item, _ in results] == list(range(8))
    assert [outcome for item, outcome in results if item != 3] == [0, 10, 20, 40, 50, 60, 70]
    assert isinstance(results[3][1], RuntimeError) and str(results[3][1]) == "boom"
    assert max(in_flight) <= 3


def batch_threads() -> List[threading.Thread]:
    return [thread for thread in threading.enumerate() if thread.name.startswith("corvane-batch-")]


def assert_workers_exit() -> None:
    for thread in batch_threads():
        thread.join(timeout=60)
    assert not batch_threads(), "a worker thread is left behind"


def test_own_threads_keep_the_order_whatever_finishes_first() -> None:
    last_done = threading.Event()
    names = set()
    counts: List[int] = []

    def task(item: int) -> int:
        names.add(threading.current_thread().name)
        if item == 0:
            # The first item finishes only once the last of the window has.
            assert last_done.wait(timeout=60)
        if item == 3:
            last_done.set()
        if item % 5 == 4:
            raise RuntimeError(f"item {item}")
        return item * 10

    results = list(on_threads(task, range(30), threads=3, max_pending=4, progress=counts.append))
    assert [item for item, _ in results] == list(range(30))
    for item, outcome in results:
        if item % 5 == 4:
            assert isinstance(outcome, RuntimeError) and str(outcome) == f"item {item}"
        else:
            assert outcome == item * 10
    assert 1 <= len(names) <= 3
    assert counts == sorted(counts) and counts[-1] == 30
    assert_workers_exit()


def test_an_outcome_reaches_the_consumer_while_every_worker_is_busy() -> None:
    window_drawn = threading.Event()
    first_taken = threading.Event()

    def source() -> Iterator[int]:
        for item in range(10):
            if item == 7:
                window_drawn.set()
            yield item

    def task(item: int) -> int:
        if item == 0:
            # Done only once plenty of items wait behind it, so the workers do not run low.
            assert window_drawn.wait(timeout=60)
        if item in (1, 2):
            # Both workers hold on until the consumer has the first outcome.
            assert first_taken.wait(timeout=60)
        return item

    batch = on_threads(task, source(), threads=2, max_pending=8)
    assert next(batch) == (0, 0)
    first_taken.set()
    assert list(batch) == [(item, item) for item in range(1, 10)]
    assert_workers_exit()


@pytest.mark.parametrize(
    ("max_pending", "window"), [(3, 3), (None, 2 * FILES_AHEAD_PER_THREAD)], ids=["given", "default"]
)
def test_own_threads_stay_within_the_window_and_read_the_input_lazily(
    max_pending: Optional[int], window: int
) -> None:
    lock = threading.Lock()
    drawn: List[int] = []
    taken: List[int] = []
    ahead: List[int] = []

    def source() -> Iterator[int]:
        for item in range(40):
            drawn.append(item)
            yield item

    window_done = threading.Semaphore(0)

    def task(item: int) -> int:
        with lock:
            ahead.append(item - len(taken))
        window_done.release()
        return item

    batch = on_threads(task, source(), threads=2, max_pending=max_pending)
    first, _ = next(batch)
    assert first == 0
    # While the consumer holds still, the workers finish the window and read no further.
    for _ in range(window):
        assert window_done.acquire(timeout=60)
    assert len(drawn) == window and len(ahead) == window
    for item, _ in itertools.chain([(first, None)], batch):
        with lock:
            taken.append(item)
    assert taken == list(range(40))
    assert max(ahead) < window
    assert_workers_exit()


@pytest.mark.parametrize(
    ("failing", "raised"),
    [(lambda item: 1 / 0, None), (lambda item: sys.exit(3), SystemExit)],
    ids=["exception", "base-exception"],
)
def test_own_threads_carry_each_failure_in_its_turn(
    failing: Callable[[int], int], raised: Optional[type]
) -> None:
    """An Exception is that item's outcome; anything else ends the batch when its turn comes."""
    yielded: List[Any] = []
    batch = on_threads(lambda item: failing(item) if item == 2 else item, range(6), threads=2, max_pending=4)
    if raised is None:
        yielded.extend(outcome for _, outcome in batch)
        assert yielded[:2] == [0, 1] and yielded[3:] == [3, 4, 5]
        assert isinstance(yielded[2], ZeroDivisionError)
    else:
        with pytest.raises(raised):
            yielded.extend(outcome for _, outcome in batch)
        assert yielded == [0, 1]
    assert_workers_exit()


@pytest.mark.parametrize("runner", ["own threads", "executor"])
def test_an_input_that_fails_midway_raises_after_the_outcomes_before_it(runner: str) -> None:
    readers = set()

    def listing() -> Iterator[int]:
        for item in range(5):
            readers.add(threading.get_ident())
            yield item
        raise OSError("listing failed")

    yielded: List[int] = []
    with ThreadPoolExecutor(2) as pool:
        if runner == "own threads":
            batch = on_threads(lambda item: item * 2, listing(), threads=2, max_pending=2)
        else:
            batch = in_input_order(lambda item: item * 2, listing(), pool, max_pending=2)
        with pytest.raises(OSError, match="listing failed"):
            for item, outcome in batch:
                yielded.append(outcome)
    assert yielded == [0, 2, 4, 6, 8]
    assert readers == {threading.get_ident()}  # never entered from a worker
    assert_workers_exit()


@pytest.mark.parametrize("stop", ["close", "break", "raise"])
def test_stopping_early_starts_nothing_more_and_lets_workers_exit(stop: str) -> None:
    started: List[int] = []
    release = threading.Event()

    def task(item: int) -> int:
        started.append(item)
        if item == 2:
            assert release.wait(timeout=60)  # still running when the batch stops
        return item

    def consume() -> None:
        batch = on_threads(task, itertools.count(), threads=2, max_pending=4)
        for item, _ in batch:
            if item == 1:
                if stop == "close":
                    batch.close()
                elif stop == "raise":
                    raise KeyboardInterrupt
                break

    if stop == "raise":
        with pytest.raises(KeyboardInterrupt):
            consume()
    else:
        consume()
    release.set()
    assert_workers_exit()
    assert 2 in started and max(started) < 1 + 4


def test_interpreter_exit_waits_for_running_files_but_not_for_idle_workers(tmp_path: Path) -> None:
    script = tmp_path / "abandoned.py"
    script.write_text(textwrap.dedent("""\
        import itertools, threading, time
        from corvane.batch import on_threads

        running = threading.Event()

        def task(item):
            if item == 1:
                running.set()
                time.sleep(0.5)
                print("finished", item, flush=True)
            return item

        # Left unfinished, still referenced, with one file running and one worker idle.
        batch = on_threads(task, itertools.count(), threads=2, max_pending=2)
        next(batch)
        running.wait()
    """))
    result = subprocess.run(
        [sys.executable, str(script)], capture_output=True, text=True, timeout=120,
        env={**os.environ, "PYTHONPATH": str(Path(corvane.__file__).resolve().parents[1])},
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout == "finished 1\n"


@pytest.fixture(scope="module")
def dask_client() -> Iterator[Client]:
    # A task that was running on a worker that died fails at once instead of being tried
    # on another worker, and each worker holds only the task it runs, so that a death
    # touches no other file.
    settings = {"distributed.scheduler.allowed-failures": 0, "distributed.scheduler.worker-saturation": 1.0}
    with dask.config.set(settings):
        with LocalCluster(
            n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None
        ) as cluster, Client(cluster) as client:
            yield client


def test_dask_cluster_validates_a_batch(dask_client: Client, paths: List[Path]) -> None:
    with dask_client.get_executor() as executor:
        results = list(corvane.validate_many(paths * 3, executor=executor))
    assert [type(result) for result in results[:4]] == [
        corvane.ValidationReport, FileNotFoundError, corvane.ValidationReport, corvane.ProfileError
    ]
    assert_same_as_one_by_one(paths * 3, results)
    assert {result.source for result in results if isinstance(result, corvane.ValidationReport)} == {
        str(paths[0]), str(paths[2])
    }


def test_a_worker_that_dies_fails_only_its_file(dask_client: Client, paths: List[Path], tmp_path: Path) -> None:
    fatal = tmp_path / "fatal.pdf"
    fatal.write_bytes(minimal_document(declare="1b"))

    def die_on_fatal_files() -> None:
        import corvane.batch

        validate = corvane.batch.validate_portable

        def validate_or_die(path: str, profile: Any, limits: Any) -> Any:
            if path.endswith("fatal.pdf"):
                os._exit(1)
            return validate(path, profile, limits)

        corvane.batch.validate_portable = validate_or_die

    dask_client.run(die_on_fatal_files)
    batch = [paths[0], fatal, paths[2]]
    results: List[Any] = []

    def consume() -> None:
        with dask_client.get_executor() as executor:
            results.extend(corvane.validate_many(batch, executor=executor))

    consumer = threading.Thread(target=consume, daemon=True)
    consumer.start()
    consumer.join(timeout=120)
    assert not consumer.is_alive(), "the batch hangs on a dead worker"
    assert [type(result).__name__ for result in results] == ["ValidationReport", "KilledWorker", "ValidationReport"]
    assert_same_as_one_by_one([paths[0], paths[2]], [results[0], results[2]])
