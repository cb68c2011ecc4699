#!/usr/bin/env bash
# Installs what the web page's build and its browser test still miss
# (Debian 12): emscripten and the parser its optimiser loads, node and npm,
# and Chromium for the test. The desktop's needs are scripts/deps.sh.
set -euo pipefail
packages=(emscripten node-acorn nodejs chromium)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
