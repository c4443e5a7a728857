#!/usr/bin/env bash
# Makes a used card: a 512 MiB FAT32 image on which about 60 MiB of real files
# (the format samples, this system's libraries and its compressed
# documentation) lie scattered among the leftovers of deleted files, which
# fill the rest of the card. A leftover is what a deleted file leaves once its
# first clusters were taken by a newer file: the middle of it, where no format
# starts. Three kinds take turns, as on a card that held photos, programs and
# documents:
#   entropy: the middle of a deflate stream (compressed, like photo or video
#            data), made here from this system's libraries;
#   code:    the middle of a shared library, past its header;
#   text:    documentation text, the files run together.
# The leftovers are written as files and then deleted, so the real files sit
# between them, as a card's allocator leaves them. Needs mkfs.vfat and mtools.
#   bench/make_used_card_image.sh IMAGE
set -euo pipefail
cd "$(dirname "$0")/.."
image=$1
staging="$image.files"
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3
echo "== Making $image (FAT32, real files among deleted leftovers)"
rm -rf "$staging" "$image" && mkdir -p "$staging"
"$PYTHON" - "$staging" tests/fixtures/formats /usr/lib/x86_64-linux-gnu /usr/share/doc <<'PY'
import gzip, os, random, shutil, sys, zlib
staging, roots = sys.argv[1], sys.argv[2:]
MiB = 1 << 20
card_room = 500 * MiB  # the data area of a 512 MiB FAT32 card, less some slack
real_budget = 60 * MiB
rng = random.Random(26)

def files_under(root):
    for folder, dirs, names in sorted(os.walk(root)):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(folder, name)
            if not os.path.islink(path) and os.path.isfile(path):
                yield path

# The real files: every format sample, then libraries and compressed
# documents taken evenly across their folders until the budget is spent.
real, used = [], 0
for root in roots:
    paths = list(files_under(root))
    step = 1 if root.startswith("tests") else 7
    for path in paths[::step]:
        size = os.path.getsize(path)
        if size < 4096 or size > 8 * MiB or used + size > real_budget:
            continue
        real.append(path)
        used += size
rng.shuffle(real)

libraries = [p for p in files_under(roots[1]) if ".so" in p and os.path.getsize(p) > 2 * MiB]
documents = [p for p in files_under(roots[2]) if os.path.getsize(p) > 2048]

def entropy(size):
    out = bytearray()
    while len(out) < size:
        data = open(rng.choice(libraries), "rb").read()
        packed = zlib.compress(data, 1)
        out += packed[len(packed) // 4:]  # from the middle on: no header
    return bytes(out[:size])

def code(size):
    out = bytearray()
    while len(out) < size:
        data = open(rng.choice(libraries), "rb").read()
        start = rng.randrange(len(data) // 8, len(data) // 2)
        out += data[start:start + size - len(out)]
    return bytes(out)

def text(size):
    out = bytearray()
    while len(out) < size:
        path = rng.choice(documents)
        data = open(path, "rb").read()
        if path.endswith(".gz"):
            try:
                data = gzip.decompress(data)
            except OSError:
                continue
        out += data
    start = rng.randrange(0, 4096)
    return bytes(out[start:start + size])

kinds = [entropy, code, text]
leftover_room = card_room - sum(os.path.getsize(p) for p in real) - 4 * MiB
sizes = []
while sum(sizes) < leftover_room:
    sizes.append(min(rng.randrange(2 * MiB, 14 * MiB), leftover_room - sum(sizes)))

# Written in this order: leftover, real files, leftover, ...
order = []
per_gap = max(1, len(real) // len(sizes))
for n, size in enumerate(sizes):
    name = "gone%03d.dat" % n
    with open(os.path.join(staging, name), "wb") as f:
        f.write(kinds[n % len(kinds)](size))
    order.append(name)
    for path in real[n * per_gap:(n + 1) * per_gap if n + 1 < len(sizes) else len(real)]:
        ext = os.path.splitext(path)[1][:5] or ".bin"
        copy = "f%05d%s" % (len(order), ext)
        shutil.copyfile(path, os.path.join(staging, copy))
        order.append(copy)
with open(os.path.join(staging, "order.txt"), "w") as f:
    f.write("\n".join(order) + "\n")
print(len(real), "real files,", used >> 20, "MiB;", len(sizes), "leftovers,", sum(sizes) >> 20, "MiB")
PY
mkfs.vfat -F 32 -n CARD -C "$image" $((512 * 1024)) >/dev/null
while read -r name; do
  MTOOLS_SKIP_CHECK=1 mcopy -i "$image" "$staging/$name" ::/
done <"$staging/order.txt"
MTOOLS_SKIP_CHECK=1 mdel -i "$image" '::/gone*.dat'
rm -rf "$staging"
cp --sparse=never "$image" "$image.whole" && mv "$image.whole" "$image"
