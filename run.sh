#!/usr/bin/env bash
# Sets up, builds and runs the recovery. (The demo run arrives with salvix-recover.)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/build.sh
ls build/bin
