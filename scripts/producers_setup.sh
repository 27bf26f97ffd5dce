#!/usr/bin/env bash
# Installs what only `make producers` needs: the PDF/A and PDF/UA producers of the regression
# set from Debian (Ghostscript, LibreOffice Writer, Apache FOP, Tesseract for OCRmyPDF, the
# fonts the documents use, Pango for WeasyPrint) and from PyPI into a virtual environment of
# its own under build/, made from the project's interpreter so that it loads the built module.
set -euo pipefail
cd "$(dirname "$0")/.."

system_packages=(
  ghostscript libreoffice-writer-nogui fop tesseract-ocr tesseract-ocr-eng
  fonts-dejavu-core fonts-wqy-microhei libpango-1.0-0 libpangoft2-1.0-0
)

scripts/apt_install.sh "producers setup" "${system_packages[@]}"

PYTHON=${PYTHON:-.venv/bin/python} scripts/venv_install.sh build/producers-venv tests/producers/requirements.txt
