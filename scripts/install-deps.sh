#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libblkid-dev libtsk-dev
  zlib1g-dev libbz2-dev liblzma-dev libssl-dev
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins fonts-dejavu-core fonts-dejavu-extra shared-mime-info
  dosfstools mtools e2fsprogs util-linux exfatprogs exfat-fuse ntfs-3g
  python3 zip
  dbus-daemon python3-dbusmock polkitd
  dpkg-dev help2man
)
# Installed where the archive has them for this machine: ISA-L is packaged for
# only some architectures, and without it the build decodes deflate with zlib.
OPTIONAL=(libisal-dev)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
available() { [ -n "$(apt-cache show --no-all-versions "$1" 2>/dev/null)" ]; }

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
optional=()
for p in "${OPTIONAL[@]}"; do
  installed "$p" || optional+=("$p")
done
# Optional packages alone fetch no new package lists: they are installed
# when the lists at hand have them.
if [ ${#missing[@]} -eq 0 ]; then
  wanted=()
  for p in "${optional[@]}"; do
    if available "$p"; then wanted+=("$p"); fi
  done
  [ ${#wanted[@]} -eq 0 ] && exit 0
  missing=("${wanted[@]}")
  optional=()
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO=(sudo -n)
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root: apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
for p in "${optional[@]}"; do
  if available "$p"; then missing+=("$p"); fi
done
echo "Installing: ${missing[*]}" >&2
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
