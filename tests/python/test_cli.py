"""The corvane command, run as a subprocess on generated files."""

from __future__ import annotations

import json
import os
import pty
import shutil
import signal
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree
from pathlib import Path
from typing import Any, Iterator, List, Optional

import pytest
import xmlschema

import corvane
from corvane import cli
from tests.fixtures.pdf_builder import Defects, located_document, minimal_document, xmp_packet

PACKAGE_ROOT = Path(corvane.__file__).resolve().parent.parent
PROFILE = "PDF/A-1b"
JUNIT_SCHEMA = Path(__file__).resolve().parents[1] / "fixtures" / "junit.xsd"


def run(*args: object, stderr: int = subprocess.PIPE) -> subprocess.CompletedProcess[str]:
    return subprocess.run(
        [sys.executable, "-m", "corvane", *map(str, args)],
        stdout=subprocess.PIPE,
        stderr=stderr,
        text=True,
        env={**os.environ, "PYTHONPATH": str(PACKAGE_ROOT)},
        timeout=120,
    )


def write_pdf(path: Path, *, compliant: bool = True, declare: Optional[str] = "1b") -> Path:
    # A header moved off the first byte, without its binary comment, fails two rules.
    defects = None if compliant else Defects(header_prefix=b"  ", binary_comment=False)
    path.write_bytes(minimal_document(declare=declare, defects=defects))
    return path


@pytest.fixture
def good(tmp_path: Path) -> Path:
    return write_pdf(tmp_path / "good.pdf")


@pytest.fixture
def bad(tmp_path: Path) -> Path:
    return write_pdf(tmp_path / "bad.pdf", compliant=False)


@pytest.fixture
def undeclared(tmp_path: Path) -> Path:
    return write_pdf(tmp_path / "undeclared.pdf", declare=None)


def report_json(path: Path, profile: str = PROFILE) -> str:
    return corvane.validate_pdf(str(path), profile=profile).to_json()


@pytest.mark.parametrize(
    ("files", "options", "status", "stderr_part"),
    [
        (["good"], ["--profile", PROFILE], 0, ""),
        (["bad"], ["--profile", PROFILE], 1, ""),
        (["good", "bad"], ["--profile", PROFILE], 1, ""),
        (["bad", "missing", "good"], ["--profile", PROFILE], 2, "FileNotFoundError"),
        (["good", "bad"], [], 1, ""),
        (["undeclared", "good"], [], 2, "ProfileError: document does not declare"),
        (["good"], ["--profile", PROFILE, "--max-input-size", "10"], 2, "SafetyLimitError"),
        (["good"], ["--profile", PROFILE, "--unlimited", "--max-input-size", "10"], 2, "SafetyLimitError"),
        (["good"], ["--profile", PROFILE, "--unlimited"], 0, ""),
    ],
)
def test_exit_status(
    good: Path,
    bad: Path,
    undeclared: Path,
    tmp_path: Path,
    files: List[str],
    options: List[str],
    status: int,
    stderr_part: str,
) -> None:
    paths = {"good": good, "bad": bad, "undeclared": undeclared, "missing": tmp_path / "missing.pdf"}
    result = run(*(paths[name] for name in files), *options)
    assert result.returncode == status, result.stderr
    assert stderr_part in result.stderr
    if not stderr_part:
        assert result.stderr == ""


@pytest.mark.parametrize(
    ("options", "message"),
    [
        ([], "the following arguments are required"),
        (["--format", "xml"], "invalid choice: 'xml'"),
        (["--jobs", "0"], "0 is not between 1 and"),
        (["--max-failures-shown", "-1"], "-1 is not between 0 and"),
        (["--max-object-count", str(2**64)], "is not between 0 and 18446744073709551615"),
        (["--profile", "PDF/A-9z"], "unknown validation profile: PDF/A-9z"),
        (["--no-such-option"], "unrecognized arguments"),
    ],
)
def test_usage_errors(good: Path, options: List[str], message: str) -> None:
    result = run(*([good] if options else []), *options)
    assert result.returncode == 64
    assert result.stdout == ""
    assert message in result.stderr
    assert result.stderr.startswith("usage: corvane")


