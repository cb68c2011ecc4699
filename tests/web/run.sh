#!/usr/bin/env bash
# The browser test: builds the desktop program and the page, makes the
# desktop's results for one run, and checks the page against them in
# headless Chromium (tests/web/page_test.mjs). CHROMIUM names another browser.
#   tests/web/run.sh             the test
#   tests/web/run.sh --measure   then the page's figures (tests/web/measure.mjs)
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/web.sh --build
(cd tests/web && npm ci --no-audit --no-fund --silent)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The same options as the page's ?time=virtual&press=esc@30.
if ! (cd build/release && ./vorn --display=none --audio=none --time=virtual --press=esc@30 --record="$out/record" \
        --screen-dump="$out/screen.png" --console-dump="$out/console.txt" >/dev/null 2>"$out/stderr"); then
  cat "$out/stderr" >&2
  exit 1
fi
node tests/web/page_test.mjs build/web "$out"
if [ "${1:-}" = --measure ]; then
  node tests/web/measure.mjs build/web "$PWD/build/release/vorn" 30
fi
