#!/usr/bin/env bash
# Installs what building and testing need, and nothing that is already there:
# the system libraries through apt-get, the Python tools into .venv through pip.
set -euo pipefail
cd "$(dirname "$0")/.."

system_packages=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libssl-dev libexpat1-dev libpugixml-dev libfreetype-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libxxhash-dev
  clang qpdf python3-venv
)

missing=()
for package in "${system_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

python=${PYTHON:-python3}
requirements=requirements-dev.txt
stamp=.venv/.requirements.stamp
if [ ! -x .venv/bin/python ]; then
  "$python" -m venv .venv
fi
if [ ! -f "$stamp" ] || ! cmp -s "$requirements" "$stamp"; then
  .venv/bin/python -m pip install -q --upgrade pip
  .venv/bin/python -m pip install -q -r "$requirements"
  cp "$requirements" "$stamp"
fi
