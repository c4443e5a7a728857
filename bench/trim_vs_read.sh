#!/usr/bin/env bash
# Times salvix-recover --trim against the plain scan, against reading the
# card alone (cat to /dev/null) and against cp of it into the same output
# folder, in turns, on two cards of real files (the images stay in the page
# cache):
#   card: the benchmarks' card (bench/make_card_image.sh): two thirds
#         libraries, compressed documentation and the format samples, the
#         rest zeros; --trim still writes most of it;
#   used: a used card (bench/make_used_card_image.sh): 60 MiB of real files
#         among the leftovers of deleted files, where no format starts; most
#         bytes are not recovered with --trim.
# Prints every run, then the medians and their ratios. Targets: --trim at most
# 1.0 x the plain scan on the first, at most 0.7 x cp on the second; peak RSS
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
declare -A images=([card]="$work/card-512MiB.img" [used]="$work/used-card-512MiB.img")
[ -f "${images[card]}" ] || bench/make_card_image.sh "${images[card]}"
[ -f "${images[used]}" ] || bench/make_used_card_image.sh "${images[used]}"

declare -A times
peak_rss=0
fresh() {  # an empty output folder, no dirty pages left, the image cached
  rm -rf "$out" && mkdir -p "$out" && sync && cat "$image" >/dev/null
}
timed() {  # label, command...: one timed run
  local label=$1
  shift
  local report="$work/time-$label.txt"
  # Timed here to the microsecond: GNU time's wall clock has hundredths only.
  local began=$EPOCHREALTIME
  /usr/bin/time -v -o "$report" "$@" >/dev/null
  local ended=$EPOCHREALTIME
  local seconds rss
  seconds=$("$PYTHON" -c "print('%.3f' % ($ended - $began))")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
  times[$label]="${times[$label]:-} $seconds"
  local written=""
  if [ -d "$out/recovered" ]; then written=", $(du -sm "$out/recovered" | cut -f1) MiB written"; fi
  echo "   run $run: $label $seconds s, peak RSS $((rss / 1024)) MiB$written"
  case "$label" in *cat | *cp) ;; *) [ "$rss" -le "$peak_rss" ] || peak_rss=$rss ;; esac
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
  for card in card used; do
    image=${images[$card]}
    scan "$card-trim" --trim
    scan "$card-plain"
    fresh
    timed "$card-cat" cat "$image"
    fresh
    timed "$card-cp" cp "$image" "$out/"
  done
done
rm -rf "$out"

args=()
for card in card used; do
  for what in trim plain cat cp; do args+=("${times[$card-$what]}"); done
done
"$PYTHON" - "$peak_rss" "${args[@]}" <<'PY'
import statistics, sys
rss = int(sys.argv[1])
medians = [statistics.median(float(x) for x in arg.split()) for arg in sys.argv[2:]]
for card, (trim, plain, cat, cp) in zip(('card', 'used'), (medians[0:4], medians[4:8])):
    target = '(target <= 1.0)' if card == 'card' else ''
    print('== %s: medians --trim %.3f s, plain scan %.3f s, cat %.3f s, cp %.3f s' % (card, trim, plain, cat, cp))
    print('== %s: --trim / plain %.2f %s, --trim / cp %.2f %s, --trim / cat %.2f, plain / cp %.2f'
          % (card, trim / plain, target, trim / cp, '' if target else '(target <= 0.7)', trim / cat, plain / cp))
print('== peak RSS of the scans %.1f MiB (target < 64)' % (rss / 1024))
PY
