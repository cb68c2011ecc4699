#!/usr/bin/env bash
# The key speed figures, measured on one core and compared with the figures
# kept in bench/history.tsv. Each figure is also given as a ratio to a
# calibration loop timed in the same benchmark process, so that a machine
# that runs faster or slower for a while moves the ratios less than the
# times. Where xmp is installed, vorn-mod and xmp render the same ten
# minutes in turns, and their ratio is one more figure.
#
# Speed never makes this script fail; it fails only when it cannot measure,
# and with --report not even then (CI).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/bench-history.sh [OPTION]...
Runs the key benchmarks of a built Release tree pinned to one core and prints
each figure beside the one in bench/history.tsv, with its change.

  --build DIR        the build folder (default build/release); it needs the
                     targets vorn_bench, vorn, vorn-mod and the data set
  --cpu N            the core to pin to (default: the last one this process
                     may use)
  --repetitions N    runs of each benchmark; the fastest counts (default 3)
  --against LABEL    compare with the figures recorded as LABEL (default:
                     the last label in the file)
  --record LABEL     also write this run's figures into the file as LABEL,
                     in place of any recorded under that label before
  --file FILE        the history file (default bench/history.tsv)
  --no-xmp           leave out the paired run against xmp
  --report           never fail: what cannot be measured is only reported
  -h, --help         this text

The real modules (scripts/real-modules.sh) are needed for vorn-mod's figures;
without them those figures are reported missing.
EOF
}

build=build/release
cpu=""
repetitions=3
against=""
record=""
file=bench/history.tsv
xmp=auto
report=0
while (($#)); do
  case $1 in
    --build) build=${2:?--build needs a folder}; shift ;;
    --cpu) cpu=${2:?--cpu needs a core number}; shift ;;
    --repetitions) repetitions=${2:?--repetitions needs a number}; shift ;;
    --against) against=${2:?--against needs a label}; shift ;;
    --record) record=${2:?--record needs a label}; shift ;;
    --file) file=${2:?--file needs a file name}; shift ;;
    --no-xmp) xmp=no ;;
    --report) report=1 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "bench-history: unknown option $1 (see --help)" >&2; exit 64 ;;
  esac
  shift
done
[[ $repetitions =~ ^[1-9][0-9]*$ ]] || { echo "bench-history: --repetitions wants a whole number from 1" >&2; exit 64; }
[[ -z $record || $record =~ ^[A-Za-z0-9._-]+$ ]] ||
  { echo "bench-history: a label is letters, digits, '.', '_' and '-'" >&2; exit 64; }

# Ends the run: an error, or in report mode a note and status 0.
cannot() {
  echo "bench-history: $*" >&2
  if ((report)); then echo "bench-history: nothing measured (report mode: not a failure)" >&2; exit 0; fi
  exit 1
}

bench=$build/bench/vorn_bench
[[ -x $bench ]] || cannot "no $bench: build the Release tree first (cmake --build --preset release)"
command -v taskset >/dev/null || cannot "taskset (util-linux) is needed to pin the run to one core"
if [[ -z $cpu ]]; then
  cpu=$(taskset -cp $$ | sed 's/.*: //; s/.*[,-]//')
fi
[[ $cpu =~ ^[0-9]+$ ]] || { echo "bench-history: --cpu wants a core number" >&2; exit 64; }
pin=(taskset -c "$cpu")

# figure, benchmark, unit it is shown in. The order is the table's.
# clang-format has no say here; keep the columns aligned by hand.
figures=(
  "busy_frame             BM_DrawWorldBusyScene          us"
  "scene_1                BM_DrawWorldDataScene/0        us"
  "scene_12               BM_DrawWorldDataScene/11       us"
  "scene_37               BM_DrawWorldDataScene/36       us"
  "show_without_card      WholeShowHeadless              s"
  "show_with_card         WholeShowHeadlessWithCard      s"
  "vorn_mod_600s          BM_VornModTenMinutesToWav      ms"
  "launch_to_first_frame  LaunchToFirstFrameProcess      ms"
)
filter='^(BM_Calibration'
for f in "${figures[@]}"; do
  read -r _ name _ <<<"$f"
  filter+="|$name"
done
filter+=')(/|$)'

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "bench-history: $bench on core $cpu, $repetitions runs each (the fastest counts)" >&2
if ! "${pin[@]}" "$bench" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
  --benchmark_out="$work/run.json" --benchmark_out_format=json >"$work/run.txt" 2>&1; then
  cat "$work/run.txt" >&2
  cannot "the benchmarks did not run to the end"
fi

