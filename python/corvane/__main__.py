"""python -m corvane FILE [--profile P]: validate one file and print the text report."""

from __future__ import annotations

import argparse
import sys

import corvane


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(prog="corvane", description="Validate a PDF against PDF/A or PDF/UA.")
    parser.add_argument("file")
    parser.add_argument("--profile", default=None, help='for example "2b", "PDF/A-1b" or "ua1"')
    args = parser.parse_args(argv)
    try:
        report = corvane.validate_pdf(args.file, profile=args.profile)
    except (corvane.ValidationError, OSError, ValueError) as error:
        print(f"corvane: {args.file}: {error}", file=sys.stderr)
        return 2
    print(report, end="")
    return 0 if report.is_compliant else 1


if __name__ == "__main__":
    sys.exit(main())
