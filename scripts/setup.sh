#!/usr/bin/env bash
# Installs what building and testing need, and nothing that is already there:
# the system libraries through apt-get, the Python tools into .venv through pip.
set -euo pipefail
cd "$(dirname "$0")/.."

# Named one by one: setup installs without recommendations, so a runtime that a
# compiler only recommends (clang's sanitizer and fuzzer libraries) must be listed.
system_packages=(
  build-essential g++ cmake ninja-build pkg-config
  zlib1g-dev libssl-dev libexpat1-dev libpugixml-dev libfreetype-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libxxhash-dev
  clang libclang-rt-dev llvm
  ccache qpdf python3-dev python3-venv clang-format
  fonts-dejavu-core fonts-urw-base35
  chromium chromium-driver
)

scripts/apt_install.sh "setup" "${system_packages[@]}"

# The fuzzers link clang's fuzzer and sanitizer runtimes; say so now rather than at
# the end of a long build.
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  > "$probe_dir/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" -o "$probe_dir/probe" \
    2> "$probe_dir/log"; then
  cat "$probe_dir/log" >&2
  echo "setup: clang cannot link -fsanitize=fuzzer,address,undefined;" \
    "install libclang-rt-$(clang++ --version | sed -n 's/.*version \([0-9]*\).*/\1/p;q')-dev" >&2
  exit 1
fi

scripts/venv_install.sh .venv requirements-dev.txt
