#!/usr/bin/env bash
# Rewrites the golden files in tests/golden/ from the present build (debug):
# the start-up report, the player's tick trace, the engine's pictures, and
# the whole show's traces (with and without the card) and the digests of the
# first frame of every run. Every test whose name holds "Golden" writes its
# file instead of comparing (VORN_UPDATE_GOLDEN=1).
# Review the difference with `git diff tests/golden` before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset debug >/dev/null
cmake --build --preset debug
(cd build/debug && VORN_UPDATE_GOLDEN=1 tests/vorn_tests --gtest_filter='*Golden*')
git status --short tests/golden
