#!/bin/sh
# Makes the compressed streams of tests/fixtures/streams, long enough to have
# several blocks, chunks or members, from text written here (sentences of a
# small vocabulary) and random bytes of a fixed seed:
#   blocks.bz2   bzip2 -1 of 260 kB of text: three blocks
#   blocks.xz    xz with 32 KiB blocks (sizes in the block headers) of 64 kB
#                of text and 40 kB of random bytes (stored LZMA2 chunks)
#   sha256.xz    xz --check=sha256 of 2 kB of text; nocheck.xz the same
#                with --check=none, then a second stream after it
#   members.gz   gzip -9 of 120 kB of text and gzip -1 of 30 kB more,
#                one member after the other
#   streamed.zip zip written to a pipe of the same two texts: deflated
#                members whose sizes follow them in data descriptors
# usage: scripts/make-stream-samples.sh [OUTPUT_FOLDER]
set -eu
OUT=$(cd "${1:-$(dirname "$0")/../tests/fixtures/streams}" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
python3 - <<'PY'
import random
rnd = random.Random(26)
words = ("the quick brown fox jumps over a lazy dog while notes lists letters and minutes "
         "of the meeting say that everyone agreed to meet again next week").split()
def text(size):
    out = []
    while sum(map(len, out)) < size:
        out.append(" ".join(rnd.choice(words) for _ in range(rnd.randint(4, 12))).capitalize() + ".\n")
    return "".join(out)[:size].encode()
for name, size in (("text260k", 260000), ("text64k", 64000), ("text2k", 2000), ("text120k", 120000),
                   ("text30k", 30000)):
    open(name, "wb").write(text(size))
open("random40k", "wb").write(bytes(rnd.getrandbits(8) for _ in range(40000)))
PY
bzip2 -1 -c text260k >"$OUT/blocks.bz2"
cat text64k random40k | xz -T2 --block-size=32KiB -c >"$OUT/blocks.xz"
xz --check=sha256 -c text2k >"$OUT/sha256.xz"
{ xz --check=none -c text2k; xz -c text2k; } >"$OUT/nocheck.xz"
{ gzip -9 -n -c text120k; gzip -1 -n -c text30k; } >"$OUT/members.gz"
touch -d '2026-01-02 03:04:05' text120k text30k
TZ=UTC zip -q -X - text120k text30k | cat >"$OUT/streamed.zip"
