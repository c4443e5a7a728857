#!/usr/bin/env bash
# Reads a page-cached 1 GiB image through ReadSectors in chunks of 5000
# sectors and with dd of the same block size (5000 x 512 bytes), interleaved
# in the same run, and prints both throughputs: best wall-clock pass, and CPU
# time per pass (steadier when other work shares the machine).
# Usage: bench/read_throughput.sh [build-dir]   (RUNS=n passes, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
program="$build/bench/bench_read"
image=${SALVIX_READ_IMAGE:-/tmp/salvix-read-bench.img}

[ -x "$program" ] || { echo "build $program first (cmake --build $build --target bench_read)" >&2; exit 1; }
if [ ! -f "$image" ] || [ "$(stat -c %s "$image")" -ne 1073741824 ]; then
  head -c 1073741824 /dev/urandom >"$image"
fi
cat "$image" >/dev/null  # into the page cache

RUNS=${RUNS:-5} python3 - "$program" "$image" <<'PY'
import json, os, resource, subprocess, sys, time

program, image = sys.argv[1], sys.argv[2]
size = os.path.getsize(image)
runs = int(os.environ["RUNS"])

def dd_pass():
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(["dd", f"if={image}", "of=/dev/null", "bs=2560000", "status=none"], check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu

def reader_pass():
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_min_time=1"],
                         env=dict(os.environ, SALVIX_READ_IMAGE=image), check=True,
                         capture_output=True, text=True).stdout
    bench = json.loads(out)["benchmarks"][0]
    if bench.get("error_occurred"):
        sys.exit("bench_read: " + bench.get("error_message", "failed"))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[bench["time_unit"]]
    return bench["real_time"] * scale, bench["cpu_time"] * scale

dd, reader = [], []
for _ in range(runs):  # interleaved, so both see the same machine
    dd.append(dd_pass())
    reader.append(reader_pass())

def rates(samples):
    return size / min(w for w, _ in samples) / 1e6, size / min(c for _, c in samples) / 1e6

reader_wall, reader_cpu = rates(reader)
dd_wall, dd_cpu = rates(dd)
print(f"{'':34}{'wall MB/s':>10}{'CPU MB/s':>10}")
print(f"{'ReadSectors, 5000-sector chunks':34}{reader_wall:10.0f}{reader_cpu:10.0f}")
print(f"{'dd bs=2560000':34}{dd_wall:10.0f}{dd_cpu:10.0f}")
print(f"{'ratio':34}{100 * reader_wall / dd_wall:9.1f}%{100 * reader_cpu / dd_cpu:9.1f}%")
PY
