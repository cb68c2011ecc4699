#!/usr/bin/env bash
# Makes docs/contact-sheet.png, the first frame of every run of the script,
# with the built program (Release) in virtual time, as the README shows.
# With --check it only tells whether the committed picture is what the
# program makes now (status 1 if not).
set -euo pipefail
cd "$(dirname "$0")/.."
sheet="$PWD/docs/contact-sheet.png"
cmake --preset release >/dev/null
cmake --build --preset release --target vorn vorn_data >/dev/null
out="$sheet"
if [[ ${1:-} == --check ]]; then
  out=$(mktemp --suffix=.png)
  trap 'rm -f "$out"' EXIT
fi
# From the build folder, whose data/ the show reads.
(cd build/release && ./vorn --display=none --card=none --frame=picture --contact-sheet="$out" >/dev/null)
if [[ ${1:-} == --check ]]; then
  if cmp -s "$out" "$sheet"; then
    echo "contact sheet: docs/contact-sheet.png is what the program makes"
  else
    echo "contact sheet: docs/contact-sheet.png differs; scripts/contact-sheet.sh rewrites it" >&2
    exit 1
  fi
else
  echo "wrote $sheet"
fi
