#!/usr/bin/env bash
# Installs a release artefact into a fresh virtual environment and checks it there as a
# user meets it: `wheel_check.sh PACKAGE [PIP_OPTION...]`, PACKAGE the repaired wheel or
# the sdist (which pip then builds, with the options given). scripts/wheel_smoke.py then
# runs from an empty directory without PYTHONPATH, so that only the installed package can
# be imported. A wheel must also be what its tag says: auditwheel show must find it
# consistent with that tag, and the smoke check follows every library it loads.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
package=$(realpath "$1")
shift
check=$repo/build/wheel-check
rm -rf "$check"
mkdir -p "$check/run"
python3 -m venv "$check/venv"
"$check/venv/bin/python" -m pip install -q "$@" "$package"

smoke_options=()
if [[ $package == *.whl ]]; then
  build/wheel-venv/bin/python -m auditwheel show "$package" | tee "$check/auditwheel-show.txt"
  tag=$(basename "$package" .whl)
  tag=${tag##*-}
  # The text wraps at any space, the tag's quotes stay with it.
  if ! tr '\n' ' ' < "$check/auditwheel-show.txt" | grep -q "consistent with the following platform tag: \"$tag\""; then
    echo "wheel_check: auditwheel does not find $(basename "$package") consistent with $tag" >&2
    exit 1
  fi
  # The libraries the policy lets a wheel take from the system, from auditwheel's own table.
  policy_libraries=$(build/wheel-venv/bin/python - "${tag%%.*}" <<'EOF'
import json
import sys
from importlib.resources import files

name = sys.argv[1].removesuffix("_x86_64")
policies = json.loads((files("auditwheel.policy") / "manylinux-policy.json").read_text())
print(",".join(next(p for p in policies if name in [p["name"], *p["aliases"]])["lib_whitelist"]))
EOF
  )
  smoke_options=(--policy-libraries "$policy_libraries")
fi

cd "$check/run"
env -u PYTHONPATH "$check/venv/bin/python" "$repo/scripts/wheel_smoke.py" --repo "$repo" \
  "${smoke_options[@]}"
