"""Real-document smoke run: validates the PDF documentation of a few Debian packages.

The packages are fetched with `apt-get download` and unpacked with `dpkg -x` into a cache
under build/ (never committed), so a second run validates the same files offline. Every
file must give a report; the run prints, per rule, on how many files it fires, which is
where a rule that fires on ordinary files shows up. With `--floor` (the bench build's
stream_floor) it also reads every file and inflates each of its streams once, and reports
validation time as a multiple of that floor. It then validates the same files again on
two threads through `validate_many`, as a user's batch would, and reports that against the
one-thread pass. Exit status 1 when a file ends in an error instead of a report.
"""

from __future__ import annotations

import argparse
import collections
import gzip
import shutil
import subprocess
import sys
import time
from pathlib import Path
from typing import Counter, Dict, List

import corvane

ROOT = Path(__file__).resolve().parents[1]
DEFAULT_CACHE = ROOT / "build" / "real-documents"

# Documentation built by different producers: pdfTeX, LuaTeX and XeTeX manuals, MetaPost
# and font documentation, FOP and dblatex output, R manuals.
PACKAGES = (
    "r-doc-pdf",
    "texlive-latex-recommended-doc",
    "texlive-fonts-recommended-doc",
    "texlive-metapost-doc",
    "why3-doc-pdf",
    "docbook-xsl-doc-pdf",
    "auto-multiple-choice-doc-pdf",
    "siscone-doc-pdf",
)


def fetch(packages: List[str], cache: Path) -> None:
    """Downloads and unpacks each package not yet in the cache."""
    debs = cache / "debs"
    debs.mkdir(parents=True, exist_ok=True)
    for package in packages:
        tree = cache / "tree" / package
        if tree.exists():
            continue
        subprocess.run(["apt-get", "download", package], cwd=debs, check=True,
                       stdout=subprocess.DEVNULL)
        deb = max(debs.glob(f"{package}_*.deb"), key=lambda path: path.stat().st_mtime)
        unpacking = tree.with_name(package + ".partial")
        shutil.rmtree(unpacking, ignore_errors=True)
        unpacking.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["dpkg", "-x", str(deb), str(unpacking)], check=True)
        unpacking.rename(tree)


def documents(cache: Path, limit: int) -> List[Path]:
    """The PDF files of the unpacked packages, compressed ones unpacked beside them."""
    found = []
    for path in sorted((cache / "tree").rglob("*")):
        if path.name.endswith(".pdf") and path.is_file():
            found.append(path)
        elif path.name.endswith(".pdf.gz") and path.is_file():
            plain = path.with_name(path.name[: -len(".gz")])
            if not plain.exists():
                with gzip.open(path) as source, plain.open("wb") as target:
                    shutil.copyfileobj(source, target)
            found.append(plain)
    return sorted(set(found))[:limit]


def floor_seconds(floor: Path, files: List[Path]) -> float:
    """Total seconds of the floor tool over `files`: reading each and inflating its streams."""
    result = subprocess.run([str(floor)] + [str(path) for path in files], capture_output=True,
                            text=True, check=True)
    return sum(float(line.split("\t")[0]) for line in result.stdout.splitlines())


def two_threads(files: List[Path], profile: str, one_thread: float) -> None:
    """The files again as a user's batch runs them on two threads, through validate_many:
    wall time, speed-up over one thread, and the processor time, which shows the
    parallelism on a busy machine too. The one-thread pass has reported each error."""
    started = time.perf_counter()
    cpu_started = time.process_time()
    for _ in corvane.validate_many(files, profile=profile, threads=2):
        pass
    seconds = time.perf_counter() - started
    cores = (time.process_time() - cpu_started) / seconds
    print(f"2 threads: {seconds:.1f}s, {one_thread / seconds:.2f}x one thread "
          f"({cores:.2f} cores busy on average)")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--cache", type=Path, default=DEFAULT_CACHE)
    parser.add_argument("--profile", default="PDF/A-1b")
    parser.add_argument("--limit", type=int, default=500, help="at most this many files")
    parser.add_argument("--packages", nargs="*", default=list(PACKAGES))
    parser.add_argument("--floor", type=Path, default=None,
                        help="the bench build's stream_floor, for validation time over the floor")
    args = parser.parse_args()

    fetch(args.packages, args.cache)
    files = documents(args.cache, args.limit)
    if not files:
        print("no PDF files found", file=sys.stderr)
        return 1

    fired: Counter[str] = collections.Counter()
    errors: Dict[Path, str] = {}
    started = time.perf_counter()
    for path in files:
        try:
            report = corvane.validate_pdf(str(path), profile=args.profile)
        except Exception as error:  # noqa: BLE001 - every error is a finding of this run
            errors[path] = f"{type(error).__name__}: {error}"
            continue
        # Per file, not per failure: how many ordinary documents a rule fires on.
        fired.update({failure.rule_id for failure in report.failures})
    seconds = time.perf_counter() - started

    print(f"{len(files)} files, {len(errors)} errors, {seconds:.1f}s, profile {args.profile}")
    two_threads(files, args.profile, seconds)
    if args.floor is not None and args.floor.exists():
        floor = floor_seconds(args.floor, files)
        print(f"floor (read and inflate every stream once): {floor:.1f}s; "
              f"validation {seconds / max(floor, 1e-9):.1f}x the floor")
    for rule, count in sorted(fired.items(), key=lambda item: (-item[1], item[0])):
        print(f"{count:6d}  {rule}")
    for path, message in errors.items():
        print(f"error: {path.relative_to(args.cache)}: {message}")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
