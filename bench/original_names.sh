#!/usr/bin/env bash
# The listing --original-names makes before the scan, on a FAT32 card whose
# file system lists 100,000 deleted files (100 folders of 1,000): target under
# 2 s, runs in turns, median quoted. The whole scan with the option on and off
# is timed by bench/original_names_scan.sh, on a card both scans carve alike
# (here every deleted file is a text the plain scan does not carve, so the
# option on would write 100,000 files more).
# Run by hand:
#   bench/original_names.sh [WORK_FOLDER]     (default /tmp/salvix-bench-names)
# Environment: FOLDERS (100), FILES (1000 per folder), RUNS (7).
# Needs a build with benchmarks (./scripts/build.sh -DSALVIX_BENCHMARKS=ON
# bench_deleted_entries) and mkfs.vfat.
set -euo pipefail
cd "$(dirname "$0")/.."
work="${1:-/tmp/salvix-bench-names}"
lister="$PWD/build/bench/bench_deleted_entries"
[ -x "$lister" ] || { echo "build first: ./scripts/build.sh -DSALVIX_BENCHMARKS=ON bench_deleted_entries" >&2; exit 1; }
folders="${FOLDERS:-100}" files="${FILES:-1000}" runs="${RUNS:-7}"
export MTOOLS_SKIP_CHECK=1

mkdir -p "$work"
card="$work/card.img"
if [ ! -s "$card" ] || [ "$(cat "$work/made" 2>/dev/null)" != "$folders x $files" ]; then
  echo "== Making a FAT32 card with $folders folders of $files files, then deleting the files"
  rm -f "$card"
  # One-sector clusters: every file takes one, and the card stays small.
  mkfs.vfat -F 32 -s 1 -C "$card" $(( (folders * files * 9 / 8 + 70000) / 2 )) >/dev/null
  # mtools takes many minutes for so many files: the folders and the deleted
  # entries are written straight into the card mkfs.vfat made. Each folder's
  # clusters are chained in both FATs; each file's entry is marked deleted
  # (0xE5) and its one cluster, holding its text, left free.
  python3 - "$card" "$folders" "$files" <<'PY'
import struct, sys
card, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(card, "r+b") as image:
    boot = image.read(512)
    sector = struct.unpack_from("<H", boot, 11)[0]
    reserved = struct.unpack_from("<H", boot, 14)[0]
    fats = boot[16]
    fat_sectors = struct.unpack_from("<I", boot, 36)[0]
    root = struct.unpack_from("<I", boot, 44)[0]
    data = (reserved + fats * fat_sectors) * sector
    image.seek(reserved * sector)
    fat = bytearray(image.read(fat_sectors * sector))
    next_free = root + 1
    def cluster_at(n): return data + (n - 2) * sector
    def chain(count):
        global next_free
        first = next_free
        for n in range(first, first + count):
            struct.pack_into("<I", fat, n * 4, n + 1 if n + 1 < first + count else 0x0FFFFFFF)
        next_free += count
        return first
    def write_folder(first, entries):
        blob = b"".join(entries)
        blob += b"\0" * (-len(blob) % sector)
        image.seek(cluster_at(first)); image.write(blob)
    def entry(name, attr, cluster, size, deleted=False):
        raw = bytearray(name.ljust(11).encode())
        if deleted: raw[0] = 0xE5
        return bytes(raw) + struct.pack("<BBBHHHHHHHI", attr, 0, 0, 0, 0x5A21, 0x5A21, cluster >> 16, 0, 0x5A21,
                                         cluster & 0xFFFF, size)
    root_entries = []
    for d in range(folders):
        name = "D%03d" % d
        slots = files + 2
        folder = chain((slots * 32 + sector - 1) // sector)
        entries = [entry(".", 0x10, folder, 0), entry("..", 0x10, 0, 0)]
        for f in range(files):
            text = ("deleted file %d/%d\n" % (d, f)).encode()
            cluster = next_free
            next_free += 1  # left free in the FAT: the file was deleted
            image.seek(cluster_at(cluster)); image.write(text)
            entries.append(entry(("F%05d" % f).ljust(8) + "TXT", 0x20, cluster, len(text), deleted=True))
        write_folder(folder, entries)
        root_entries.append(entry(name, 0x10, folder, 0))
    # The root keeps its first cluster and goes on in a chain of its own.
    root_clusters = (len(root_entries) * 32 + sector - 1) // sector
    rest = chain(root_clusters - 1) if root_clusters > 1 else 0
    if rest: struct.pack_into("<I", fat, root * 4, rest)
    blob = b"".join(root_entries)
    image.seek(cluster_at(root)); image.write(blob[:sector])
    if rest:
        image.seek(cluster_at(rest)); image.write(blob[sector:])
    for copy in range(fats):
        image.seek((reserved + copy * fat_sectors) * sector); image.write(fat)
    # FSInfo's free count: unknown now.
    image.seek(struct.unpack_from("<H", boot, 48)[0] * sector + 488); image.write(b"\xff\xff\xff\xff")
    if next_free - 2 > (len(fat) // 4):
        sys.exit("the card is too small")
PY
  echo "$folders x $files" >"$work/made"
fi
cat "$card" >/dev/null  # into the page cache

median() { python3 -c "import statistics, sys; print(f'{statistics.median(float(x) for x in sys.argv[1:]):.3f}')" "$@"; }

echo "== load before: $(uptime)"
echo "== Listing the deleted entries ($runs runs)"
listings=()
for run in $(seq "$runs"); do
  ms=$(SALVIX_ENTRIES_IMAGE="$card" "$lister" --benchmark_filter=ListDeletedEntriesOfImage --benchmark_format=csv 2>/dev/null |
    awk -F, '/ListDeletedEntriesOfImage/ { print $3 / 1000 }')
  listings+=("$ms")
done
entries=$(SALVIX_ENTRIES_IMAGE="$card" "$lister" --benchmark_filter=ListDeletedEntriesOfImage 2>/dev/null | grep -o 'entries=[0-9.k]*' | head -1)
echo "listing: median $(median "${listings[@]}") s of ${listings[*]} ($entries)"

echo "== load after: $(uptime)"
