"""Every verdict on the conformance-suite sample either agrees with the suite or is a
listed disagreement with its reason, and no listed disagreement has quietly gone away."""

import importlib.util
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
# The script is not a package module; load it by path and register it, as dataclasses need.
_script = importlib.util.spec_from_file_location("conformance", ROOT / "scripts" / "conformance.py")
conformance = importlib.util.module_from_spec(_script)
sys.modules[_script.name] = conformance
_script.loader.exec_module(conformance)


@pytest.mark.skipif(not (conformance.CORPUS / "manifest.tsv").exists(),
                    reason="the conformance suite sample is not beside this checkout")
def test_verdicts_match_the_suite_or_a_listed_reason():
    listed = conformance.expectations()
    assert all(kind in conformance.REASON_KINDS and reason for kind, reason in listed.values())
    outcomes = conformance.run()
    errors = [f"{o.path}: {o.error}" for o in outcomes if o.verdict == "error"]
    unlisted = [f"{o.profile} expected {o.expected}, got {o.verdict}: {o.path} {o.rule_ids}"
                for o in outcomes if not o.agrees and o.path not in listed]
    stale = [o.path for o in outcomes if o.agrees and o.path in listed]
    unknown = set(listed) - {o.path for o in outcomes}
    assert not errors, errors
    assert not unlisted, "disagreements without a listed reason:\n" + "\n".join(unlisted)
    assert not stale, "listed disagreements that now agree:\n" + "\n".join(stale)
    assert not unknown, f"listed files not in the sample: {sorted(unknown)}"
