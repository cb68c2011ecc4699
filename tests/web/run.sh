#!/usr/bin/env bash
# The browser test: builds the desktop program and the page, and checks the
# page in headless Chromium against the desktop program's results for the
# same options (tests/web/page_test.mjs). CHROMIUM names another browser.
#   tests/web/run.sh             the test
#   tests/web/run.sh --measure   then the page's figures (tests/web/measure.mjs)
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/web.sh --build
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
node tests/web/page_test.mjs build/web "$PWD/build/release/vorn"
if [ "${1:-}" = --measure ]; then
  node tests/web/measure.mjs build/web "$PWD/build/release/vorn" 30
fi
