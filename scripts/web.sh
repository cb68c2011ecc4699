#!/usr/bin/env bash
# The show in a web browser: installs what is missing, forges the data set
# with the native build, builds the page with the web preset into build/web
# and serves it on http://127.0.0.1:8080/ (this machine only; Ctrl+C ends).
#   scripts/web.sh           build and serve
#   scripts/web.sh --build   build only
#   PORT=8081 scripts/web.sh another port
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/web-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target vorn vorn_data vorn_icon
cmake --preset web >/dev/null
cmake --build --preset web
[ "${1:-}" = --build ] && exit 0
exec node host/web/serve.mjs build/web "${PORT:-8080}"
