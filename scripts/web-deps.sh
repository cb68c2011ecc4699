#!/usr/bin/env bash
# Installs what the web page's build and its browser test still miss
# (Debian 12), besides the desktop's needs: emscripten and the parser its
# optimiser loads, node and npm, and Chromium for the test.
set -euo pipefail
packages=(emscripten node-acorn nodejs chromium)
command -v npm >/dev/null || packages+=(npm)
exec "$(dirname "$0")/deps.sh" "${packages[@]}"
