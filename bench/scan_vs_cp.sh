#!/usr/bin/env bash
# Times salvix-recover against cp on a 1 GiB image of random data with real
# files embedded at sector boundaries, both writing into the same output
# folder, with the image in the page cache; salvix-recover runs twice, as
# is and with --trim (files cut where their format ends). Run by hand:
#   bench/scan_vs_cp.sh [WORK_FOLDER]        (default /tmp/salvix-bench)
# Needs a build (./scripts/build.sh) and GNU time (/usr/bin/time).
set -euo pipefail
cd "$(dirname "$0")/.."
work="${1:-/tmp/salvix-bench}"
recover="$PWD/build/bin/salvix-recover"
catalogue="$PWD/build/bin/SalvixPro.ini"
[ -x "$recover" ] || { echo "build first: ./scripts/build.sh" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install -y --no-install-recommends time" >&2; exit 1; }
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3

mkdir -p "$work"
image="$work/random-1GiB.img"
out="$work/out"
if [ ! -f "$image" ] || [ "$(stat -c %s "$image")" -ne $((1 << 30)) ]; then
  echo "== Making $image (random data, real files every 16 MiB at sector boundaries)"
  "$PYTHON" scripts/make-sample-files.py "$work/samples" >/dev/null
  head -c $((1 << 30)) /dev/urandom >"$image"
  "$PYTHON" - "$image" "$work/samples" <<'PY'
import os, sys
image, samples = sys.argv[1], sys.argv[2]
files = [open(os.path.join(samples, n), "rb").read() for n in sorted(os.listdir(samples))]
with open(image, "r+b") as f:
    # The first file at sector 0, so the whole image is carved and written out.
    for i, offset in enumerate(range(0, 1 << 30, 16 << 20)):
        f.seek(offset)
        f.write(files[i % len(files)])
PY
fi
cat "$image" >/dev/null  # into the page cache

measure() {  # label, command...: prints "seconds rss_kib"
  local label=$1
  shift
  local report="$work/time-$label.txt"
  /usr/bin/time -v -o "$report" "$@" >/dev/null
  local elapsed rss
  elapsed=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$report")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
  echo "$("$PYTHON" -c "import sys; p=sys.argv[1].split(':'); print(sum(float(x) * 60 ** i for i, x in enumerate(reversed(p))))" "$elapsed") $rss"
}

runs="${RUNS:-3}"
best_scan="" best_trim="" best_cp="" scan_rss=0
for run in $(seq "$runs"); do
  # Each run starts with no dirty pages from the one before and the image cached.
  rm -rf "$out" && mkdir -p "$out" && sync && cat "$image" >/dev/null
  read -r seconds rss < <(measure scan "$recover" --all-types --formats "$catalogue" --no-overwrite --quiet \
    --out "$out/recovered" "$image")
  files=$(find "$out/recovered" -type f | wc -l)
  bytes=$(du -sb "$out/recovered" | cut -f1)
  echo "   run $run: salvix-recover $seconds s, peak RSS $((rss / 1024)) MiB, $files files, $bytes bytes written"
  best_scan=$("$PYTHON" -c "import sys; print(min(float(x) for x in sys.argv[1:] if x))" "$seconds" "$best_scan")
  [ "$rss" -gt "$scan_rss" ] && scan_rss=$rss

  rm -rf "$out" && mkdir -p "$out" && sync && cat "$image" >/dev/null
  read -r seconds rss < <(measure trim "$recover" --all-types --trim --formats "$catalogue" --no-overwrite --quiet \
    --out "$out/recovered" "$image")
  files=$(find "$out/recovered" -type f | wc -l)
  bytes=$(du -sb "$out/recovered" | cut -f1)
  echo "   run $run: salvix-recover --trim $seconds s, peak RSS $((rss / 1024)) MiB, $files files, $bytes bytes written"
  best_trim=$("$PYTHON" -c "import sys; print(min(float(x) for x in sys.argv[1:] if x))" "$seconds" "$best_trim")
  [ "$rss" -gt "$scan_rss" ] && scan_rss=$rss

  rm -rf "$out" && mkdir -p "$out" && sync && cat "$image" >/dev/null
  read -r seconds rss < <(measure cp cp "$image" "$out/")
  echo "   run $run: cp $seconds s"
  best_cp=$("$PYTHON" -c "import sys; print(min(float(x) for x in sys.argv[1:] if x))" "$seconds" "$best_cp")
done
rm -rf "$out"

"$PYTHON" -c "
import sys
scan, trim, cp, rss = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
print('== best of $runs: salvix-recover %.2f s, cp %.2f s, ratio %.2f (target <= 1.25); peak RSS %.1f MiB (target < 64)'
      % (scan, cp, scan / cp, rss / 1024))
print('== with --trim: %.2f s, %+.1f%% against the plain scan (target: at most 10%% slower)'
      % (trim, (trim / scan - 1) * 100))
" "$best_scan" "$best_trim" "$best_cp" "$scan_rss"
