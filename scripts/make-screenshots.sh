#!/usr/bin/env bash
# Makes the README's pictures of the four wizard pages: the wizard demo of
# run.sh on the offscreen platform, walked by the scripted person of the tests.
# The recovered files go to a neutral demo folder, so that the pictures show no
# path of the machine they were made on; the script fails if they would.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh salvix-scripted-wizard >&2
target=/tmp/recovered-demo/
rm -rf "$target"
output=$(QT_QPA_PLATFORM=offscreen SALVIX_WIZARD="$PWD/build/scripted-person/SalvixPro" \
  SALVIX_SCREENSHOT_DIR="$PWD/docs/screenshots" SALVIX_DEMO_TARGET="$target" ./run.sh --wizard)
printf '%s\n' "$output"
if ! grep -qxF "Target folder: $target" <<<"$output"; then
  echo "make-screenshots: the Start page does not show the demo folder $target" >&2
  exit 1
fi
if grep -qF "$PWD" <<<"$output"; then
  echo "make-screenshots: the wizard showed a path of this machine ($PWD)" >&2
  exit 1
fi
rm -rf "$target"
ls docs/screenshots
