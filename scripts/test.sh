#!/usr/bin/env bash
# Builds everything (Release) and runs every test. The real modules of the
# player's smoke tests are fetched first; without them (offline) those tests
# skip, as they say.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/real-modules.sh || echo "real modules not available; their tests skip"
cmake --preset release >/dev/null
cmake --build --preset release
ctest --preset release "$@"
