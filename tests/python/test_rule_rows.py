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


ROW = re.compile(r'core::Rule\s+(\w+)\{\s*"(PDF(?:A1B|A1A|UA1)-([A-Za-z0-9-]+)-\d{3})"')


def test_one_search_leads_from_a_reported_id_to_its_row_and_where_it_is_reported():
    """`git grep -ni FONT.WIDTHS src` finds the row of "PDFA2B-FONT-WIDTHS-001" and its users.

    That holds while each row is named after its id's middle and reported through that name.
    """
    sources = {path: path.read_text(encoding="utf-8") for path in sorted(SRC.rglob("*.[ch]pp"))}
    rows = [
        (name, rule_id, middle)
        for path, text in sources.items()
        if path.name == "rule_rows.hpp"
        for name, rule_id, middle in ROW.findall(text)
    ]
    assert len(rows) == 296
    misnamed = [rule_id for name, rule_id, middle in rows if middle.replace("-", "_").upper() not in name.upper()]
    assert misnamed == []
    used = {
        name
        for path, text in sources.items()
        if path.name != "rule_rows.hpp"
        for name in re.findall(r"rows::(\w+)", text)
    }
    assert [name for name, _, _ in rows if name not in used] == []
