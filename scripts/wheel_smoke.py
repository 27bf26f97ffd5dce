#!/usr/bin/env python3
"""Checks an installed corvane the way a user meets it; scripts/wheel_check.sh runs it with
the interpreter of a fresh virtual environment, from an empty directory.

- corvane must come from that environment, not from the checkout;
- the bundled sample must meet the profile it declares, and the command line must print
  the API's reports for it;
- an RC4-encrypted document must be decrypted;
- every file of the conformance-suite sample must get the suite's verdict, as
  `make conformance` requires of the development build;
- with --policy-libraries, every shared object of the installed package must load only
  libraries it ships or that the manylinux policy lets it take from the system.
"""
from __future__ import annotations

import argparse
import json
import re
import shutil
import subprocess
import sys
from pathlib import Path


def fail(message: str) -> None:
    raise SystemExit(f"wheel_smoke: {message}")


def check_import(package_dir: Path) -> None:
    if not package_dir.is_relative_to(Path(sys.prefix).resolve()):
        fail(f"corvane was imported from {package_dir}, outside {sys.prefix}")
    print(f"wheel_smoke: corvane from {package_dir}")


def check_sample(repo: Path) -> None:
    """The sample declares PDF/A-1b and meets it; the command line must agree with the API,
    under the declared profile and under PDF/A-2b, which the declaration fails."""
    import corvane

    sample = repo / "samples" / "sample.pdf"
    report = corvane.validate_pdf(sample)
    if not report.is_compliant or not corvane.is_pdf_compliant(sample):
        fail(f"the sample is not compliant:\n{report}")
    command = shutil.which("corvane", path=str(Path(sys.prefix) / "bin"))
    if command is None:
        fail("the corvane command was not installed")
    printed = subprocess.run([command, "--format", "json", str(sample)], capture_output=True, text=True)
    if printed.returncode != 0 or json.loads(printed.stdout) != json.loads(report.to_json()):
        fail(f"corvane --format json differs from the API's report:\n{printed.stdout}{printed.stderr}")
    as_2b = corvane.validate_pdf(sample, profile="2b")
    text = subprocess.run([command, "--profile", "2b", str(sample)], capture_output=True, text=True)
    if text.returncode != (0 if as_2b.is_compliant else 1) or text.stdout.rstrip("\n") != str(as_2b).rstrip("\n"):
        fail(f"corvane --profile 2b exited {text.returncode}:\n{text.stdout}{text.stderr}")
    explained = subprocess.run([command, "explain", "PDFA2B-FONT-WIDTHS-001"], capture_output=True, text=True)
    if explained.returncode != 0 or not explained.stdout.startswith("PDFA1B-FONT-WIDTHS-001: "):
        fail(f"corvane explain found no rule reference:\n{explained.stdout}{explained.stderr}")
    print("wheel_smoke: the sample validates alike through the API and the command line; rules explain themselves")


def check_rc4(repo: Path) -> None:
    """RC4 comes from OpenSSL's legacy provider, which libcrypto loads at run time rather
    than through the extension's links; only a decrypted content stream shows its grey."""
    import corvane

    report = corvane.validate_pdf(repo / "fuzz" / "seeds" / "fuzz_validate" / "encrypted_rc4.pdf",
                                  profile="2b")
    if "PDFA2B-DEVICE-GRAY-001" not in {failure.rule_id for failure in report.failures}:
        fail(f"the RC4-encrypted seed was not decrypted:\n{report}")
    print("wheel_smoke: an RC4-encrypted document is decrypted")


def check_corpus(repo: Path) -> None:
    import conformance  # beside this script, so on the path

    corpus = repo.parent / "shared" / "corpus"
    if not (corpus / "manifest.tsv").exists():
        print(f"wheel_smoke: no conformance-suite sample at {corpus}, skipped")
        return
    listed = conformance.expectations(repo / "tests" / "conformance_expectations.tsv")
    outcomes = conformance.run(corpus)
    wrong = [o for o in outcomes if not o.agrees and o.path not in listed]
    for outcome in wrong:
        print(f"  {outcome.profile} expected {outcome.expected}, got {outcome.verdict}: "
              f"{outcome.path} {outcome.error}", file=sys.stderr)
    if wrong:
        fail(f"{len(wrong)} of {len(outcomes)} conformance-suite files disagree")
    print(f"wheel_smoke: {len(outcomes)} conformance-suite files agree")


def check_libraries(package_dir: Path, policy_libraries: set[str]) -> None:
    shipped = package_dir.parent / "corvane.libs"
    objects = sorted(package_dir.glob("_corvane*.so")) + sorted(shipped.glob("*.so*"))
    for shared_object in objects:
        output = subprocess.run(["ldd", str(shared_object)], check=True, capture_output=True,
                                text=True).stdout
        for line in output.splitlines():
            match = re.match(r"\s*(\S+) => (.+?)(?: \(0x[0-9a-f]+\))?$", line)
            if not match:
                continue  # the vDSO and the dynamic loader, which have no soname lookup
            name, where = match.groups()
            if where == "not found":
                fail(f"{shared_object.name} needs {name}, which is not found")
            if not (Path(where).resolve().parent == shipped.resolve() or name in policy_libraries):
                fail(f"{shared_object.name} loads {where}, neither shipped nor allowed by the policy")
    print(f"wheel_smoke: {len(objects)} shared objects load only shipped or policy libraries")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repo", type=Path, required=True, help="the checkout (samples, corpus)")
    parser.add_argument("--policy-libraries", help="comma-separated sonames the policy allows")
    args = parser.parse_args()
    import corvane

    package_dir = Path(corvane.__file__).resolve().parent
    check_import(package_dir)
    check_sample(args.repo)
    check_rc4(args.repo)
    check_corpus(args.repo)
    if args.policy_libraries is not None:
        check_libraries(package_dir, set(args.policy_libraries.split(",")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