def test_directory_without_pdf_files_is_a_usage_error(tmp_path: Path) -> None:
    (tmp_path / "notes.txt").write_text("not a PDF")
    result = run(tmp_path, "--profile", PROFILE)
    assert result.returncode == 64
    assert f"no PDF files found in {tmp_path}" in result.stderr


def test_help_documents_exit_status() -> None:
    result = run("--help")
    assert result.returncode == 0
    for line in (
        "0    every file is compliant",
        "1    at least one file is not compliant",
        "2    at least one file could not be validated",
        "64   usage error",
        "130  interrupted",
        "141  the output was closed early",
    ):
        assert line in result.stdout


def test_text_single_file_is_the_report_rendering(bad: Path) -> None:
    result = run(bad, "--profile", PROFILE)
    assert result.stdout == str(corvane.validate_pdf(str(bad), profile=PROFILE))


def test_text_batch_reports_each_file_and_a_summary(good: Path, bad: Path, tmp_path: Path) -> None:
    missing = tmp_path / "missing.pdf"
    result = run(bad, missing, good, "--profile", PROFILE)
    blocks = result.stdout.split("\n\n")
    assert blocks[0] == f"File: {bad}\n" + str(corvane.validate_pdf(str(bad), profile=PROFILE)).rstrip("\n")
    assert blocks[1] == f"File: {good}\n" + str(corvane.validate_pdf(str(good), profile=PROFILE)).rstrip("\n")
    summary = blocks[2]
    assert summary.startswith("Summary: 3 file(s), 1 compliant, 1 not compliant, 1 error(s) in ")
    assert summary.endswith("s\n")
    assert result.stderr == f"corvane: {missing}: FileNotFoundError: No such file or directory\n"


def test_text_output_escapes_control_characters(tmp_path: Path) -> None:
    write_pdf(tmp_path / "red\x1b[31m\nResult: ok.pdf")
    shown = f"{tmp_path}/red\\x1b[31m\\x0aResult: ok.pdf"
    quick = run(tmp_path, "--profile", PROFILE, "--quick")
    assert quick.stdout.splitlines()[0] == f"{shown}: 1b: compliant"
    full = run(tmp_path, tmp_path / "gone\x07.pdf", "--profile", PROFILE)
    assert full.stdout.startswith(f"File: {shown}\nPDF/A validation\n")
    assert full.stderr == f"corvane: {tmp_path}/gone\\x07.pdf: FileNotFoundError: No such file or directory\n"
    assert "\x1b" not in quick.stdout + full.stdout


@pytest.mark.parametrize("shown", [0, 1, 99])
def test_max_failures_shown_cuts_the_failure_list(bad: Path, shown: int) -> None:
    report = corvane.validate_pdf(str(bad), profile=PROFILE)
    failure_lines = [str(failure) for failure in report.failures]
    assert len(failure_lines) >= 2
    header = str(report).splitlines()[: -len(failure_lines)]
    hidden = max(0, len(failure_lines) - shown)
    result = run(bad, "--profile", PROFILE, "--max-failures-shown", shown)
    assert result.returncode == 1
    assert result.stdout.splitlines() == (
        header + failure_lines[:shown] + ([f"... and {hidden} more failure(s)"] if hidden else [])
    )


def test_json_single_file_is_the_library_rendering(bad: Path) -> None:
    result = run(bad, "--profile", PROFILE, "--format", "json")
    assert result.stdout == report_json(bad) + "\n"
    assert json.loads(result.stdout)["file"] == str(bad)


def test_json_batch_is_an_array_in_input_order(good: Path, bad: Path, tmp_path: Path) -> None:
    missing = tmp_path / "missing.pdf"
    result = run(good, "--profile", PROFILE, missing, "--format", "json", bad)
    assert result.returncode == 2
    assert json.loads(result.stdout) == [
        json.loads(report_json(good)),
        {"file": str(missing), "error": "FileNotFoundError", "message": "No such file or directory"},
        json.loads(report_json(bad)),
    ]


