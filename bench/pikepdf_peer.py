"""Times pikepdf's PDF/A check on a list of files, for the benchmark's comparison; runs in
the bench-only virtual environment, never in the package's.

    build/bench-venv/bin/python bench/pikepdf_peer.py < LIST

LIST has one "FLAVOUR<TAB>PATH" line per file (flavour 1b, 2b or 3b). Prints one JSON
object: the number of files, the seconds spent checking them and how many passed.
"""

import json
import sys
import time

from pikepdf.pdfa import validate_written


def main() -> None:
    jobs = [line.rstrip("\n").split("\t", 1) for line in sys.stdin if line.strip()]
    passed = 0
    started = time.perf_counter()
    for flavour, path in jobs:
        passed += validate_written(path, flavour).passed
    seconds = time.perf_counter() - started
    print(json.dumps({"files": len(jobs), "seconds": seconds, "passed": passed}))


if __name__ == "__main__":
    main()
