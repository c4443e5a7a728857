#!/usr/bin/env bash
# Sets up and builds, then:
#   ./run.sh                    makes a demo memory card (FAT32 with real pictures, documents,
#                               archives and a sound, all deleted again) and opens the wizard
#                               on it when there is a display, else recovers it from the terminal
#                               into ./recovered-demo and shows what came back;
#   ./run.sh --wizard           the same, always in the wizard;
#   ./run.sh --terminal         the same, always in the terminal;
#   ./run.sh SOURCE [options]   runs salvix-recover on SOURCE (see ./run.sh --help).
set -euo pipefail
cd "$(dirname "$0")"

mode=auto
case "${1:-}" in
  --wizard) mode=wizard; shift ;;
  --terminal) mode=terminal; shift ;;
esac
if [ "$mode" = auto ]; then
  mode=terminal
  if [ $# -eq 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then mode=wizard; fi
fi

# Only what runs: the two programs, the catalogue and the help (not the tests).
./scripts/build.sh SalvixPro salvix-recover salvix_catalogue salvix_help >&2

if [ $# -gt 0 ]; then
  exec build/bin/salvix-recover "$@"
fi

export PATH="$PATH:/usr/sbin:/sbin"
export MTOOLS_SKIP_CHECK=1
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3

demo=demo
card="$demo/card.img"
rm -rf "$demo" recovered-demo
mkdir -p "$demo"

echo "== Making a demo memory card: $card"
"$PYTHON" scripts/make-sample-files.py "$demo/originals" >/dev/null
# mtools sees FAT32 only from 65525 clusters on, hence 36 MB.
mkfs.vfat -F 32 -n DEMOCARD -C "$card" 36000 >/dev/null
for file in "$demo"/originals/*; do
  mcopy -i "$card" "$file" ::/
done
mdir -b -i "$card" ::/ | sed 's/^/   on the card: /'
for file in "$demo"/originals/*; do
  mdel -i "$card" "::/$(basename "$file")"
done
echo "   deleted; the card now lists $(mdir -b -i "$card" ::/ 2>/dev/null | grep -c . || true) files"

# A private settings folder: the demo leaves the user's own settings and drive map alone.
export XDG_CONFIG_HOME="$PWD/$demo/config"

if [ "$mode" = wizard ]; then
  # The card is drive A:, the first row of the drive list; the recovered files go
  # to ./recovered-demo, and each is cut where its format ends.
  config="$XDG_CONFIG_HOME/Vandorel/File Salvix Pro"
  mkdir -p "$config"
  echo "A: $PWD/$card" >"$config/drives.conf"
  # SALVIX_DEMO_TARGET puts them elsewhere (the README's pictures use a neutral path).
  target=$(printf '%s' "${SALVIX_DEMO_TARGET:-$PWD/recovered-demo/}" | sed 's/\\/\\\\/g; s/"/\\"/g')
  cat >"$config/user.reg" <<REG
[Software\Vandorel\File Salvix Pro\Recovery]
"RecoveryTargetFolder"="$target"
"RecoveryTrimFiles"=dword:00000001
REG
  echo "== Opening the wizard: the card is drive A:, recovered files go to recovered-demo/"
  exec "${SALVIX_WIZARD:-build/bin/SalvixPro}"
fi

echo "== Recovering with: salvix-recover --trim --out recovered-demo $card"
build/bin/salvix-recover --trim --out recovered-demo "$card"

echo "== What came back"
"$PYTHON" - "$demo/originals" recovered-demo <<'PY'
import os, sys
originals, recovered = sys.argv[1], sys.argv[2]
found = {name: open(os.path.join(recovered, name), "rb").read() for name in sorted(os.listdir(recovered))}
missing = exact = 0
for name in sorted(os.listdir(originals)):
    data = open(os.path.join(originals, name), "rb").read()
    match = next((r for r, bytes_ in found.items() if bytes_ == data), None) or \
        next((r for r, bytes_ in found.items() if bytes_.startswith(data)), None)
    if match is None:
        missing += 1
        print("   %-14s %7d bytes  ->  not recovered" % (name, len(data)))
    elif found[match] == data:
        exact += 1
        print("   %-14s %7d bytes  ->  recovered-demo/%s, byte-exact" % (name, len(data), match))
    else:
        print("   %-14s %7d bytes  ->  recovered-demo/%s (%d bytes: the original and what followed it)"
              % (name, len(data), match, len(found[match])))
total = len(os.listdir(originals))
print("   %d of %d deleted files came back, %d of them byte-exact; %d files in recovered-demo/"
      % (total - missing, total, exact, len(found)))
PY
