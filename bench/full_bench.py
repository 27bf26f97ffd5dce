"""Full-validation benchmark: corvane beside the tools users would run instead, in one run.

    PYTHONPATH=python .venv/bin/python bench/full_bench.py [--large FILE ...]

1. The conformance-suite sample, each file under its own profile: full validations (every
   inspector, lazy off) and the lazy `is_pdf_compliant`, each on one thread through the
   public API and on two threads through the batch runner of `validate_many`.
2. The peers on the same files: pikepdf's PDF/A check (1b/2b files, from the bench-only
   virtual environment), PDFBox Preflight on the PDF/A-1b files in one warm JVM and once
   per file as its command line runs, and `qpdf --check` on every file.
3. Real documents (PDF manuals of Debian packages, fetched into build/) and the large
   generated files: each file validated in a child process of its own for its peak
   memory, beside `qpdf --check` on the same bytes and beside the floor (`--floor`, the
   bench build's stream_floor: reading the file and inflating every stream once), with
   validation time as a multiple of that floor.

The peers are comparisons only; a peer that is missing is left out of the table. Ends with
one summary table, ratios in the last column (above 1 means corvane is faster or smaller).
"""

from __future__ import annotations

import argparse
import csv
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Dict, List, Optional, Sequence, Tuple

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))

import corvane  # noqa: E402
from corvane.batch import on_threads  # noqa: E402
from real_documents import DEFAULT_CACHE, documents, fetch  # noqa: E402

DEFAULT_CORPUS = ROOT.parent / "shared" / "corpus"
BENCH_VENV = ROOT / "build" / "bench-venv"
JAVA_CLASSES = ROOT / "build" / "bench-java"
# What Preflight needs on its class path, as Debian installs it.
PREFLIGHT_JARS = [
    Path("/usr/share/java") / name
    for name in (
        "preflight.jar",
        "pdfbox2.jar",
        "fontbox2.jar",
        "xmpbox.jar",
        "commons-logging.jar",
        "javax.activation.jar",
        "jaxb-api.jar",
    )
]
# Documentation packages whose PDF manuals are the real documents: TeX, LilyPond and
# DocBook output, a few large files among many small ones.
REAL_PACKAGES = ("texlive-latex-base-doc", "lilypond-doc-pdf", "docbook-xsl-doc-pdf")
# The profile real documents and large files are validated under: they declare none.
UNDECLARED_PROFILE = "2b"
MEGABYTE = 1024.0 * 1024.0


@dataclass
class CorpusFile:
    path: Path
    profile: str  # the manifest's token: 1a, 1b, 2a, 2b, ua1
    size: int


@dataclass
class Row:
    """One line of the summary: corvane's figure beside a peer's, and their ratio."""

    measure: str
    ours: str
    peer_name: str
    peer: str
    ratio: Optional[float]


@dataclass
class Summary:
    rows: List[Row] = field(default_factory=list)

    def add(self, measure: str, ours: str, peer_name: str = "", peer: str = "",
            ratio: Optional[float] = None) -> None:
        self.rows.append(Row(measure, ours, peer_name, peer, ratio))

    def print(self) -> None:
        header = ("measure", "corvane", "peer", "peer figure", "ratio")
        lines = [header] + [
            (row.measure, row.ours, row.peer_name, row.peer,
             "" if row.ratio is None else f"{row.ratio:.1f}x")
            for row in self.rows
        ]
        widths = [max(len(line[column]) for line in lines) for column in range(len(header))]
        print("\nSummary (ratio: corvane's speed over the peer's, or the peer's peak over ours)")
        for index, line in enumerate(lines):
            print("  ".join(text.ljust(width) for text, width in zip(line, widths)).rstrip())
            if index == 0:
                print("  ".join("-" * width for width in widths))


def read_corpus(corpus: Path) -> List[CorpusFile]:
    with (corpus / "manifest.tsv").open(newline="", encoding="utf-8") as handle:
        rows = list(csv.DictReader(handle, delimiter="\t"))
    files = [CorpusFile(corpus / row["path"], row["profile"], 0) for row in rows]
    for item in files:
        item.size = item.path.stat().st_size
    return files


