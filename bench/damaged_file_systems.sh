#!/usr/bin/env bash
# The damaged-file-system corpus beyond what the suite runs: seeded damage to
# the metadata of FAT32, exFAT, NTFS and ext4 images, each run through the
# free-space map (it must end, not crash and stay inside the drive), with the
# time each file system's share took.
# Run by hand:
#   bench/damaged_file_systems.sh [CASES_PER_FILE_SYSTEM] [FIRST_SEED] [SEEDS]
# (defaults 1000, 1, 1). Needs a build (./scripts/build.sh test_platform) and
# mkfs.vfat, mkfs.exfat, mkfs.ntfs and mkfs.ext4 (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
tests="$PWD/build/tests/test_platform"
[ -x "$tests" ] || { echo "build first: ./scripts/build.sh test_platform" >&2; exit 1; }
cases="${1:-1000}" first="${2:-1}" seeds="${3:-1}"

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
for seed in $(seq "$first" $((first + seeds - 1))); do
  echo "== seed $seed, $cases damaged images per file system"
  SALVIX_DAMAGE_CASES="$cases" SALVIX_DAMAGE_SEED="$seed" \
    "$tests" --gtest_filter='FileSystems/DamagedFileSystemCorpus.*' --gtest_print_time=1 >"$log" 2>&1 || status=1
  grep -E 'damaged images|^\[ +(OK|FAILED) +\]|Failure|case [0-9]+ of seed' "$log" || true
done
exit "$status"
