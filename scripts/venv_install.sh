#!/usr/bin/env bash
# Creates the virtual environment VENV unless it exists and installs REQUIREMENTS into it,
# again only when that file changed: `venv_install.sh VENV REQUIREMENTS`.
set -euo pipefail

venv=$1
requirements=$2
python=${PYTHON:-python3}
stamp=$venv/.requirements.stamp
if [ ! -x "$venv/bin/python" ]; then
  "$python" -m venv "$venv"
fi
if [ ! -f "$stamp" ] || ! cmp -s "$requirements" "$stamp"; then
  "$venv/bin/python" -m pip install -q --upgrade pip
  "$venv/bin/python" -m pip install -q -r "$requirements"
  cp "$requirements" "$stamp"
fi
