#!/usr/bin/env bash
# Builds the show in Release, makes its data set and runs it. Arguments are
# passed to the show (see build/release/vorn --help); the show runs in the
# folder this script was started from, so relative output paths land there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$root"
  scripts/deps.sh
  cmake --preset release >/dev/null
  cmake --build --preset release
)
exec "$root/build/release/vorn" "$@"
