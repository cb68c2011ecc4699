#!/usr/bin/env bash
# Installs whatever the build, the show and the tests still miss (Debian 12),
# and the further packages named as arguments (scripts/web-deps.sh). cpack
# needs file (CPackDeb finds the programs' libraries with it) and dpkg-dev;
# CI checks the package with lintian and its metainfo with appstream.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libsdl2-dev libpng-dev libfreetype-dev
          fonts-dejavu-core libgtest-dev libgmock-dev libbenchmark-dev
          clang libclang-rt-14-dev ffmpeg xvfb xauth dpkg-dev desktop-file-utils groff-base
          clang-format file lintian appstream "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
  # Without sudo (no sudo package, or a user not allowed it) say what to run
  # as root rather than leave only sudo's own complaint.
  if ! command -v sudo >/dev/null || ! sudo true; then
    echo "deps.sh: installing needs root; as root, run:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