def validate_one(item: CorpusFile) -> bool:
    """A full validation; False when it ends in an error instead of a report."""
    try:
        corvane.validate_pdf(item.path, profile=item.profile)
        return True
    except corvane.ValidationError:
        return False


def comply_one(item: CorpusFile) -> bool:
    try:
        corvane.is_pdf_compliant(item.path, profile=item.profile)
        return True
    except corvane.ValidationError:
        return False


def timed_each(files: Sequence[CorpusFile], work: Callable[[CorpusFile], bool]) -> Tuple[float, Dict[Path, float], int]:
    """Runs `work` on every file in turn: total seconds, seconds per file, error count."""
    per_file: Dict[Path, float] = {}
    errors = 0
    started = time.perf_counter()
    for item in files:
        begun = time.perf_counter()
        errors += not work(item)
        per_file[item.path] = time.perf_counter() - begun
    return time.perf_counter() - started, per_file, errors


def throughput(files: int, megabytes: float, seconds: float) -> str:
    return f"{files / seconds:.1f} files/s, {megabytes / seconds:.2f} MB/s"


def on_two_threads(files: Sequence[CorpusFile], work: Callable[[CorpusFile], bool]) -> Tuple[float, float, int]:
    """Runs `work` on every file on two threads, as a user's batch runs: wall seconds, cores
    busy on average, error count."""
    # The runner behind validate_many and the command line's --jobs, with its default
    # window. It is driven directly because each file keeps its own profile
    # here and the lazy check is measured too; grouping the files by profile for
    # validate_many would reorder them and drain the threads at each group's end.
    started = time.perf_counter()
    cpu_started = time.process_time()
    errors = sum(not ok for _, ok in on_threads(work, files, threads=2))
    seconds = time.perf_counter() - started
    # On a busy machine the wall time hides the parallelism; the processor time shows it.
    return seconds, (time.process_time() - cpu_started) / seconds, errors


def run_corvane_corpus(files: List[CorpusFile], summary: Summary) -> Dict[Path, float]:
    megabytes = sum(item.size for item in files) / MEGABYTE
    # A first pass over every file loads the module's tables, fills its per-process caches
    # and warms the page cache for every side; after only a few files the one-thread pass
    # below ran about a tenth slower than the two-thread pass after it, which is warm.
    for item in files:
        validate_one(item)
        comply_one(item)
    single, per_file, errors = timed_each(files, validate_one)
    print(f"corvane full, 1 thread: {len(files)} files, {megabytes:.1f} MB in {single:.2f} s "
          f"({throughput(len(files), megabytes, single)}; {errors} errors)")
    summary.add("corpus full validation, 1 thread", throughput(len(files), megabytes, single))

    threaded, cores, threaded_errors = on_two_threads(files, validate_one)
    print(f"corvane full, 2 threads: {threaded:.2f} s ({throughput(len(files), megabytes, threaded)}; "
          f"{threaded_errors} errors; {cores:.2f} cores busy on average)")
    summary.add("corpus full validation, 2 threads", throughput(len(files), megabytes, threaded),
                "corvane 1 thread", f"{len(files) / single:.1f} files/s", single / threaded)

    lazy, _, lazy_errors = timed_each(files, comply_one)
    print(f"corvane is_pdf_compliant, 1 thread: {lazy:.2f} s "
          f"({throughput(len(files), megabytes, lazy)}; {lazy_errors} errors)")
    summary.add("corpus is_pdf_compliant, 1 thread", throughput(len(files), megabytes, lazy),
                "corvane full", f"{len(files) / single:.1f} files/s", single / lazy)

    lazy_threaded, lazy_cores, lazy_threaded_errors = on_two_threads(files, comply_one)
    print(f"corvane is_pdf_compliant, 2 threads: {lazy_threaded:.2f} s "
          f"({throughput(len(files), megabytes, lazy_threaded)}; {lazy_threaded_errors} errors; "
          f"{lazy_cores:.2f} cores busy on average)")
    summary.add("corpus is_pdf_compliant, 2 threads", throughput(len(files), megabytes, lazy_threaded),
                "is_pdf_compliant 1 thread", f"{len(files) / lazy:.1f} files/s", lazy / lazy_threaded)
    return per_file


def ours_on(files: Sequence[CorpusFile], per_file: Dict[Path, float]) -> float:
    return sum(per_file[item.path] for item in files)


