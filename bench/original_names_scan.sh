#!/usr/bin/env bash
# The whole scan with --original-names on and off (target: on at most 5%
# slower) on a card both scans carve alike: a FAT32 card of photos and
# documents (the JPEG, PNG, GIF and PDF samples, each grown to its size with
# random bytes) in folders, all of them deleted but a few. Every deleted file
# begins with a searched format, so both scans write the same files from the
# same starts; with the option on they take their listed names, folders and
# times. Runs interleaved, medians quoted; the load is printed before and after.
# Run by hand:
#   bench/original_names_scan.sh [WORK_FOLDER]     (default /tmp/salvix-bench-named-scan)
# Environment: FOLDERS (40), FILES (150 per folder), KIB (64: mean file size),
# RUNS (7), TRIM (unset; 1 adds --trim to both scans), OUT (the folder the
# scans write into, default the work folder; a tmpfs such as /dev/shm keeps
# the disk's write-back out of the times).
# Needs a build (./scripts/build.sh salvix-recover), mkfs.vfat and mtools.
set -euo pipefail
cd "$(dirname "$0")/.."
work="${1:-/tmp/salvix-bench-named-scan}"
out="${OUT:-$work}"
recover="$PWD/build/bin/salvix-recover"
catalogue="$PWD/build/bin/SalvixPro.ini"
[ -x "$recover" ] || { echo "build first: ./scripts/build.sh salvix-recover" >&2; exit 1; }
folders="${FOLDERS:-40}" files="${FILES:-150}" kib="${KIB:-64}" runs="${RUNS:-7}"
trim=()
[ -n "${TRIM:-}" ] && trim=(--trim)
export MTOOLS_SKIP_CHECK=1

mkdir -p "$work"
card="$work/card.img"
made="$folders x $files x $kib KiB"
if [ ! -s "$card" ] || [ "$(cat "$work/made" 2>/dev/null)" != "$made" ]; then
  echo "== Making a FAT32 card: $folders folders of $files files (about $kib KiB each), then deleting them"
  rm -rf "$card" "$work/files"
  python3 - "$work/files" "$folders" "$files" "$kib" tests/fixtures/formats <<'PY'
import os, random, sys
staging, folders, files, kib, samples = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
kinds = [("jfif.jpg", "photo %04d.jpg"), ("exif.jpg", "camera %04d.jpg"), ("image.png", "picture %04d.png"),
         ("image.gif", "drawing %04d.gif"), ("document.pdf", "letter %04d.pdf")]
heads = {name: open(os.path.join(samples, name), "rb").read() for name, _ in kinds}
rng = random.Random(25)
for d in range(folders):
    folder = os.path.join(staging, "folder %02d" % d)
    os.makedirs(folder)
    for f in range(files):
        sample, pattern = kinds[(d * files + f) % len(kinds)]
        size = max(len(heads[sample]), int(rng.uniform(0.25, 1.75) * kib * 1024))
        with open(os.path.join(folder, pattern % f), "wb") as out:
            out.write(heads[sample] + rng.randbytes(size - len(heads[sample])))
PY
  bytes=$(du -sb "$work/files" | cut -f1)
  mkfs.vfat -F 32 -n CARD -C "$card" $(( bytes * 5 / 4 / 1024 + 65536 )) >/dev/null
  for folder in "$work/files"/*; do
    name=$(basename "$folder")
    mmd -i "$card" "::/$name"
    mcopy -m -i "$card" "$folder"/* "::/$name/"
  done
  # All deleted but the first folder's files: their entries keep name,
  # size, times and first cluster; their clusters are free again.
  for folder in "$work/files"/*; do
    name=$(basename "$folder")
    [ "$name" = "folder 00" ] || mdel -i "$card" "::/$name/*"
  done
  rm -rf "$work/files"
  cp --sparse=never "$card" "$card.whole" && mv "$card.whole" "$card"
  echo "$made" >"$work/made"
fi
cat "$card" >/dev/null  # into the page cache

median() { python3 -c "import statistics, sys; print(f'{statistics.median(float(x) for x in sys.argv[1:]):.3f}')" "$@"; }

echo "== load before: $(uptime)"
echo "== The scan with the option off and on, in turns ($runs runs each${trim:+, with --trim})"
off=() on=()
for run in $(seq "$runs"); do
  for mode in off on; do
    rm -rf "$out/out-$mode"
    sync -f "$out" 2>/dev/null || true
    start=$(date +%s.%N)
    "$recover" --all-types --formats "$catalogue" --no-overwrite --no-report "${trim[@]}" \
      "--$([ "$mode" = on ] || echo no-)original-names" --out "$out/out-$mode" "$card" >"$work/log-$mode.txt" 2>/dev/null
    end=$(date +%s.%N)
    seconds=$(python3 -c "print(f'{$end - $start:.3f}')")
    if [ "$mode" = on ]; then on+=("$seconds"); else off+=("$seconds"); fi
  done
done
echo "== load after: $(uptime)"
m_off=$(median "${off[@]}") m_on=$(median "${on[@]}")
echo "scan off: median $m_off s of ${off[*]}"
echo "scan on:  median $m_on s of ${on[*]}"
python3 -c "print(f'on vs off: {($m_on / $m_off - 1) * 100:+.1f}%')"
grep -h "Original names" "$work/log-on.txt" || true
echo "files written: off $(find "$out/out-off" -type f | wc -l) ($(du -sb "$out/out-off" | cut -f1) bytes)," \
  "on $(find "$out/out-on" -type f | wc -l) ($(du -sb "$out/out-on" | cut -f1) bytes)," \
  "named $(find "$out/out-on" -mindepth 2 -type f | wc -l)"
[ "$out" = "$work" ] || rm -rf "$out/out-off" "$out/out-on"
