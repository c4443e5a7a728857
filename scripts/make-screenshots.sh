#!/usr/bin/env bash
# Makes the README's pictures of the four wizard pages: the wizard demo of
# run.sh on the offscreen platform, walked by the scripted person of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh salvix-scripted-wizard >&2
QT_QPA_PLATFORM=offscreen SALVIX_WIZARD="$PWD/build/scripted-person/SalvixPro" \
  SALVIX_SCREENSHOT_DIR="$PWD/docs/screenshots" ./run.sh --wizard
ls docs/screenshots