def run_pikepdf(files: List[CorpusFile], per_file: Dict[Path, float], summary: Summary) -> None:
    python = BENCH_VENV / "bin" / "python"
    subset = [item for item in files if item.profile in ("1b", "2b", "3b")]
    if not python.exists() or not subset:
        print("pikepdf: no bench virtual environment; left out")
        return
    listing = "".join(f"{item.profile}\t{item.path}\n" for item in subset)
    result = subprocess.run([str(python), str(ROOT / "bench" / "pikepdf_peer.py")], input=listing,
                            capture_output=True, text=True, check=True)
    figures = json.loads(result.stdout)
    ours = ours_on(subset, per_file)
    print(f"pikepdf.pdfa: {figures['files']} files (1b/2b) in {figures['seconds']:.2f} s, "
          f"{figures['passed']} passed; corvane {ours:.2f} s on the same files")
    summary.add(f"corpus 1b/2b ({len(subset)} files), 1 thread",
                f"{len(subset) / ours:.1f} files/s", "pikepdf.pdfa",
                f"{len(subset) / figures['seconds']:.1f} files/s", figures["seconds"] / ours)


def compile_preflight_driver() -> Optional[str]:
    """The class path of the driver, compiled into build/; None without a JDK or Preflight."""
    if shutil.which("javac") is None or not all(jar.exists() for jar in PREFLIGHT_JARS):
        return None
    classpath = ":".join(str(jar) for jar in PREFLIGHT_JARS)
    JAVA_CLASSES.mkdir(parents=True, exist_ok=True)
    source = ROOT / "bench" / "PreflightDriver.java"
    compiled = JAVA_CLASSES / "PreflightDriver.class"
    if not compiled.exists() or compiled.stat().st_mtime < source.stat().st_mtime:
        subprocess.run(["javac", "-d", str(JAVA_CLASSES), "-cp", classpath, str(source)], check=True)
    return f"{classpath}:{JAVA_CLASSES}"


