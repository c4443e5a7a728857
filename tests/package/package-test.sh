#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a scratch
# root (no installation on this machine) and runs the unpacked programs there:
# the version, and a scan of a small image whose files must come back.
set -euo pipefail
build=$1
fixtures=$2
# The libraries the package must depend on: libisal2 only where the build
# decodes with ISA-L.
libraries=${3:-libqt6widgets6 libqt6dbus6 libblkid1 libtsk libisal2}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/pkg/salvixpro_*.deb)
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for library in $libraries; do
  grep -q "$library" <<<"$depends" || { echo "FAIL: Depends lacks $library"; exit 1; }
done

root="$scratch/root"
dpkg -x "$deb" "$root"
for file in usr/bin/salvix-recover usr/bin/SalvixPro usr/share/applications/salvixpro.desktop \
            usr/share/man/man1/salvix-recover.1.gz usr/share/icons/hicolor/scalable/apps/salvixpro.svg \
            usr/lib/salvixpro/SalvixPro.ini usr/lib/salvixpro/SalvixPro-help/index.html \
            usr/lib/salvixpro/salvix-disk-service.so; do
  [ -e "$root/$file" ] || { echo "FAIL: the package lacks /$file"; exit 1; }
done

export XDG_CONFIG_HOME="$scratch/config"
version=$("$root/usr/bin/salvix-recover" --version)
echo "version: $version"
grep -q "(Build: 59)" <<<"$version" || { echo "FAIL: unexpected version line"; exit 1; }

# An image of zeros with two known files at sector boundaries.
image="$scratch/card.img"
truncate -s 4M "$image"
dd if="$fixtures/image.png" of="$image" bs=512 seek=16 conv=notrunc status=none
dd if="$fixtures/document.pdf" of="$image" bs=512 seek=2048 conv=notrunc status=none
"$root/usr/bin/salvix-recover" --all-types --quiet --no-overwrite --out "$scratch/out" "$image"

for original in image.png document.pdf; do
  size=$(stat -c %s "$fixtures/$original")
  found=0
  for recovered in "$scratch"/out/*; do
    if cmp -s -n "$size" "$fixtures/$original" "$recovered"; then found=1; fi
  done
  [ "$found" = 1 ] || { echo "FAIL: $original did not come back from the installed program"; exit 1; }
  echo "recovered: $original"
done
echo "the unpacked package works"
