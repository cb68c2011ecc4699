#!/usr/bin/env bash
# Makes the README's two pictures of one moment of the show from the built
# program: docs/view-mono.png (the monochrome page) and docs/view-colour.png
# (the same frame in colour). Headless, in virtual time, so the same build
# always gives the same bytes. Usage: scripts/readme-pictures.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
docs="$PWD/docs"
build="${1:-build/release}"
if [[ ! -x "$build/vorn" ]]; then
  echo "readme-pictures: no program at $build/vorn; build first (cmake --build --preset release)" >&2
  exit 1
fi
# The lounge, a minute in, with its first caption.
moment=60
cd "$build"
for view in mono colour; do
  ./vorn --no-config --display=none --audio=none --time=virtual --view="$view" --press="esc@$moment" \
    --screen-dump="$docs/view-$view.png" >/dev/null
  echo "wrote docs/view-$view.png"
done
