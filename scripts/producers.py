#!/usr/bin/env python3
"""The real-producer regression set: real PDF/A and PDF/UA producers against the validator.

Generates one small, varied document with each producer and each mode it offers into
build/producers/ (the sources are tests/producers/; the images, the scan and the
attachment are made here), validates every file under each profile it declares, and
compares the rejections with tests/producer_expectations.tsv. Every rejection must be
listed there with the fact in the file that breaks the rule; a listed rejection that no
longer happens fails the run too, so that the list stays true.

Run through `make producers`, which installs the producers first (scripts/producers_setup.sh)
and runs this script with the producers' virtual environment and the built extension.
"""
from __future__ import annotations

import argparse
import csv
import json
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

ROOT = Path(__file__).resolve().parents[1]
SOURCES = ROOT / "tests" / "producers"
EXPECTATIONS = ROOT / "tests" / "producer_expectations.tsv"
OUT = ROOT / "build" / "producers"
VENV_BIN = ROOT / "build" / "producers-venv" / "bin"

# Fixed dates and identifiers wherever a producer takes them, so that a fresh clone gets
# the same documents (the expectations are keyed on file name and rule id, not on bytes).
EPOCH = "1704067200"  # 2024-01-01T00:00:00Z
ENVIRONMENT = {**os.environ, "SOURCE_DATE_EPOCH": EPOCH, "TZ": "UTC", "LC_ALL": "C.UTF-8"}
SRGB_PROFILE = next(Path("/usr/share/ghostscript").glob("*/iccprofiles/srgb.icc"), None)
DEJAVU = Path("/usr/share/fonts/truetype/dejavu")


@dataclass(frozen=True)
class Recipe:
    name: str  # output file stem
    producer: str
    make: Callable[[Path, Path], list[str]]  # (inputs folder, output file) -> command


# --- inputs ---------------------------------------------------------------------------


def make_inputs(inputs: Path) -> None:
    """Copies the committed sources and draws the images the documents show."""
    from PIL import Image, ImageDraw, ImageFont

    inputs.mkdir(parents=True, exist_ok=True)
    for source in SOURCES.iterdir():
        shutil.copy(source, inputs / source.name)

    size = 256
    gradient = Image.new("RGB", (size, size))
    gradient.putdata([(x, y, 128) for y in range(size) for x in range(size)])
    gradient.save(inputs / "rgb.png")
    gradient.save(inputs / "rgb.jpg", quality=90)

    disc = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    ImageDraw.Draw(disc).ellipse((16, 16, size - 16, size - 16), fill=(200, 40, 40, 200))
    disc.save(inputs / "alpha.png")

    cmyk = Image.new("CMYK", (size, size))
    cmyk.putdata([(x, y, 0, 32) for y in range(size) for x in range(size)])
    cmyk.save(inputs / "cmyk.jpg", quality=90)

    # A page of text at 300 dpi as a scanner would deliver it, for the OCR producer.
    scan = Image.new("L", (2480, 3508), 255)
    draw = ImageDraw.Draw(scan)
    font = ImageFont.truetype(str(DEJAVU / "DejaVuSerif.ttf"), 48)
    lines = [
        "Producer sample: a scanned page",
        "The quick brown fox jumps over the lazy dog.",
        "Archives keep documents for a very long time,",
        "so the files must not depend on anything outside.",
        "Accented text: facade, naive, Angstrom, Strasse.",
    ]
    for number, line in enumerate(lines):
        draw.text((240, 300 + number * 90), line, font=font, fill=0)
    scan.save(inputs / "scan.png", dpi=(300, 300))

    (inputs / "data.xml").write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n<invoice number="1">\n  <total currency="EUR">10.00</total>\n'
        "</invoice>\n",
        encoding="utf-8",
    )
    # Ghostscript's PDF/A definition file names the output intent's profile by path.
    template = (inputs / "PDFA_def.ps").read_text(encoding="utf-8")
    (inputs / "PDFA_def.ps").write_text(template.replace("@ICC@", str(SRGB_PROFILE)), encoding="utf-8")


# --- recipes ----------------------------------------------------------------------------


