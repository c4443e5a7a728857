#!/usr/bin/env bash
# Installs what is missing, configures and builds into build/ (executables, the
# catalogue and the help in build/bin/).
# Usage: scripts/build.sh [-DOPTION=VALUE ...] [TARGET ...]
#   with no target everything is built: programs, tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/install-deps.sh"

options=()
targets=()
for arg in "$@"; do
  case "$arg" in
    -D*) options+=("$arg") ;;
    *) targets+=(--target "$arg") ;;
  esac
done
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${options[@]}" >/dev/null
cmake --build build -j "$(nproc)" "${targets[@]}"
