#!/usr/bin/env bash
# Times salvix-recover --trim against the plain scan, against reading the
# card alone (cat to /dev/null) and against cp of it into the same output
# folder, in turns, on the benchmarks' card of real files (bench/
# make_card_image.sh: libraries, compressed documentation and the format
# samples, most bytes never recovered with --trim). The image stays in the
# page cache. Prints every run, then the medians and their ratios.
# Targets: --trim at most 1.0 x the plain scan and at most 0.7 x cp; peak RSS
# under 64 MiB.
#   bench/trim_vs_read.sh [WORK_FOLDER]     (default /tmp/salvix-bench)
# RUNS sets the number of turns (default 7); RECOVER another build's
# salvix-recover (its SalvixPro.ini beside it). Needs a build and GNU time.
set -euo pipefail
cd "$(dirname "$0")/.."
work="${1:-/tmp/salvix-bench}"
recover="${RECOVER:-$PWD/build/bin/salvix-recover}"
catalogue="$(dirname "$recover")/SalvixPro.ini"
[ -x "$recover" ] || { echo "build first: ./scripts/build.sh" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install -y --no-install-recommends time" >&2; exit 1; }
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3

mkdir -p "$work"
out="$work/out"
image="$work/card-512MiB.img"
[ -f "$image" ] || bench/make_card_image.sh "$image"

declare -A times
peak_rss=0
fresh() {  # an empty output folder, no dirty pages left, the image cached
  rm -rf "$out" && mkdir -p "$out" && sync && cat "$image" >/dev/null
}
timed() {  # label, command...: one timed run
  local label=$1
  shift
  local report="$work/time-$label.txt"
  /usr/bin/time -v -o "$report" "$@" >/dev/null
  local seconds rss
  seconds=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$report" |
    "$PYTHON" -c "import sys; p=sys.stdin.read().strip().split(':'); print(sum(float(x) * 60 ** i for i, x in enumerate(reversed(p))))")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
  times[$label]="${times[$label]:-} $seconds"
  local written=""
  if [ -d "$out/recovered" ]; then written=", $(du -sm "$out/recovered" | cut -f1) MiB written"; fi
  echo "   run $run: $label $seconds s, peak RSS $((rss / 1024)) MiB$written"
  if [ "$label" != cat ] && [ "$label" != cp ] && [ "$rss" -gt "$peak_rss" ]; then peak_rss=$rss; fi
  return 0
}
scan() {  # label, options...
  local label=$1
  shift
  fresh
  timed "$label" "$recover" --all-types --formats "$catalogue" --no-overwrite --quiet "$@" \
    --out "$out/recovered" "$image"
}

for run in $(seq "${RUNS:-7}"); do
  scan trim --trim
  scan plain
  fresh
  timed cat cat "$image"
  fresh
  timed cp cp "$image" "$out/"
done
rm -rf "$out"

"$PYTHON" - "$peak_rss" "${times[trim]}" "${times[plain]}" "${times[cat]}" "${times[cp]}" <<'PY'
import statistics, sys
rss = int(sys.argv[1])
trim, plain, cat, cp = (statistics.median(float(x) for x in arg.split()) for arg in sys.argv[2:6])
print('== medians: --trim %.2f s, plain scan %.2f s, cat %.2f s, cp %.2f s' % (trim, plain, cat, cp))
print('== --trim / plain %.2f (target <= 1.0), --trim / cp %.2f (target <= 0.7), --trim / cat %.2f'
      % (trim / plain, trim / cp, trim / cat))
print('== plain / cp %.2f; peak RSS of the scans %.1f MiB (target < 64)' % (plain / cp, rss / 1024))
PY
