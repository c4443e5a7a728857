#!/usr/bin/env bash
# Times the same scan through the wizard window (offscreen, Start pressed by
# the program) and through salvix-recover, on the 1 GiB benchmark image with
# the whole shipped catalogue searched. Run by hand:
#   bench/window_vs_recover.sh [WORK_FOLDER]     (default /tmp/salvix-bench)
# Needs a build (./scripts/build.sh). Target: window <= 1.1 x salvix-recover.
set -euo pipefail
cd "$(dirname "$0")/.."
work="${1:-/tmp/salvix-bench}"
program="$PWD/build/bench/window_vs_recover"
catalogue="$PWD/build/bin/SalvixPro.ini"
[ -x "$program" ] || { echo "build first: ./scripts/build.sh" >&2; exit 1; }
mkdir -p "$work"
image="$work/random-1GiB.img"
bench/make_bench_image.sh "$image"
# Every format searched, in a copy: the shipped catalogue stays as it is.
sed 's/^Search=0/Search=1/' "$catalogue" >"$work/all-formats.ini"
"$program" "$image" "$work/all-formats.ini" "$work/window-bench" "${RUNS:-3}"
