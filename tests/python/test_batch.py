"""validate_many: on its own thread pool, on a caller's executor, and on a Dask cluster."""

from __future__ import annotations

import os
import threading
import time
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor
from pathlib import Path
from typing import Any, Dict, Iterator, List

import dask
import pytest
from distributed import Client, LocalCluster

import corvane
from corvane.batch import in_input_order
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


def test_default_pool_yields_reports_and_errors_in_input_order(paths: List[Path]) -> None:
    results = list(corvane.validate_many(paths))
    assert [type(result) for result in results] == [
        corvane.ValidationReport, FileNotFoundError, corvane.ValidationReport, corvane.ProfileError
    ]
    assert_same_as_one_by_one(paths, results)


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
