#!/usr/bin/env bash
# Makes a virtual environment with the given interpreter and installs a requirements file
# into it, again only when the file changed: `venv_install.sh PYTHON VENV REQUIREMENTS`.
set -euo pipefail

python=$1
venv=$2
requirements=$3
stamp=$venv/.requirements.stamp
if [ ! -x "$venv/bin/python" ]; then
  "$python" -m venv "$venv"
fi
if [ ! -f "$stamp" ] || ! cmp -s "$requirements" "$stamp"; then
  "$venv/bin/python" -m pip install -q -r "$requirements"
  cp "$requirements" "$stamp"
fi
