import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
# The fixture builder lives beside the tests; the package is importable from python/.
for entry in (ROOT, ROOT / "python"):
    if str(entry) not in sys.path:
        sys.path.insert(0, str(entry))
