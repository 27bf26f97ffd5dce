#!/usr/bin/env bash
# Installs what only `make bench` needs, so that building and testing never pay for it:
# the peers it compares against (a JDK with PDFBox Preflight from Debian, pikepdf with its
# PDF/A extra in a virtual environment of its own under build/) and perf for profiling.
set -euo pipefail
cd "$(dirname "$0")/.."

# Preflight's jars and the ones its class path needs (activation and JAXB are no longer
# part of the JDK); perf comes with linux-perf, peak memory from /usr/bin/time (time).
system_packages=(
  default-jdk-headless libpdfbox2-java libfontbox2-java libcommons-logging-java
  libactivation-java libjaxb-api-java qpdf linux-perf time
)

scripts/apt_install.sh "bench setup" "${system_packages[@]}"

scripts/venv_install.sh "${PYTHON:-python3}" build/bench-venv requirements-bench.txt
