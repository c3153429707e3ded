#!/usr/bin/env bash
# Installs what the fuzz targets need and this machine lacks: clang and its libFuzzer runtime
# (Debian packages). The rest of the build's needs come from scripts/install-deps.sh.
set -euo pipefail

runtime_present() {
    command -v clang++ >/dev/null 2>&1 || return 1
    local dir
    dir=$(clang++ --print-runtime-dir 2>/dev/null) || return 1
    [ -f "$dir/libclang_rt.fuzzer-$(uname -m).a" ]
}

runtime_present && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "clang with its libFuzzer runtime is missing." >&2
    echo "Install it as root: apt-get install clang libclang-rt-dev" >&2
    exit 1
fi
echo "Installing: clang and its libFuzzer runtime"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# The runtime's package is named after the clang version on some releases.
apt-get install -y -qq --no-install-recommends clang libclang-rt-dev ||
    apt-get install -y -qq --no-install-recommends clang "libclang-rt-$(clang --version | sed -n 's/.*version \([0-9]*\).*/\1/p' | head -1)-dev"
runtime_present || { echo "clang's libFuzzer runtime is still missing" >&2; exit 1; }