# name <tab> fastest real time in ns, from the iterations (not the
# aggregates) of the JSON; benchmarks that skipped are left out.
awk '
  function flush() {
    if (name != "" && kind == "iteration" && !failed && t != "") {
      ns = t * scale[unit]
      if (!(name in best) || ns < best[name]) best[name] = ns
    }
    name = ""; kind = ""; failed = 0; t = ""; unit = ""
  }
  BEGIN { scale["ns"] = 1; scale["us"] = 1e3; scale["ms"] = 1e6; scale["s"] = 1e9 }
  /^    \{/ { flush() }
  /"run_name":/ {
    v = $0; sub(/.*"run_name": "/, "", v); sub(/",?$/, "", v)
    gsub(/\/(iterations|min_time|real_time|repeats|process_time|manual_time)[^\/]*/, "", v)  # the run settings
    name = v
  }
  /"run_type":/ { v = $0; sub(/.*"run_type": "/, "", v); sub(/",?$/, "", v); kind = v }
  /"error_occurred": true/ { failed = 1 }
  /"real_time":/ { v = $0; sub(/.*"real_time": /, "", v); sub(/,$/, "", v); t = v + 0 }
  /"time_unit":/ { v = $0; sub(/.*"time_unit": "/, "", v); sub(/",?$/, "", v); unit = v }
  END { flush(); for (n in best) printf "%s\t%.6g\n", n, best[n] }
' "$work/run.json" >"$work/best.tsv"

calibration=$(awk -F'\t' '$1 == "BM_Calibration" { print $2 }' "$work/best.tsv")
[[ -n $calibration ]] || cannot "the calibration loop gave no time"

# figure <tab> value <tab> unit <tab> ratio to the calibration loop
to_unit() { awk -v ns="$1" -v u="$2" 'BEGIN { s["ns"]=1; s["us"]=1e3; s["ms"]=1e6; s["s"]=1e9; printf "%.6g", ns / s[u] }'; }
: >"$work/figures.tsv"
for f in "${figures[@]}"; do
  read -r figure name unit <<<"$f"
  ns=$(awk -F'\t' -v n="$name" '$1 == n { print $2 }' "$work/best.tsv")
  if [[ -z $ns ]]; then
    printf '%s\t-\t%s\t-\n' "$figure" "$unit" >>"$work/figures.tsv"
  else
    printf '%s\t%s\t%s\t%s\n' "$figure" "$(to_unit "$ns" "$unit")" "$unit" \
      "$(awk -v a="$ns" -v c="$calibration" 'BEGIN { printf "%.6g", a / c }')" >>"$work/figures.tsv"
  fi
done
printf 'calibration\t%s\tus\t1\n' "$(to_unit "$calibration" us)" >>"$work/figures.tsv"

# vorn-mod against xmp: the same ten minutes of the same module, in turns,
# with the settings that come closest to vorn-mod's (no interpolation,
# mono, 22222 Hz, looping); the fastest run of each counts.
module=$build/../real-modules/tecno-winn.mod
if [[ $xmp = auto ]] && command -v xmp >/dev/null && [[ -f $module && -x $build/tools/vorn-mod/vorn-mod ]]; then
  elapsed_ns() {
    local start end
    start=$(date +%s%N)
    "${pin[@]}" "$@" >/dev/null 2>&1 || return 1
    end=$(date +%s%N)
    echo $((end - start))
  }
  vm_best="" xmp_best=""
  for ((i = 0; i < 2 * repetitions + 1; ++i)); do
    t=$(elapsed_ns "$build/tools/vorn-mod/vorn-mod" "$module" --wav "$work/vorn-mod.wav" --seconds 600 --quiet) || break
    [[ -z $vm_best || $t -lt $vm_best ]] && vm_best=$t
    t=$(elapsed_ns xmp --norc -q -i nearest -m -f 22222 -l -t 600 -o "$work/xmp.wav" "$module") || break
    [[ -z $xmp_best || $t -lt $xmp_best ]] && xmp_best=$t
  done
  if [[ -n $vm_best && -n $xmp_best ]]; then
    printf 'xmp_over_vorn_mod\t%s\tx\t-\n' "$(awk -v x="$xmp_best" -v v="$vm_best" 'BEGIN { printf "%.3g", x / v }')" \
      >>"$work/figures.tsv"
    echo "bench-history: paired run of 600 s: vorn-mod $(to_unit "$vm_best" ms) ms, xmp $(to_unit "$xmp_best" ms) ms" >&2
  else
    echo "bench-history: the paired run against xmp failed" >&2
  fi
fi

# The recorded figures to compare with.
if [[ -z $against && -f $file ]]; then
  against=$(awk -F'\t' '!/^#/ && NF >= 6 { l = $1 } END { print l }' "$file")
fi
if [[ -n $against && -f $file ]]; then
  awk -F'\t' -v l="$against" '!/^#/ && $1 == l { print $3 "\t" $4 "\t" $6 }' "$file" >"$work/old.tsv"
else
  : >"$work/old.tsv"
fi

commit=$(git -C "$build" rev-parse --short HEAD 2>/dev/null || echo unknown)  # of the tree that was built
echo
printf '%-22s %12s %-3s %12s   %-12s %12s %12s %9s %9s\n' figure value "" ratio "${against:-(none)}" value ratio change "ratio ch"
awk -F'\t' -v old="$work/old.tsv" '
  BEGIN { while ((getline line < old) > 0) { split(line, f, "\t"); ov[f[1]] = f[2]; orat[f[1]] = f[3] } }
  function change(new, was) { return (new == "-" || was == "" || was == "-" || was == 0) ? "-" : sprintf("%+.1f%%", 100 * (new - was) / was) }
  {
    was = ($1 in ov) ? ov[$1] : "-"; wr = ($1 in orat) ? orat[$1] : "-"
    printf "%-22s %12s %-3s %12s   %-12s %12s %12s %9s %9s\n", $1, $2, $3, $4, "", was, wr, change($2, was), change($4, wr)
  }
' "$work/figures.tsv"
echo "(times: lower is better; xmp_over_vorn_mod: higher is better; ratio: the figure over the calibration loop)"

if [[ -n $record ]]; then
  {
    if [[ -f $file ]]; then
      awk -F'\t' -v l="$record" '/^#/ || $1 != l' "$file"
    else
      printf '# Key speed figures by scripts/bench-history.sh, one row a figure: label, commit, figure,\n'
      printf '# value, unit, ratio to the calibration loop run in the same process (- where none).\n'
    fi
    awk -F'\t' -v l="$record" -v c="$commit" '{ print l "\t" c "\t" $1 "\t" $2 "\t" $3 "\t" $4 }' "$work/figures.tsv"
  } >"$work/history.tsv"
  mv "$work/history.tsv" "$file"
  echo "bench-history: recorded as $record in $file" >&2
fi
