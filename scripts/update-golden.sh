#!/usr/bin/env bash
# Rewrites the golden files in tests/golden/ from the present build (debug).
# Review the difference with `git diff tests/golden` before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset debug >/dev/null
cmake --build --preset debug
cd build/debug
VORN_UPDATE_GOLDEN=1 tests/vorn_tests --gtest_filter='*Golden*'