def test_jsonl_has_one_record_per_line(good: Path, bad: Path, undeclared: Path) -> None:
    result = run(bad, undeclared, good, "--format", "jsonl")
    lines = result.stdout.splitlines()
    assert result.returncode == 2
    assert [json.loads(line) for line in lines] == [
        json.loads(report_json(bad)),
        {
            "file": str(undeclared),
            "error": "ProfileError",
            "message": "document does not declare a PDF/A or PDF/UA validation profile; "
            "an explicit profile is required",
        },
        json.loads(report_json(good)),
    ]
    with_profile = run(bad, good, "--profile", PROFILE, "--format", "jsonl")
    assert with_profile.stdout.splitlines() == [report_json(bad), report_json(good)]


@pytest.mark.parametrize(
    ("form", "expected"),
    [
        ("text", ["{bad}: 1b: not compliant", "{good}: 1b: compliant"]),
        (
            "jsonl",
            [
                '{{"file":"{bad}","profile":"1b","compliant":false,"first_failed_rule_id":"PDFA1B-HEADER-001"}}',
                '{{"file":"{good}","profile":"1b","compliant":true}}',
            ],
        ),
    ],
)
def test_quick_answers_yes_or_no(good: Path, bad: Path, form: str, expected: List[str]) -> None:
    result = run(bad, good, "--profile", PROFILE, "--quick", "--format", form)
    lines = [line.format(bad=bad, good=good) for line in expected]
    assert result.stdout.splitlines()[: len(lines)] == lines
    assert result.returncode == 1


def test_quick_answers_name_each_declared_profile(tmp_path: Path) -> None:
    for declared in ("1b", "2u", "ua1"):
        write_pdf(tmp_path / f"{declared}.pdf", declare=declared)
    result = run(tmp_path, "--quick", "--format", "jsonl")
    assert [json.loads(line)["profile"] for line in result.stdout.splitlines()] == ["1b", "2u", "ua1"]


def test_version_is_the_package_version() -> None:
    result = run("--version")
    assert result.stdout == f"corvane {corvane.__version__}\n"
    pyproject = (PACKAGE_ROOT.parent / "pyproject.toml").read_text(encoding="utf-8")
    assert f'\nversion = "{corvane.__version__}"\n' in pyproject


@pytest.fixture
def both(tmp_path: Path) -> Path:
    """A document that declares PDF/A-2u and PDF/UA-1, failing the header rules of both."""
    path = tmp_path / "both.pdf"
    packet = xmp_packet(part="2", conformance="U", ua_part="1")
    path.write_bytes(minimal_document(declare="ua1", packet=packet, defects=Defects(header_prefix=b" ")))
    return path


@pytest.mark.parametrize("form", ["text", "json", "jsonl", "junit", "html", "quick"])
def test_a_document_declaring_two_profiles_is_validated_under_each(both: Path, form: str) -> None:
    options = ["--quick", "--format", "jsonl"] if form == "quick" else ["--format", form]
    result = run(both, *options)
    assert result.returncode == 1, result.stderr
    reports = [corvane.validate_pdf(str(both), profile=profile) for profile in ("2u", "ua1")]
    assert not any(report.is_compliant for report in reports)
    if form == "text":
        assert result.stdout == "".join(f"File: {both}\n{report}\n" for report in reports)
    elif form == "json":
        assert json.loads(result.stdout) == [json.loads(report.to_json()) for report in reports]
    elif form == "jsonl":
        assert result.stdout.splitlines() == [report.to_json() for report in reports]
    elif form == "quick":
        assert [json.loads(line)["profile"] for line in result.stdout.splitlines()] == ["2u", "ua1"]
    elif form == "junit":
        cases = ElementTree.fromstring(result.stdout).iter("testcase")
        assert [(case.get("name"), case.get("classname")) for case in cases] == [
            (str(both), "PDF/A-2u"), (str(both), "PDF/UA-1")
        ]
    else:
        assert result.stdout.count('<td class="profile">PDF/A-2u</td>') == 1
        assert result.stdout.count('<td class="profile">PDF/UA-1</td>') == 1


