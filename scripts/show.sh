#!/usr/bin/env bash
# Builds the show in Release, makes its data set and runs it. Arguments are
# passed to the show (see build/release/vorn --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
cd build/release
exec ./vorn "$@"
