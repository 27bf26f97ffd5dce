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

missing=()
for package in "${system_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "bench setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

python=${PYTHON:-python3}
venv=build/bench-venv
requirements=requirements-bench.txt
stamp=$venv/.requirements.stamp
if [ ! -x "$venv/bin/python" ]; then
  "$python" -m venv "$venv"
fi
if [ ! -f "$stamp" ] || ! cmp -s "$requirements" "$stamp"; then
  "$venv/bin/python" -m pip install -q -r "$requirements"
  cp "$requirements" "$stamp"
fi