def test_a_document_declaring_two_profiles_passes_only_under_both(tmp_path: Path) -> None:
    packet = xmp_packet(part="2", conformance="U", ua_part="1")
    path = tmp_path / "both.pdf"
    path.write_bytes(minimal_document(declare="ua1", packet=packet))
    verdicts = [corvane.validate_pdf(str(path), profile=profile).is_compliant for profile in ("2u", "ua1")]
    result = run(path, "--format", "jsonl", "--summary")
    assert [json.loads(line)["compliant"] for line in result.stdout.splitlines()] == verdicts
    assert result.returncode == (0 if all(verdicts) else 1)
    assert result.stderr.endswith(f"Total: 1 file(s), {int(all(verdicts))} compliant, {int(not all(verdicts))} not compliant, 0 error(s)\n")


def test_jobs_keep_the_input_order(tmp_path: Path) -> None:
    paths = [write_pdf(tmp_path / f"{index:02}.pdf", compliant=index % 3 != 0) for index in range(24)]
    order = list(reversed(paths))
    result = run(*order, "--profile", PROFILE, "--format", "jsonl", "--jobs", "4")
    assert result.stdout.splitlines() == [report_json(path) for path in order]


def test_outcomes_follow_the_input_order_whatever_finishes_first(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str]
) -> None:
    paths = [write_pdf(tmp_path / f"{index}.pdf", compliant=index % 2 == 1) for index in range(6)]
    # The first files take longest, so they finish last.
    delays = {str(path): 0.05 * (len(paths) - index) for index, path in enumerate(paths)}
    real_validate = corvane.validate_pdf

    def slow_validate(path: str, **options: Any) -> corvane.ValidationReport:
        time.sleep(delays[path])
        return real_validate(path, **options)

    monkeypatch.setattr(cli, "validate_pdf", slow_validate)
    status = cli.main([*map(str, paths), "--profile", PROFILE, "--format", "jsonl", "--jobs", "6"])
    assert status == 1
    assert capsys.readouterr().out.splitlines() == [report_json(path) for path in paths]


def test_any_exception_of_one_file_is_that_files_error(
    good: Path, bad: Path, monkeypatch: pytest.MonkeyPatch, capsys: pytest.CaptureFixture[str]
) -> None:
    real_validate = corvane.validate_pdf

    def failing_validate(path: str, **options: Any) -> corvane.ValidationReport:
        if path == str(bad):
            raise RuntimeError("unexpected")
        return real_validate(path, **options)

    monkeypatch.setattr(cli, "validate_pdf", failing_validate)
    status = cli.main([str(bad), str(good), "--profile", PROFILE, "--format", "jsonl"])
    assert status == 2
    assert capsys.readouterr().out.splitlines() == [
        json.dumps({"file": str(bad), "error": "RuntimeError", "message": "unexpected"}, separators=(",", ":")),
        report_json(good),
    ]


@pytest.fixture
def tree(tmp_path: Path) -> Path:
    root = tmp_path / "tree"
    (root / "sub" / "deeper").mkdir(parents=True)
    write_pdf(root / "b.pdf")
    write_pdf(root / "A.PDF", compliant=False)
    (root / "notes.txt").write_text("not a PDF")
    write_pdf(root / "sub" / "c.pdf")
    write_pdf(root / "sub" / "deeper" / "d.pdf")
    return root


@pytest.mark.parametrize(
    ("options", "found"),
    [
        ([], ["A.PDF", "b.pdf"]),
        (["--recursive"], ["A.PDF", "b.pdf", "sub/c.pdf", "sub/deeper/d.pdf"]),
    ],
)
def test_directories_contribute_their_pdf_files(tree: Path, options: List[str], found: List[str]) -> None:
    result = run(tree, "--profile", PROFILE, "--format", "json", *options)
    assert [report["file"] for report in json.loads(result.stdout)] == [str(tree / name) for name in found]
    assert result.returncode == 1


def test_a_directory_of_one_file_is_still_a_batch(tmp_path: Path) -> None:
    write_pdf(tmp_path / "only.pdf")
    result = run(tmp_path, "--profile", PROFILE, "--format", "json")
    assert json.loads(result.stdout) == [json.loads(report_json(tmp_path / "only.pdf"))]


def test_no_progress_bar_when_stderr_is_a_pipe(good: Path) -> None:
    result = run(good, good, good, "--profile", PROFILE)
    assert result.returncode == 0
    assert result.stderr == ""


