#!/usr/bin/env bash
# Makes the benchmarks' card: a 512 MiB FAT32 image, about two thirds real
# files (the format samples, this system's libraries and its compressed
# documentation), the rest never written: zeros, as a card holds them, not
# holes in the image file (cp would skip those). Needs mkfs.vfat and mtools.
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
staging, roots = sys.argv[1], sys.argv[2:]
budget, used, n = 340 << 20, 0, 0
for root in roots:
    for folder, dirs, names in sorted(os.walk(root)):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            size = os.path.getsize(path)
            if size < 4096 or used + size > budget:
                continue
            ext = os.path.splitext(name)[1][:5] or ".bin"
            shutil.copyfile(path, os.path.join(staging, "f%05d%s" % (n, ext)))
            used, n = used + size, n + 1
print(n, "files,", used >> 20, "MiB")
PY
mkfs.vfat -F 32 -n CARD -C "$image" $((512 * 1024)) >/dev/null
MTOOLS_SKIP_CHECK=1 mcopy -i "$image" "$staging"/* ::/
rm -rf "$staging"
cp --sparse=never "$image" "$image.whole" && mv "$image.whole" "$image"