def ghostscript(part: int, source: str, attachment: bool = False) -> Callable[[Path, Path], list[str]]:
    def command(inputs: Path, out: Path) -> list[str]:
        extra = [str(inputs / "attachment.ps")] if attachment else []
        return [
            "gs", "-q", "-dBATCH", "-dNOPAUSE", "-dNOOUTERSAVE", "-sDEVICE=pdfwrite",
            f"-dPDFA={part}", "-dPDFACompatibilityPolicy=1", "-sColorConversionStrategy=RGB",
            f"--permit-file-read={SRGB_PROFILE}", "--permit-file-read=data.xml", f"-sOutputFile={out}",
            str(inputs / "PDFA_def.ps"), *extra, str(inputs / source),
        ]

    return command


def libreoffice(options: dict[str, object]) -> Callable[[Path, Path], list[str]]:
    def typed(value: object) -> dict[str, object]:
        kind = "boolean" if isinstance(value, bool) else "long"
        return {"type": kind, "value": str(value).lower() if isinstance(value, bool) else str(value)}

    def command(inputs: Path, out: Path) -> list[str]:
        filter_options = {key: typed(value) for key, value in options.items()}
        return [
            "soffice", f"-env:UserInstallation={(OUT / 'libreoffice-profile').as_uri()}", "--headless",
            "--convert-to", "pdf:writer_pdf_Export:" + json.dumps(filter_options, separators=(",", ":")),
            "--outdir", str(out.parent / "libreoffice-out"), str(inputs / "document.fodt"),
        ]

    return command


# What each image is called in the tagged output.
ALT_TEXTS = {
    "rgb.png": "A colour gradient",
    "rgb.jpg": "A colour gradient photograph",
    "alpha.png": "A disc over a transparent background",
    "cmyk.jpg": "A CMYK gradient photograph",
}


def fop(
    pdfa: str = "",
    pdfua: str = "",
    images: tuple[str, ...] = ("rgb.png", "alpha.png", "cmyk.jpg"),
    attachment: bool = False,
) -> Callable[[Path, Path], list[str]]:
    def command(inputs: Path, out: Path) -> list[str]:
        document = (inputs / "document.fo").read_text(encoding="utf-8")
        graphics = "".join(
            f'<fo:external-graphic src="url({image})" content-width="50mm" fox:alt-text="{ALT_TEXTS[image]}"/>'
            for image in images
        )
        document = document.replace("<!--IMAGES-->", graphics)
        if attachment:
            embedded = (inputs / "data.xml").as_uri()
            document = document.replace(
                "<!--ATTACHMENT-->",
                f'<pdf:embedded-file filename="data.xml" src="{embedded}" description="Invoice data"/>',
            )
        fo = inputs / f"{out.stem}.fo"
        fo.write_text(document, encoding="utf-8")
        modes = (f"<pdf-a-mode>{pdfa}</pdf-a-mode>" if pdfa else "") + (
            f"<pdf-ua-mode>{pdfua}</pdf-ua-mode>" if pdfua else ""
        )
        config = inputs / f"{out.stem}.xconf"
        config.write_text((inputs / "fop.xconf").read_text(encoding="utf-8").replace("<!--MODES-->", modes))
        return ["fop", "-c", str(config), "-a", "-fo", str(fo), "-pdf", str(out)]

    return command


def weasyprint(variant: str, attachment: bool = False) -> Callable[[Path, Path], list[str]]:
    def command(inputs: Path, out: Path) -> list[str]:
        extra = ["--attachment", str(inputs / "data.xml")] if attachment else []
        return [
            str(VENV_BIN / "weasyprint"), "--pdf-variant", variant, "--pdf-forms",
            "--pdf-identifier", "producer-sample", *extra, str(inputs / "document.html"), str(out),
        ]

    return command


def ocrmypdf(output_type: str) -> Callable[[Path, Path], list[str]]:
    def command(inputs: Path, out: Path) -> list[str]:
        return [
            str(VENV_BIN / "ocrmypdf"), "--quiet", "--output-type", output_type, "--language", "eng",
            "--image-dpi", "300", str(inputs / "scan.png"), str(out),
        ]

    return command


def img2pdf(image: str) -> Callable[[Path, Path], list[str]]:
    def command(inputs: Path, out: Path) -> list[str]:
        return [
            str(VENV_BIN / "img2pdf"), "--pdfa", str(SRGB_PROFILE), "--title", "Producer sample",
            "--creationdate", "2024-01-01T00:00:00", "--moddate", "2024-01-01T00:00:00",
            "--output", str(out), str(inputs / image),
        ]

    return command