def read_terminal(fd: int) -> str:
    chunks = []
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the terminal's other end is closed
            break
        if not chunk:
            break
        chunks.append(chunk)
    return b"".join(chunks).decode()


@pytest.mark.parametrize(("copies", "shown"), [(3, True), (1, False)])
def test_progress_bar_on_a_terminal_for_batches_only(good: Path, copies: int, shown: bool) -> None:
    leader, follower = pty.openpty()
    try:
        result = run(*[good] * copies, "--profile", PROFILE, stderr=follower)
    finally:
        os.close(follower)
    terminal = read_terminal(leader)
    os.close(leader)
    assert result.returncode == 0
    assert ("3/3 files" in terminal) is shown
    assert result.stdout.count("Result: no failures") == copies


def start_long_batch(good: Path) -> subprocess.Popen[str]:
    # The output of this batch is far larger than a pipe holds, so the command is still
    # running, blocked on its output, until the test reads it.
    process = subprocess.Popen(
        [sys.executable, "-m", "corvane", *[str(good)] * 2000, "--profile", PROFILE, "--jobs", "2"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env={**os.environ, "PYTHONPATH": str(PACKAGE_ROOT)},
    )
    assert process.stdout is not None
    assert process.stdout.readline().startswith("File: ")
    return process


def test_interrupt_stops_with_status_130(good: Path) -> None:
    process = start_long_batch(good)
    process.send_signal(signal.SIGINT)
    stdout, stderr = process.communicate(timeout=120)
    assert process.returncode == 130
    assert "Traceback" not in stderr
    assert stderr.endswith("corvane: interrupted\n")
    assert "Summary:" not in stdout


def test_closed_output_stops_quietly(good: Path) -> None:
    process = start_long_batch(good)
    assert process.stdout is not None and process.stderr is not None
    process.stdout.close()
    assert process.wait(timeout=120) == 128 + signal.SIGPIPE
    assert process.stderr.read() == ""


# A file whose name is markup with a control character in it, and whose XMP declares a
# part that is a script; the validation quotes that value in a failure message.
HOSTILE_NAME = '<img src=x onerror="window.pwned=1">\x1b.pdf'
HOSTILE_PART = "<script>window.pwned=2</script>"


@pytest.fixture
def hostile(tmp_path: Path) -> Path:
    packet = xmp_packet(part=HOSTILE_PART.replace("<", "&lt;").replace(">", "&gt;"), conformance="B")
    path = tmp_path / HOSTILE_NAME
    path.write_bytes(minimal_document(packet=packet))
    return path


def shown(path: Path) -> str:
    return str(path).replace("\x1b", "\\x1b")


def test_junit_report_meets_the_schema(good: Path, bad: Path, hostile: Path, tmp_path: Path) -> None:
    missing = tmp_path / "missing.pdf"
    latin = write_pdf(tmp_path / os.fsdecode(b"caf\xe9.pdf"))
    result = run(good, bad, missing, hostile, latin, "--profile", PROFILE, "--format", "junit")
    assert result.returncode == 2
    assert result.stderr == ""
    xmlschema.XMLSchema(JUNIT_SCHEMA).validate(result.stdout)

    suite = ElementTree.fromstring(result.stdout).find("testsuite")
    assert suite is not None
    assert [suite.get(name) for name in ("tests", "failures", "errors")] == ["5", "2", "1"]
    cases = suite.findall("testcase")
    assert [case.get("name") for case in cases] == [
        str(good), str(bad), str(missing), shown(hostile), f"{tmp_path}/caf\ufffd.pdf"
    ]
    assert [case.get("classname") for case in cases] == ["PDF/A-1b", "PDF/A-1b", "corvane", "PDF/A-1b", "PDF/A-1b"]
    assert [len(case) for case in (cases[0], cases[4])] == [0, 0]

    report = corvane.validate_pdf(str(bad), profile=PROFILE)
    # The text names the clause the rule enforces and its title below the failure.
    assert [(f.get("type"), f.get("message"), f.text) for f in cases[1].findall("failure")] == [
        (failure.rule_id, failure.message, f"{failure}\n{note}")
        for failure, note in zip(
            report.failures,
            ["ISO 19005-1 6.1.2: File header", "ISO 19005-1 6.1.2: Binary comment after the header"],
        )
    ]
    error = cases[2].find("error")
    assert error is not None
    assert (error.get("type"), error.get("message")) == ("FileNotFoundError", "No such file or directory")
    (failure,) = [f for f in cases[3].findall("failure") if f.get("type") == "PDFA1B-ID-PART-001"]
    # The document's text comes back whole from the XML: escaped, not interpreted.
    assert f'["{HOSTILE_PART}"]' in (failure.get("message") or "")
    assert failure.get("message", "").endswith(" (object 5 0)")


def test_junit_quick_answer_is_one_failure(good: Path, bad: Path) -> None:
    result = run(good, bad, "--profile", PROFILE, "--format", "junit", "--quick")
    xmlschema.XMLSchema(JUNIT_SCHEMA).validate(result.stdout)
    cases = ElementTree.fromstring(result.stdout).iter("testcase")
    assert [[child.tag for child in case] for case in cases] == [[], ["failure"]]


@pytest.mark.parametrize("form", ["text", "json", "junit"])
def test_summary_counts_files_per_rule_on_stderr(good: Path, bad: Path, tmp_path: Path, form: str) -> None:
    # Fails only the binary-comment rule, so that rule is failed by more files than the
    # header rule, and comes first although its id sorts after it.
    no_comment = tmp_path / "no_comment.pdf"
    no_comment.write_bytes(minimal_document(declare="1b", defects=Defects(binary_comment=False)))
    missing = tmp_path / "missing.pdf"
    result = run(good, bad, no_comment, "--profile", PROFILE, "--format", form, "--summary", missing)
    assert result.returncode == 2
    summary = [
        "PDFA1B-HEADER-BINARY-COMMENT-001: 2 file(s)",
        "PDFA1B-HEADER-001: 1 file(s)",
        "Total: 4 file(s), 1 compliant, 2 not compliant, 1 error(s)",
    ]
    assert result.stderr.splitlines()[-3:] == summary
    if form == "json":
        assert len(json.loads(result.stdout)) == 4
    assert "file(s):" not in result.stdout


CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")


@pytest.fixture(scope="module")
def browser() -> Iterator[Any]:
    if not (CHROMIUM and CHROMEDRIVER):
        pytest.skip("needs Debian's chromium and chromium-driver, which scripts/setup.sh installs")
    from selenium import webdriver

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,1000"):
        options.add_argument(argument)
    driver = webdriver.Chrome(options=options, service=webdriver.ChromeService(executable_path=CHROMEDRIVER))
    try:
        yield driver
    finally:
        driver.quit()


def test_html_page_as_a_person_sees_it(browser: Any, good: Path, bad: Path, hostile: Path, tmp_path: Path) -> None:
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys

    missing = tmp_path / "missing.pdf"
    result = run(good, bad, missing, hostile, "--profile", PROFILE, "--format", "html")
    assert result.returncode == 2
    page = tmp_path / "report.html"
    page.write_text(result.stdout, encoding="utf-8")
    browser.get(page.as_uri())

    def texts(selector: str) -> List[str]:
        return [element.text for element in browser.find_elements(By.CSS_SELECTOR, selector)]

    assert texts(".card .number") == ["4", "1", "2", "1"]
    assert texts("#profiles tbody tr") == ["PDF/A-1b 3 1 2 0", "not determined 1 0 0 1"]
    assert texts("#rules tbody tr") == [
        "PDFA1B-HEADER-001 File header ISO 19005-1 6.1.2 1",
        "PDFA1B-HEADER-BINARY-COMMENT-001 Binary comment after the header ISO 19005-1 6.1.2 1",
        "PDFA1B-ID-PART-001 PDF/A part is declared ISO 19005-1 6.7.11 1",
        # pdfaid:part must also be an integer by its schema.
        "PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001 Predefined properties have the right value type ISO 19005-1 6.7.2 1",
    ]
    rows = browser.find_elements(By.CSS_SELECTOR, "#files tbody tr")

    def visible_files() -> List[str]:
        return [row.find_element(By.CSS_SELECTOR, "td.path").text for row in rows if row.is_displayed()]

    all_files = [str(good), str(bad), str(missing), shown(hostile)]
    assert visible_files() == all_files
    box = browser.find_element(By.ID, "filter")
    for typed, expected in (
        ("header-001", [str(bad)]),
        ("NOT COMPLIANT", [str(bad), shown(hostile)]),
        ("FileNotFound", [str(missing)]),
        ("pwned=2", [shown(hostile)]),
        ("no such rule", []),
        ("", all_files),
    ):
        box.send_keys(Keys.CONTROL, "a", Keys.NULL, Keys.BACKSPACE, typed)
        assert visible_files() == expected, typed
        assert texts("#shown") == [f"{len(expected)} of 4 file(s) shown"]

    # Each failed rule shows the clause it enforces and its title, which opens to what the
    # rule means and how it is usually fixed.
    header_rule = rows[1].find_element(By.CSS_SELECTOR, "ul.rules > li")
    summary = header_rule.find_element(By.CSS_SELECTOR, "details.reference summary")
    explanation, fix = header_rule.find_elements(By.CSS_SELECTOR, "details.reference p")
    info = corvane.rule_info("PDFA1B-HEADER-001")
    assert header_rule.find_element(By.CSS_SELECTOR, ".clause").text == "ISO 19005-1 6.1.2"
    assert summary.text == info.title == "File header"
    assert not explanation.is_displayed() and not fix.is_displayed()
    summary.click()
    assert (explanation.text, fix.text) == (info.explanation, f"Usual fix: {info.fix}")

    # The markup of the name and of the document's text is shown as text and never runs.
    hostile_row = rows[3].text
    assert HOSTILE_PART in hostile_row and 'onerror="window.pwned=1"' in hostile_row
    assert browser.execute_script(
        "return window.pwned === undefined && document.querySelectorAll('#files img, #files script').length === 0"
    )
    assert browser.execute_script("return performance.getEntriesByType('resource').length") == 0


def test_html_page_shows_where_each_failure_is(browser: Any, tmp_path: Path) -> None:
    from selenium.webdriver.common.by import By

    located = tmp_path / "located.pdf"
    located.write_bytes(located_document())
    result = run(located, "--format", "html")
    assert result.returncode == 1
    page = tmp_path / "report.html"
    page.write_text(result.stdout, encoding="utf-8")
    browser.get(page.as_uri())
    rules = browser.find_elements(By.CSS_SELECTOR, "#files ul.rules > li")
    shown = {
        rule.find_element(By.CSS_SELECTOR, "code").text: [
            element.text for element in rule.find_elements(By.CSS_SELECTOR, "ul.messages .pages")
        ]
        for rule in rules
    }
    assert shown == {
        "PDFA1B-ANNOTATION-FLAGS-001": ["(page 2)"],
        "PDFA1B-DEVICE-GRAY-001": [],
        "PDFA1B-FONT-EMBEDDING-001": ["(pages 1, 2, 3, 5, 6 and 2 more)"],
        "PDFA1B-IMAGE-INTERPOLATE-001": ["(page 4)"],
    }
    assert all(element.is_displayed() for element in browser.find_elements(By.CSS_SELECTOR, ".pages"))


@pytest.mark.parametrize("form", ["text", "json"])
def test_explain_names_the_pages_and_plain_output_does_not(tmp_path: Path, form: str) -> None:
    located = tmp_path / "located.pdf"
    located.write_bytes(located_document())
    plain = run(located, "--format", form)
    explained = run(located, "--format", form, "--explain")
    if form == "json":
        assert plain.stdout == corvane.validate_pdf(str(located)).to_json() + "\n"
        failures = json.loads(explained.stdout)["failures"]
        assert [(failure["pages"], failure["page_count"]) for failure in failures] == [
            ([2], 1), ([], 0), ([1, 2, 3, 5, 6], 7), ([4], 1)
        ]
    else:
        assert plain.stdout == str(corvane.validate_pdf(str(located)))
        assert "(pages 1, 2, 3, 5, 6 and 2 more)\n    ISO 19005-1 6.3.4: " in explained.stdout
