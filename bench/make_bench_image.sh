#!/usr/bin/env bash
# Makes the benchmarks' 1 GiB image of random data with real files embedded
# every 16 MiB at sector boundaries, unless it is there already:
#   bench/make_bench_image.sh IMAGE
set -euo pipefail
cd "$(dirname "$0")/.."
image=$1
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3
if [ -f "$image" ] && [ "$(stat -c %s "$image")" -eq $((1 << 30)) ]; then exit 0; fi
echo "== Making $image (random data, real files every 16 MiB at sector boundaries)"
samples="$(dirname "$image")/samples"
"$PYTHON" scripts/make-sample-files.py "$samples" >/dev/null
head -c $((1 << 30)) /dev/urandom >"$image"
"$PYTHON" - "$image" "$samples" <<'PY'
import os, sys
image, samples = sys.argv[1], sys.argv[2]
files = [open(os.path.join(samples, n), "rb").read() for n in sorted(os.listdir(samples))]
with open(image, "r+b") as f:
    # The first file at sector 0, so the whole image is carved and written out.
    for i, offset in enumerate(range(0, 1 << 30, 16 << 20)):
        f.seek(offset)
        f.write(files[i % len(files)])
PY