def recipes() -> list[Recipe]:
    listed = [
        Recipe(f"gs-pdfa{part}", "Ghostscript", ghostscript(part, "document.ps", attachment=part == 3))
        for part in (1, 2, 3)
    ]
    # Ghostscript is as often used to turn an existing PDF into PDF/A: the office suite's
    # plain export, with its transparency, CJK fonts and form, goes through it.
    listed += [
        Recipe(f"gs-pdfa{part}-from-pdf", "Ghostscript", ghostscript(part, "lo-plain.pdf")) for part in (1, 2, 3)
    ]
    tagged = {"UseTaggedPDF": True, "ExportFormFields": True, "ExportBookmarks": True}
    listed += [
        Recipe(f"lo-pdfa{part}", "LibreOffice", libreoffice({"SelectPdfVersion": part, **tagged}))
        for part in (1, 2, 3)
    ]
    both = {"SelectPdfVersion": 2, "PDFUACompliance": True, **tagged}
    listed += [
        Recipe("lo-pdfua", "LibreOffice", libreoffice({"PDFUACompliance": True, **tagged})),
        Recipe("lo-pdfa2-pdfua", "LibreOffice", libreoffice(both)),
    ]
    listed += [
        Recipe("fop-pdfa1b", "Apache FOP", fop("PDF/A-1b", images=("rgb.png", "rgb.jpg"))),
        Recipe("fop-pdfa1a", "Apache FOP", fop("PDF/A-1a", images=("rgb.png", "rgb.jpg"))),
        Recipe("fop-pdfa2b", "Apache FOP", fop("PDF/A-2b")),
        Recipe("fop-pdfa3b", "Apache FOP", fop("PDF/A-3b", attachment=True)),
        Recipe("fop-pdfua", "Apache FOP", fop(pdfua="PDF/UA-1")),
        Recipe("fop-pdfa2a-pdfua", "Apache FOP", fop("PDF/A-2a", "PDF/UA-1")),
    ]
    for variant in ("pdf/a-1b", "pdf/a-1a", "pdf/a-2b", "pdf/a-2a", "pdf/a-2u", "pdf/a-3b", "pdf/a-3a", "pdf/a-3u"):
        name = "weasyprint-" + variant.replace("/", "").replace("-", "")
        listed.append(Recipe(name, "WeasyPrint", weasyprint(variant, attachment=variant.startswith("pdf/a-3"))))
    listed.append(Recipe("weasyprint-pdfua", "WeasyPrint", weasyprint("pdf/ua-1")))
    listed += [Recipe(f"ocrmypdf-{kind}", "OCRmyPDF", ocrmypdf(kind)) for kind in ("pdfa-1", "pdfa-2", "pdfa-3")]
    listed += [
        Recipe(f"img2pdf-{Path(image).stem}-{Path(image).suffix[1:]}", "img2pdf", img2pdf(image))
        for image in ("rgb.png", "rgb.jpg", "cmyk.jpg")
    ]
    return listed


def produce(recipe: Recipe, inputs: Path) -> str:
    """Runs one recipe; returns an error text, empty on success."""
    out = OUT / f"{recipe.name}.pdf"
    out.unlink(missing_ok=True)
    command = recipe.make(inputs, out)
    result = subprocess.run(command, cwd=inputs, env=ENVIRONMENT, capture_output=True, text=True, timeout=600)
    if recipe.producer == "LibreOffice" and result.returncode == 0:
        converted = OUT / "libreoffice-out" / "document.pdf"
        if converted.exists():
            converted.replace(out)
    if result.returncode != 0 or not out.exists():
        return f"exit {result.returncode}: {(result.stderr or result.stdout).strip()[-2000:]}"
    return ""


def plain_office_pdf(inputs: Path) -> str:
    """The office suite's ordinary export, which the Ghostscript conversions start from."""
    recipe = Recipe("lo-plain", "LibreOffice", libreoffice({"ExportFormFields": True}))
    error = produce(recipe, inputs)
    if not error:
        shutil.copy(OUT / "lo-plain.pdf", inputs / "lo-plain.pdf")
        (OUT / "lo-plain.pdf").unlink()
    return error


# --- validation ---------------------------------------------------------------------------

DECLARATION = re.compile(rb"(pdfaid|pdfuaid):(part|conformance)(?:>\s*|=[\"'])([0-9A-Za-z]+)")


