#!/usr/bin/env python3
"""Every report the validator gives on a set of files, as one text file to compare.

A structural change must not change what users see. This writes, for every PDF of the
conformance-suite sample (and of any further folders named) and for every profile, the
JSON report or the error that stopped the run, and the quick answer, one line each, in a
fixed order; `--compare OLD` then names every line that differs from an earlier snapshot.
"""
from __future__ import annotations

import argparse
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import corvane

ROOT = Path(__file__).resolve().parents[1]
CORPUS_FILES = ROOT.parent / "shared" / "corpus" / "files"
PROFILES = ("1b", "1a", "2b", "2a", "2u", "3b", "3a", "3u", "ua1")


def outcome(data: bytes, profile: str) -> str:
    try:
        full = corvane.validate_pdf_bytes(data, profile=profile).to_json()
    except corvane.ValidationError as error:
        full = f"{type(error).__name__}: {error}"
    try:
        quick = str(bool(corvane.is_pdf_compliant_bytes(data, profile=profile)))
    except corvane.ValidationError as error:
        quick = f"{type(error).__name__}: {error}"
    return f"{full}\tquick={quick}"


def lines_for(path: Path, label: str) -> list[str]:
    data = path.read_bytes()
    return [f"{label}\t{profile}\t{outcome(data, profile)}" for profile in PROFILES]


def snapshot(folders: list[Path], jobs: int) -> list[str]:
    files = []
    for folder in folders:
        for path in sorted(p for p in folder.rglob("*") if p.is_file()):
            files.append((path, f"{folder.name}/{path.relative_to(folder)}"))
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        results = pool.map(lambda item: lines_for(*item), files)
        return [line for lines in results for line in lines]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", type=Path, help="where to write the snapshot")
    parser.add_argument("folders", type=Path, nargs="*", help="further folders of files")
    parser.add_argument("--compare", type=Path, help="an earlier snapshot to compare with")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()

    lines = snapshot([CORPUS_FILES, *args.folders], args.jobs)
    args.output.write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"{len(lines)} reports written to {args.output}")
    if args.compare is None:
        return 0
    old = args.compare.read_text(encoding="utf-8").splitlines()
    if old == lines:
        print(f"identical to {args.compare}")
        return 0
    old_by_key = {tuple(line.split("\t", 2)[:2]): line for line in old}
    new_by_key = {tuple(line.split("\t", 2)[:2]): line for line in lines}
    differing = sorted(key for key in old_by_key.keys() | new_by_key.keys()
                       if old_by_key.get(key) != new_by_key.get(key))
    for file, profile in differing:
        print(f"differs: {profile} {file}")
    print(f"{len(differing)} of {len(lines)} reports differ from {args.compare}")
    return 1


if __name__ == "__main__":
    sys.exit(main())
