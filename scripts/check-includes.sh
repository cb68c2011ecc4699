#!/usr/bin/env bash
# Checks which folder may include which, so that the folders stay the map of
# the architecture:
#   pc/      the emulated PC: includes only pc/;
#   host/    the real world: includes only host/ and pc/; host/main.cpp
#            (and host/web/main.cpp, the browser's) alone starts the show
#            and may include sys.h;
#   the show (system/, grafik/, sound/, sys*.cpp, sys*.h): never host/.
# System headers (<...> outside the project's folders) are free.
# Usage: scripts/check-includes.sh [ROOT]   (ROOT: the tree to check, default
# this one). Prints each wrong include as FILE:LINE and ends with status 1
# if there is one.
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

# Known exceptions, as "FILE INCLUDED" (none today).
exceptions=()

# The folder an included path belongs to, or nothing for a system header.
part_of() {
  case "$1" in
    pc/*) echo pc ;;
    host/*) echo host ;;
    system/* | grafik/* | sound/*) echo show ;;
    */*) ;;
    sys*.h) echo show ;;
    tools/*) echo tools ;;
    tests/*) echo tests ;;
  esac
}

name() { [[ $1 == show ]] && echo "the show's code" || echo "$1/"; }

allowed() {  # FILE'S-PART FILE INCLUDED-PART
  case "$1" in
    pc) [[ $3 == pc ]] ;;
    host) [[ $3 == host || $3 == pc || (($2 == host/main.cpp || $2 == host/web/main.cpp) && $4 == sys.h) ]] ;;
    show) [[ $3 != host ]] ;;
  esac
}

status=0
shopt -s nullglob
for file in pc/*.cpp pc/*.h host/*.cpp host/*.h host/web/*.cpp host/web/*.h system/*.cpp system/*.h grafik/*.cpp grafik/*.h sound/*.cpp \
  sound/*.h sys*.cpp sys*.h; do
  own=$(part_of "$file")
  [[ $file == sys*.cpp ]] && own=show
  while IFS=: read -r line text; do
    included=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]*)[>"].*/\1/' <<<"$text")
    part=$(part_of "$included")
    [[ -z $part ]] && continue
    allowed "$own" "$file" "$part" "$included" && continue
    for e in "${exceptions[@]}"; do [[ $e == "$file $included" ]] && continue 2; done
    echo "$file:$line: includes $included: $(name "$own") may not include $(name "$part")" >&2
    status=1
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done
[[ $status == 0 ]] && echo "includes: every folder includes only what it may"
exit $status
