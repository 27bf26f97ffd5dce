"""Wall time of the conformance-suite sample through validate_many: on its own thread
pool, and on a Dask LocalCluster of two single-threaded worker processes.

    PYTHONPATH=python .venv/bin/python bench/batch_corpus.py [CORPUS_DIR]

Each document's own declaration picks its profile, as in an archive run. Both runs must
give the same results; the cluster's start-up is timed apart from the batch.
"""

from __future__ import annotations

import argparse
import csv
import os
import time
from pathlib import Path
from typing import Any, List, Optional

import corvane


def outcome(result: Any) -> str:
    return result.to_json() if hasattr(result, "to_json") else f"{type(result).__name__}: {result}"


def timed(label: str, paths: List[Path], executor: Optional[Any] = None) -> List[str]:
    started = time.perf_counter()
    results = [outcome(result) for result in corvane.validate_many(paths, executor=executor)]
    seconds = time.perf_counter() - started
    errors = sum(not text.startswith("{") for text in results)
    print(f"{label}: {len(paths)} files in {seconds:.2f} s ({len(paths) - errors} reports, {errors} errors)")
    return results


def main() -> None:
    default = Path(__file__).resolve().parents[1].parent / "shared" / "corpus"
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus", nargs="?", type=Path, default=default)
    args = parser.parse_args()
    with (args.corpus / "manifest.tsv").open(newline="", encoding="utf-8") as handle:
        paths = [args.corpus / row["path"] for row in csv.DictReader(handle, delimiter="\t")]

    local = timed(f"thread pool ({os.cpu_count()} threads)", paths)

    from distributed import Client, LocalCluster

    started = time.perf_counter()
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with Client(cluster) as client, client.get_executor() as executor:
            print(f"LocalCluster start: {time.perf_counter() - started:.2f} s")
            remote = timed("Dask LocalCluster (2 workers x 1 thread)", paths, executor)
    print(f"results that differ between the two runs: {sum(a != b for a, b in zip(local, remote))}")


if __name__ == "__main__":
    main()
