import os
import subprocess
import sys
import textwrap
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]

# Runs in a child process: the address-space limit must not reach the test runner.
CHILD = textwrap.dedent(
    """
    import resource

    import corvane
    from tests.fixtures.pdf_builder import PdfBuilder, minimal_document

    builder = PdfBuilder()
    builder.set(1, b"<< /Type /Catalog /Pages 2 0 R /Extra 3 0 R >>")
    builder.set(2, b"<< /Type /Pages /Count 0 /Kids [] >>")
    builder.set(3, b"[" + b"1 " * 20_000_000 + b"]")
    data = builder.build(root=1)
    clean = minimal_document(declare="1b")

    # What the process maps now, plus less than the 40 MB array needs once parsed.
    with open("/proc/self/status") as status:
        mapped = next(int(line.split()[1]) for line in status if line.startswith("VmSize:"))
    cap = (mapped + 48 * 1024) * 1024
    resource.setrlimit(resource.RLIMIT_AS, (cap, cap))

    for call in (corvane.validate_pdf_bytes, corvane.is_pdf_compliant_bytes):
        try:
            call(data, profile="2b")
        except corvane.SafetyLimitError as error:
            print("safety-limit:", error)
        else:
            print("completed")
    # The failed run released what it held: a small document still validates.
    print("clean:", corvane.validate_pdf_bytes(clean).is_compliant)
    """
)


def test_allocation_failure_becomes_a_safety_limit_error():
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join([str(ROOT), str(ROOT / "python")]))
    result = subprocess.run(
        [sys.executable, "-c", CHILD], capture_output=True, text=True, env=environment, timeout=300
    )
    assert result.returncode == 0, result.stderr
    message = (
        "safety-limit: validation ran out of memory: the document needs more than the process "
        "may allocate"
    )
    assert result.stdout.splitlines() == [message, message, "clean: True"]
