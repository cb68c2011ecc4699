#!/usr/bin/env bash
# Fetches three real 4-channel modules (from Debian's tecnoballz-data, GPL-3+)
# into build/real-modules, for the player's smoke tests and benchmarks. The
# tests skip with one line when the folder is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=build/real-modules
wanted=(tecno-winn.mod over-theme.mod mon-lapin_reg-zbb.mod)
if [[ -f $dest/${wanted[0]} ]]; then exit 0; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Without package lists (a fresh machine) the first try fails: update them,
# through sudo when not root, as scripts/deps.sh does.
sudo=""
[[ $(id -u) = 0 ]] || sudo="sudo"
(cd "$work" && apt-get download tecnoballz-data >/dev/null 2>&1) ||
  { $sudo apt-get update -qq && (cd "$work" && apt-get download tecnoballz-data >/dev/null); } ||
  { echo "real-modules.sh: could not download Debian's tecnoballz-data" >&2; exit 1; }
dpkg -x "$work"/tecnoballz-data_*.deb "$work/x"
mkdir -p "$dest"
for f in "${wanted[@]}"; do cp "$work/x/usr/share/games/tecnoballz/musics/$f" "$dest/"; done
echo "real modules in $dest"