def declared_profiles(path: Path) -> list[str]:
    """The profiles the file's XMP identification schemas declare, as corvane names them."""
    import corvane

    if hasattr(corvane, "declared_profiles"):
        return [str(profile) for profile in corvane.declared_profiles(path)]
    # Until the library answers this itself: the identification properties of the packet.
    import pikepdf

    with pikepdf.open(path) as pdf:
        metadata = pdf.Root.get("/Metadata")
        packet = metadata.read_bytes() if metadata is not None else b""
    values = {(schema.decode(), key.decode()): value.decode() for schema, key, value in DECLARATION.findall(packet)}
    profiles = []
    if ("pdfaid", "part") in values:
        profiles.append(values[("pdfaid", "part")] + values.get(("pdfaid", "conformance"), "").lower())
    if ("pdfuaid", "part") in values:
        profiles.append("ua" + values[("pdfuaid", "part")])
    return profiles


@dataclass(frozen=True)
class Rejection:
    file: str
    profile: str
    rule_id: str


def validate(path: Path) -> tuple[list[str], set[Rejection], str]:
    """(declared profiles, rejections, error text) for one produced file."""
    import corvane

    profiles = declared_profiles(path)
    if not profiles:
        return profiles, set(), "declares no PDF/A or PDF/UA profile"
    rejections = set()
    for profile in profiles:
        try:
            report = corvane.validate_pdf(path, profile=profile)
        except corvane.ValidationError as error:
            return profiles, rejections, f"{type(error).__name__}: {error}"
        name = report.profile.display_name
        rejections |= {Rejection(path.name, name, failure.rule_id) for failure in report.failures}
    return profiles, rejections, ""


def expectations(path: Path = EXPECTATIONS) -> dict[Rejection, str]:
    """Every expected rejection with the fact in the file that causes it."""
    with path.open(newline="", encoding="utf-8") as handle:
        rows = csv.DictReader((line for line in handle if not line.startswith("#")), delimiter="\t")
        return {Rejection(row["file"], row["profile"], row["rule_id"]): row["reason"] for row in rows}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", help="run only the recipes whose name contains this text")
    parser.add_argument("--skip-generation", action="store_true", help="validate the files already in build/producers")
    args = parser.parse_args()

    selected = [recipe for recipe in recipes() if not args.only or args.only in recipe.name]
    inputs = OUT / "inputs"
    errors: list[str] = []
    if not args.skip_generation:
        shutil.rmtree(inputs, ignore_errors=True)
        make_inputs(inputs)
        if any(recipe.name.startswith("gs-") and recipe.name.endswith("-from-pdf") for recipe in selected):
            if error := plain_office_pdf(inputs):
                errors.append(f"lo-plain: {error}")
        for recipe in selected:
            print(f"{recipe.producer:12} {recipe.name}", flush=True)
            if error := produce(recipe, inputs):
                errors.append(f"{recipe.name}: {error}")

    listed = expectations()
    found: set[Rejection] = set()
    print(f"\n{'file':34} {'profiles':12} result")
    for recipe in selected:
        path = OUT / f"{recipe.name}.pdf"
        if not path.exists():
            continue
        profiles, rejections, error = validate(path)
        found |= rejections
        if error:
            errors.append(f"{path.name}: {error}")
        verdict = error or (f"{len({r.rule_id for r in rejections})} rule(s) failed" if rejections else "compliant")
        print(f"{path.name:34} {','.join(profiles):12} {verdict}")

    produced = {f"{recipe.name}.pdf" for recipe in selected}
    unlisted = sorted(found - listed.keys(), key=lambda r: (r.file, r.profile, r.rule_id))
    gone = sorted((r for r in listed.keys() - found if r.file in produced), key=lambda r: (r.file, r.rule_id))
    for rejection in unlisted:
        errors.append(f"unlisted rejection: {rejection.file}\t{rejection.profile}\t{rejection.rule_id}")
    for rejection in gone:
        errors.append(f"listed but no longer rejected: {rejection.file}\t{rejection.profile}\t{rejection.rule_id}")
    recipe_files = {f"{recipe.name}.pdf" for recipe in recipes()}
    for file in sorted({rejection.file for rejection in listed} - recipe_files):
        errors.append(f"listed file that no recipe makes: {file}")
    print(f"\n{len(produced)} file(s), {len(found)} rejection(s), {len(found & listed.keys())} listed")
    for error in errors:
        print(error, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
