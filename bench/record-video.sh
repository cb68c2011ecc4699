#!/bin/sh
# The whole show recorded as a video: wall time, CPU time (the program and
# its ffmpeg children) and the file's size, then what ffprobe says of it.
#
#   bench/record-video.sh [PROGRAM [OUT]]
#
# PROGRAM defaults to build/release/vorn, OUT to a .mp4 in a fresh temporary
# folder (removed afterwards unless OUT is given). Minutes long: run it by
# hand, not in CI.
set -eu

program=$(realpath "${1:-build/release/vorn}")
keep=${2:+$(realpath "$2")}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=${keep:-$scratch/show.mp4}

command -v ffprobe >/dev/null || { echo "record-video: ffprobe is not on PATH" >&2; exit 1; }
[ -x "$program" ] || { echo "record-video: no program $program (build it first)" >&2; exit 1; }

start=$(date +%s.%N)
# The show finds its data set beside the program.
(cd "$(dirname "$program")" && exec "$program" --display=none --audio=none --record="$out" >"$scratch/console.txt" 2>"$scratch/stderr.txt") || {
  echo "record-video: the recording failed:" >&2
  cat "$scratch/stderr.txt" >&2
  exit 1
}
end=$(date +%s.%N)
times >"$scratch/times"  # not in a subshell, which has no children
cpu=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m");
                             printf "%.1f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$scratch/times")
bytes=$(stat -c %s "$out")

echo "file      $out"
awk -v s="$start" -v e="$end" 'BEGIN { printf "wall      %.1f s\n", e - s }'
echo "cpu       $cpu s"
awk -v b="$bytes" 'BEGIN { printf "size      %.1f MB (%d bytes)\n", b / 1e6, b }'
ffprobe -v error -show_entries stream=index,codec_name,pix_fmt,width,height,sample_aspect_ratio,display_aspect_ratio,start_time,duration,bit_rate \
  -of compact "$out"
