#!/usr/bin/env bash
# Files back and scan time with and without --free-space, on a FAT32 card
# whose deleted files lie split around live files (scripts/make-interleaved-card.py).
# Run by hand:
#   bench/free_space_card.sh [WORK_FOLDER]     (default /tmp/salvix-bench-free)
# Environment: SIZE_MIB (512), DELETED (116), LIVE (72), LIVE_SHARE (45: percent of the card in live
# files), RUNS (3). A work folder on tmpfs (/dev/shm/...) keeps the output disk out of the times.
# Needs a build (./scripts/build.sh), mkfs.vfat and mtools.
set -euo pipefail
cd "$(dirname "$0")/.."
work="${1:-/tmp/salvix-bench-free}"
recover="$PWD/build/bin/salvix-recover"
catalogue="$PWD/build/bin/SalvixPro.ini"
[ -x "$recover" ] || { echo "build first: ./scripts/build.sh" >&2; exit 1; }
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3
size="${SIZE_MIB:-512}" deleted="${DELETED:-116}" live="${LIVE:-72}" share="${LIVE_SHARE:-45}" runs="${RUNS:-3}"

mkdir -p "$work"
card="$work/card.img"
echo "== Making a $size MiB FAT32 card: $deleted deleted files among $live live ones"
counts=$("$PYTHON" scripts/make-interleaved-card.py "$card" "$size" "$work/files" --deleted "$deleted" --live "$live" \
  --live-share "$share" --kinds jpg,png,pdf,zip)
echo "   $counts"
cat "$card" >/dev/null  # into the page cache

# How many originals of FOLDER are a prefix of a recovered file in OUT.
whole_back() {
  "$PYTHON" - "$1" "$2" <<'PY'
import os, sys
originals, out = sys.argv[1], sys.argv[2]
starts = {}
for name in os.listdir(out):
    path = os.path.join(out, name)
    with open(path, "rb") as f:
        starts.setdefault(f.read(64), []).append(path)
back = 0
for name in os.listdir(originals):
    data = open(os.path.join(originals, name), "rb").read()
    for path in starts.get(data[:64], []):
        with open(path, "rb") as f:
            if f.read(len(data)) == data:
                back += 1
                break
print(back)
PY
}

for mode in whole-drive free-space; do
  best=""
  for run in $(seq "$runs"); do
    rm -rf "$work/out-$mode" && sync && cat "$card" >/dev/null
    start=$(date +%s.%N)
    "$recover" --all-types --formats "$catalogue" --no-overwrite "--$mode" --out "$work/out-$mode" "$card" \
      >"$work/log-$mode.txt" 2>/dev/null
    end=$(date +%s.%N)
    seconds=$("$PYTHON" -c "print(f'{$end - $start:.3f}')")
    best=$("$PYTHON" -c "import sys; print(min(float(x) for x in sys.argv[1:] if x))" "$seconds" "$best")
  done
  files=$(find "$work/out-$mode" -type f | wc -l)
  bytes=$(du -sb "$work/out-$mode" | cut -f1)
  echo "--$mode: best of $runs $best s; $files files ($bytes bytes) written;" \
    "deleted files back whole: $(whole_back "$work/files/deleted" "$work/out-$mode") of $deleted;" \
    "live files recovered: $(whole_back "$work/files/live" "$work/out-$mode") of $live"
done
grep -h "Free space only" "$work/log-free-space.txt" || true
