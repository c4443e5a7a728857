#!/usr/bin/env bash
# Times salvix-recover against cp on an image in the page cache, both writing
# into the same output folder; salvix-recover runs five ways: as is, with
# --no-read-ahead (read, test and write one after the other on one thread),
# with --trim (files cut where their format ends), and the plain and --trim
# scans again with --report (every file hashed as it is written, report.xml
# and report.csv at the end). Two images:
#   random: 1 GiB of random data with real files embedded at sector boundaries
#           (every byte is carved and written out);
#   card:   a 512 MiB FAT32 card, about two thirds real files (libraries,
#           compressed documents, the format samples), the rest never written.
# Run by hand:
#   bench/scan_vs_cp.sh [--card] [WORK_FOLDER]     (default /tmp/salvix-bench)
# RECOVER=path times another salvix-recover build (its SalvixPro.ini beside it);
# SCAN_OPTIONS adds options to all its command lines; RUNS sets the number of
# runs (default 3): the machine's noise calls for 7 or more.
# Needs a build (./scripts/build.sh), GNU time (/usr/bin/time), and for the
# card mkfs.vfat and mtools.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=random
if [ "${1:-}" = "--card" ]; then
  mode=card
  shift
fi
work="${1:-/tmp/salvix-bench}"
recover="${RECOVER:-$PWD/build/bin/salvix-recover}"
catalogue="$(dirname "$recover")/SalvixPro.ini"
[ -x "$recover" ] || { echo "build first: ./scripts/build.sh" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install -y --no-install-recommends time" >&2; exit 1; }
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3

mkdir -p "$work"
out="$work/out"
if [ "$mode" = card ]; then
  image="$work/card-512MiB.img"
  [ -f "$image" ] || bench/make_card_image.sh "$image"
else
  image="$work/random-1GiB.img"
fi
if [ "$mode" = random ]; then bench/make_bench_image.sh "$image"; fi
cat "$image" >/dev/null  # into the page cache

measure() {  # label, command...: prints "seconds rss_kib"
  local label=$1
  shift
  local report="$work/time-$label.txt"
  # GNU time gives the peak RSS; its clock counts hundredths only, a tenth of
  # the report's allowance on the card, so the wall time is taken around it.
  local start end rss
  start=$(date +%s%N)
  /usr/bin/time -v -o "$report" "$@" >/dev/null
  end=$(date +%s%N)
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
  echo "$("$PYTHON" -c "import sys; print('%.4f' % ((int(sys.argv[2]) - int(sys.argv[1])) / 1e9))" "$start" "$end") $rss"
}

runs="${RUNS:-3}"
echo "== load before: $(cut -d' ' -f1-3 /proc/loadavg)"
# One list of seconds per variant; the variants take turns in every run so a
# slow minute of the machine falls on all of them alike.
declare -A times
peak_rss=0
scan() {  # label, extra options...: one salvix-recover run into a fresh folder
  local label=$1
  shift
  rm -rf "$out" && mkdir -p "$out" && sync && cat "$image" >/dev/null
  read -r seconds rss < <(measure "$label" "$recover" --all-types --formats "$catalogue" --no-overwrite --quiet \
    "$@" ${SCAN_OPTIONS:-} --out "$out/recovered" "$image")
  local files bytes stored
  files=$(find "$out/recovered" -type f | wc -l)
  bytes=$(du -sb "$out/recovered" | cut -f1)
  stored=$(du -sk "$out/recovered" | cut -f1)
  if [[ " $* " == *" --report "* ]] && [ ! -f "$out/recovered/report.xml" ]; then
    echo "salvix-recover $label wrote no report" >&2
    exit 1
  fi
  echo "   run $run: salvix-recover $label $seconds s, peak RSS $((rss / 1024)) MiB, $files files," \
    "$bytes bytes ($((stored / 1024)) MiB on disk)"
  times[$label]="${times[$label]:-} $seconds"
  [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
  return 0
}
for run in $(seq "$runs"); do
  scan plain
  scan no-read-ahead --no-read-ahead
  scan trim --trim
  scan report --report
  scan trim-report --trim --report
  # Each run starts with no dirty pages from the one before and the image cached.
  rm -rf "$out" && mkdir -p "$out" && sync && cat "$image" >/dev/null
  read -r seconds rss < <(measure cp cp "$image" "$out/")
  echo "   run $run: cp $seconds s"
  times[cp]="${times[cp]:-} $seconds"
done
rm -rf "$out"
echo "== load after: $(cut -d' ' -f1-3 /proc/loadavg)"

"$PYTHON" - "$mode" "$runs" "$peak_rss" "${times[plain]}" "${times[no-read-ahead]}" "${times[trim]}" "${times[cp]}" \
  "${times[report]}" "${times[trim-report]}" <<'PY'
import statistics, sys
mode, runs, rss = sys.argv[1], sys.argv[2], int(sys.argv[3])
plain, serial, trim, cp, report, trimReport = ([float(x) for x in arg.split()] for arg in sys.argv[4:10])
def line(label, seconds):
    return '%s %.2f s (median %.2f), ratio %.2f (median %.2f)' % (
        label, min(seconds), statistics.median(seconds), min(seconds) / min(cp),
        statistics.median(seconds) / statistics.median(cp))
print('== %s image, best of %s: cp %.2f s (median %.2f); target: ratio <= 1.0, peak RSS < 64 MiB'
      % (mode, runs, min(cp), statistics.median(cp)))
print('== ' + line('salvix-recover', plain) + '; peak RSS %.1f MiB' % (rss / 1024))
print('== ' + line('salvix-recover --no-read-ahead', serial))
print('== with --trim: %.2f s, %+.1f%% against the plain scan (target: at most 10%% slower)'
      % (min(trim), (min(trim) / min(plain) - 1) * 100))
for label, without, withReport in (('the plain scan', plain, report), ('--trim', trim, trimReport)):
    print('== %s with --report: median %.3f s against %.3f s without, ratio %.3f (target: at most 1.10)'
          % (label, statistics.median(withReport), statistics.median(without),
             statistics.median(withReport) / statistics.median(without)))
PY
