#!/usr/bin/env bash
# Makes the benchmarks' card: a 512 MiB FAT32 image, about two thirds real
# files (the format samples, this system's libraries and its compressed
# documentation: up to 64 MiB of gzip files, spread among the libraries), the
# rest never written: zeros, as a card holds them, not holes in the image file
# (cp would skip those). Needs mkfs.vfat and mtools.
#   bench/make_card_image.sh IMAGE
set -euo pipefail
cd "$(dirname "$0")/.."
image=$1
staging="$image.files"
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3
echo "== Making $image (FAT32, real files, zeros elsewhere)"
rm -rf "$staging" "$image" && mkdir -p "$staging"
"$PYTHON" - "$staging" tests/fixtures/formats /usr/lib/x86_64-linux-gnu /usr/share/doc <<'PY'
import os, shutil, sys
staging, samples, libraries, docs = sys.argv[1:]
MiB = 1 << 20
budget, docs_budget = 340 * MiB, 64 * MiB

def files_under(root, keep=lambda name: True):
    for folder, dirs, names in sorted(os.walk(root)):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path) or not keep(name):
                continue
            size = os.path.getsize(path)
            if size >= 4096:
                yield path, size

def up_to(files, room):
    taken, used = [], 0
    for path, size in files:
        if used + size <= room:
            taken.append((path, size))
            used += size
    return taken, used

chosen, used = up_to(files_under(samples), budget)
compressed, docs_used = up_to(files_under(docs, lambda name: name.endswith(".gz")), docs_budget)
code, code_used = up_to(files_under(libraries), budget - used - docs_used)
# The documents are spread among the libraries by the bytes written so far,
# as files written over time lie on a card, not all at its end.
mixed, c, d, code_done, docs_done = [], 0, 0, 0, 0
while c < len(code) or d < len(compressed):
    docs_behind = docs_done * max(code_used, 1) <= code_done * max(docs_used, 1)
    if d < len(compressed) and (c == len(code) or docs_behind):
        mixed.append(compressed[d])
        docs_done += compressed[d][1]
        d += 1
    else:
        mixed.append(code[c])
        code_done += code[c][1]
        c += 1
for n, (path, size) in enumerate(chosen + mixed):
    ext = os.path.splitext(path)[1][:5] or ".bin"
    shutil.copyfile(path, os.path.join(staging, "f%05d%s" % (n, ext)))
print(len(chosen + mixed), "files (", len(compressed), "compressed documents ),",
      (used + docs_used + code_used) >> 20, "MiB")
PY
mkfs.vfat -F 32 -n CARD -C "$image" $((512 * 1024)) >/dev/null
MTOOLS_SKIP_CHECK=1 mcopy -i "$image" "$staging"/* ::/
rm -rf "$staging"
cp --sparse=never "$image" "$image.whole" && mv "$image.whole" "$image"