def run_preflight(files: List[CorpusFile], per_file: Dict[Path, float], summary: Summary,
                  cli_sample: int) -> None:
    classpath = compile_preflight_driver()
    subset = [item for item in files if item.profile == "1b"]
    if classpath is None or not subset:
        print("Preflight: no JDK or no libpdfbox2-java; left out")
        return
    ours = ours_on(subset, per_file)
    result = subprocess.run(["java", "-cp", classpath, "PreflightDriver"] +
                            [str(item.path) for item in subset],
                            capture_output=True, text=True, check=True)
    figures = dict(part.split("=") for part in result.stdout.split())
    warm = float(figures["seconds"])
    print(f"Preflight, warm JVM: {len(subset)} PDF/A-1b files in {warm:.2f} s "
          f"({figures['valid']} valid, {figures['errors']} errors); corvane {ours:.2f} s")
    summary.add(f"corpus 1b ({len(subset)} files), 1 thread", f"{len(subset) / ours:.1f} files/s",
                "Preflight warm JVM", f"{len(subset) / warm:.1f} files/s", warm / ours)

    # One JVM per file is slow: a spread sample of the files stands for all of them.
    if cli_sample <= 0:
        return
    step = max(1, len(subset) // cli_sample)
    sample = subset[::step][:cli_sample]
    started = time.perf_counter()
    for item in sample:
        subprocess.run(["java", "-cp", classpath, "org.apache.pdfbox.preflight.Validator_A1b",
                        str(item.path)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       check=False)
    cli = time.perf_counter() - started
    ours_sample = ours_on(sample, per_file)
    print(f"Preflight command line: {len(sample)} sampled PDF/A-1b files in {cli:.2f} s; "
          f"corvane {ours_sample:.3f} s")
    summary.add(f"corpus 1b ({len(sample)} sampled), 1 thread",
                f"{len(sample) / ours_sample:.1f} files/s", "Preflight per-file CLI",
                f"{len(sample) / cli:.2f} files/s", cli / ours_sample)


def run_process(command: List[str]) -> Tuple[float, float, int, str]:
    """Runs a command: wall seconds, peak resident MB, exit status and its standard output.

    The peak comes from /usr/bin/time: a child forked from this interpreter would count
    the interpreter's own pages in its peak.
    """
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        started = time.perf_counter()
        result = subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", rss.name] + command,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                check=False)
        seconds = time.perf_counter() - started
        text = rss.read().strip().splitlines()
    peak_kb = float(text[-1]) if text and text[-1].isdigit() else 0.0
    return seconds, peak_kb / 1024.0, result.returncode, result.stdout


def qpdf_check(paths: Sequence[Path]) -> Tuple[float, float]:
    """`qpdf --check` on each file in its own process: total seconds, largest peak MB."""
    seconds = 0.0
    peak = 0.0
    for path in paths:
        elapsed, resident, _, _ = run_process(["qpdf", "--check", str(path)])
        seconds += elapsed
        peak = max(peak, resident)
    return seconds, peak


def run_qpdf_corpus(files: List[CorpusFile], per_file: Dict[Path, float], summary: Summary) -> None:
    if shutil.which("qpdf") is None:
        print("qpdf: not installed; left out")
        return
    seconds, _ = qpdf_check([item.path for item in files])
    ours = ours_on(files, per_file)
    print(f"qpdf --check: {len(files)} files in {seconds:.2f} s (a process per file); corvane {ours:.2f} s")
    summary.add("corpus, 1 thread", f"{len(files) / ours:.1f} files/s", "qpdf --check",
                f"{len(files) / seconds:.1f} files/s", seconds / ours)


def child_validation(path: str, profile: str) -> None:
    """In a child process: validates one file, prints seconds and page count as JSON."""
    started = time.perf_counter()
    try:
        report = corvane.validate_pdf(path, profile=profile)
        outcome = {"pages": report.document.page_count, "error": None}
    except corvane.ValidationError as error:
        outcome = {"pages": 0, "error": f"{type(error).__name__}: {error}"}
    outcome["seconds"] = time.perf_counter() - started
    print(json.dumps(outcome))


def stream_floor(floor: Optional[Path], path: Path) -> Optional[float]:
    """Seconds the floor tool takes to read `path` and inflate each of its streams once."""
    if floor is None:
        return None
    result = subprocess.run([str(floor), str(path)], capture_output=True, text=True, check=False)
    fields = result.stdout.split("\t")
    return float(fields[0]) if result.returncode == 0 and fields[0] else None


def run_documents(label: str, paths: List[Path], summary: Summary, floor: Optional[Path]) -> None:
    """Each file validated in a child of its own, then checked by qpdf on the same bytes and
    read by the floor tool."""
    if not paths:
        return
    total_bytes = sum(path.stat().st_size for path in paths)
    ours_seconds = 0.0
    qpdf_seconds = 0.0
    floor_seconds = 0.0
    floored_seconds = 0.0  # corvane's time on the files the floor measured
    pages = 0
    worst_margin = float("-inf")  # peak - (1.5 x size + 50 MB), the worst file's
    worst_peak = 0.0
    worst_qpdf_peak = 0.0
    errors = 0
    print(f"\n{label}: {'file':<44} {'MB':>7} {'pages':>6} {'s':>7} {'MB/s':>7} {'peak MB':>8} "
          f"{'qpdf s':>7} {'qpdf MB':>8} {'floor s':>8} {'x floor':>7}")
    for path in paths:
        size_mb = path.stat().st_size / MEGABYTE
        _, peak, _, output = run_process([sys.executable, str(Path(__file__).resolve()), "--child",
                                          str(path), UNDECLARED_PROFILE])
        outcome = json.loads(output) if output.strip() else {"pages": 0, "seconds": 0.0, "error": "died"}
        errors += outcome["error"] is not None
        qpdf_elapsed, qpdf_peak = qpdf_check([path]) if shutil.which("qpdf") else (0.0, 0.0)
        floor_elapsed = stream_floor(floor, path)
        if floor_elapsed is not None:
            floor_seconds += floor_elapsed
            floored_seconds += outcome["seconds"]
        floor_text = (f"{floor_elapsed:8.3f} {outcome['seconds'] / max(floor_elapsed, 1e-9):7.1f}"
                      if floor_elapsed is not None else f"{'':8} {'':7}")
        ours_seconds += outcome["seconds"]
        qpdf_seconds += qpdf_elapsed
        pages += outcome["pages"]
        margin = peak - (1.5 * size_mb + 50)
        if margin > worst_margin:
            worst_margin, worst_peak, worst_qpdf_peak = margin, peak, qpdf_peak
        note = f"  {outcome['error']}" if outcome["error"] else ""
        print(f"{label}: {path.name[:44]:<44} {size_mb:7.1f} {outcome['pages']:6d} "
              f"{outcome['seconds']:7.2f} {size_mb / max(outcome['seconds'], 1e-9):7.1f} {peak:8.1f} "
              f"{qpdf_elapsed:7.2f} {qpdf_peak:8.1f} {floor_text}{note}")
    megabytes = total_bytes / MEGABYTE
    print(f"{label}: {len(paths)} files, {megabytes:.1f} MB, {pages} pages: corvane {ours_seconds:.2f} s, "
          f"qpdf --check {qpdf_seconds:.2f} s; {errors} errors")
    summary.add(f"{label} ({len(paths)} files, {megabytes:.0f} MB)",
                f"{megabytes / ours_seconds:.1f} MB/s, {pages / ours_seconds:.0f} pages/s",
                "qpdf --check", f"{megabytes / qpdf_seconds:.1f} MB/s" if qpdf_seconds else "",
                qpdf_seconds / ours_seconds if qpdf_seconds else None)
    if floor_seconds:
        multiple = floored_seconds / floor_seconds
        print(f"{label}: full validation {floored_seconds:.2f} s, floor {floor_seconds:.2f} s: "
              f"{multiple:.1f}x the floor")
        summary.add(f"{label} full validation over the floor (goal at most 2x)",
                    f"{floored_seconds:.2f} s, {multiple:.1f}x the floor", "stream floor",
                    f"{floor_seconds:.2f} s", floor_seconds / floored_seconds)
    summary.add(f"{label} peak MB, worst file vs 1.5x size + 50",
                f"{worst_peak:.0f} MB ({worst_margin:+.0f} MB over the cap)", "qpdf --check",
                f"{worst_qpdf_peak:.0f} MB", worst_qpdf_peak / worst_peak if worst_peak else None)


def real_documents(cache: Path, limit: int) -> List[Path]:
    """Up to `limit` manuals, taken from each package in turn so that every producer shows.
    Nothing is fetched when none are asked for."""
    if limit <= 0:
        return []
    try:
        fetch(list(REAL_PACKAGES), cache)
    except (subprocess.CalledProcessError, FileNotFoundError) as error:
        print(f"real documents: could not fetch ({error}); using what the cache holds")
    tree = cache / "tree"
    if not tree.exists():
        return []
    by_package: Dict[str, List[Path]] = {}
    for path in documents(cache, sys.maxsize):
        by_package.setdefault(path.relative_to(tree).parts[0], []).append(path)
    chosen: List[Path] = []
    for round_index in range(limit):
        for paths in by_package.values():
            if round_index < len(paths) and len(chosen) < limit:
                chosen.append(paths[round_index])
    return chosen


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", type=Path, default=DEFAULT_CORPUS)
    parser.add_argument("--large", type=Path, nargs="*", default=[], help="large generated files")
    parser.add_argument("--floor", type=Path, default=None,
                        help="the bench build's stream_floor, for validation time over the floor")
    parser.add_argument("--real-cache", type=Path, default=DEFAULT_CACHE)
    parser.add_argument("--real-limit", type=int, default=40, help="at most this many real documents")
    parser.add_argument("--cli-sample", type=int, default=10,
                        help="PDF/A-1b files run through Preflight's command line, one JVM "
                             "each (0: none)")
    parser.add_argument("--child", nargs=2, metavar=("PATH", "PROFILE"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        child_validation(*args.child)
        return

    summary = Summary()
    files = read_corpus(args.corpus)
    per_file = run_corvane_corpus(files, summary)
    run_pikepdf(files, per_file, summary)
    run_preflight(files, per_file, summary, args.cli_sample)
    run_qpdf_corpus(files, per_file, summary)
    floor = args.floor if args.floor is not None and args.floor.exists() else None
    if floor is None:
        print("stream floor: no --floor tool; validation is not compared with the floor")
    run_documents("real", real_documents(args.real_cache, args.real_limit), summary, floor)
    run_documents("large", [path for path in args.large if path.exists()], summary, floor)
    summary.print()


if __name__ == "__main__":
    main()
