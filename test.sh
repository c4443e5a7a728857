#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, builds (warnings are errors
# here) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/build.sh -DSALVIX_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)"
