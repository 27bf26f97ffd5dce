"""Every rule id is written once in the sources, in its area's row, and nowhere else."""
import re
from collections import Counter
from pathlib import Path

SRC = Path(__file__).resolve().parents[2] / "src"
RULE_ID = re.compile(r'"(PDF(?:A1B|A1A|UA1)-[A-Za-z0-9-]+-\d{3})"')


def test_each_rule_id_is_written_once_in_a_row_file():
    places = Counter()
    outside_rows = []
    for path in sorted(SRC.rglob("*.[ch]pp")):
        for rule_id in RULE_ID.findall(path.read_text(encoding="utf-8")):
            places[rule_id] += 1
            if path.name != "rule_rows.hpp":
                outside_rows.append(f"{path.relative_to(SRC)}: {rule_id}")
    assert outside_rows == []
    assert [rule_id for rule_id, count in places.items() if count > 1] == []
    assert len(places) == 296
