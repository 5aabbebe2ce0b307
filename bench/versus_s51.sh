#!/bin/bash
# Whole-process speed of sim51 --headless: the two loops of loops/ against
# s51 (when installed), each pair timed in the same run with the ratio; then
# the C benchmarks (Dhrystone and CoreMark, bench/c) in sim51 --standard
# against s51 -t 8052, pair by pair; then the matrix example's instructions
# per second, a 12,000-step trace, and, where bench_run and xvfb-run are
# there, the chaser and matrix examples in the window against headless.
#
#   bench/versus_s51.sh [--pairs N] [--c-only] [--bench-src DIR] [SIM51]
#
# SIM51 defaults to build/app/sim51. The C benchmarks need sdcc, packihx,
# patch and s51, and their sources (DIR, default ../shared/bench-src beside
# the project; see bench/c/build.sh); they are skipped, saying why, without
# them. Each runs N times (default 5) in each simulator, sim51 and s51 in
# turn; the script checks that both sent the same bytes through the serial
# port and prints the medians and ranges of the times and of the ratio pair
# by pair, and
# the instructions and machine cycles of sim51's run (--stats). --c-only
# runs only them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pairs=5
c_only=0
bench_src=$here/../../shared/bench-src
while [ $# -gt 0 ]; do
  case $1 in
    --pairs)
      case ${2:-} in '' | *[!0-9]* | 0) echo "versus_s51.sh: --pairs needs a count from 1 up" >&2; exit 2 ;; esac
      pairs=$2
      shift 2
      ;;
    --c-only) c_only=1; shift ;;
    --bench-src)
      [ -n "${2:-}" ] || { echo "versus_s51.sh: --bench-src needs a folder" >&2; exit 2; }
      bench_src=$2
      shift 2
      ;;
    *) break ;;
  esac
done
sim=$(realpath "${1:-$here/../build/app/sim51}")
bench_run=$(dirname "$sim")/../bench/bench_run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/loops/*.HEX "$here"/../examples/MATRIX.HEX "$here"/../examples/CHASER.HEX "$work"
cd "$work"

# Wall seconds of a command (its output discarded).
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 </dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

sim51_keys() {  # keys file, script lines after the start-up
  printf '\nN\n%s\nQUIT\nN\n' "$2" >"$1"
}

# The median and the range of the numbers on standard input.
median_range() {
  sort -n | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f-%.3f", m, v[1], v[NR] }'
}

# The C benchmarks, pair by pair.
c_benchmarks() {
  local tool name dir end t_sim t_s51 ratio stats
  for tool in sdcc packihx patch s51; do
    command -v $tool >/dev/null || { echo "(C benchmarks: $tool is not installed)"; return; }
  done
  [ -d "$bench_src" ] || { echo "(C benchmarks: no sources in $bench_src)"; return; }
  "$here"/c/build.sh --out "$work/c" "$bench_src" >/dev/null
  echo "C benchmark  sim51 --standard s (range)  s51 -t 8052 s (range)  s51/sim51 (range)  ($pairs pairs)"
  for name in dhrystone coremark; do
    dir=$work/c/$name
    end=$(cat "$dir/END")
    printf '\nN\nL P.HEX\nH1 0%s\nG0\nQUIT\nN\n' "$end" >"$dir/run.keys"
    : >"$dir/sim.times"
    : >"$dir/s51.times"
    for _ in $(seq "$pairs"); do
      (cd "$dir" && seconds "$sim" --standard --headless --keys run.keys --serial-log sim.ser) >>"$dir/sim.times"
      echo >>"$dir/sim.times"
      (cd "$dir" && seconds sh -c "printf 'break 0x$end\nrun\nquit\n' | s51 -t 8052 -q -S out=s51.ser P.ihx") \
        >>"$dir/s51.times"
      echo >>"$dir/s51.times"
      cmp -s "$dir/sim.ser" "$dir/s51.ser" || {
        echo "$name: sim51 and s51 sent different output (see $dir/sim.ser and $dir/s51.ser)"
        return 1
      }
    done
    t_sim=$(median_range <"$dir/sim.times")
    t_s51=$(median_range <"$dir/s51.times")
    # The ratio pair by pair: its median and range.
    ratio=$(paste "$dir/sim.times" "$dir/s51.times" | awk '{ print $2 / $1 }' | median_range)
    printf '%-11s  %-27s  %-22s  %s\n' "$name" "$t_sim" "$t_s51" "$ratio"
    stats=$(cd "$dir" && "$sim" --standard --stats --headless --keys run.keys 2>&1 >/dev/null | grep ' ran ')
    echo "             ${stats#sim51: G }; the same output in both ($(wc -c <"$dir/sim.ser") bytes)"
  done
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
if [ $c_only = 1 ]; then
  c_benchmarks
  exit
fi
echo "loop      instructions  sim51 s   s51 s   sim51/s51"
for loop in PORT IRAM; do
  sim51_keys "$loop.keys" "L $loop.HEX
G0 0E"
  t_sim=$(seconds "$sim" --headless --keys "$loop.keys")
  if command -v s51 >/dev/null; then
    cp "$loop.HEX" "$loop.ihx"  # s51 goes by the name
    t_s51=$(seconds sh -c "printf 'break 0x000f\nrun\nquit\n' | s51 -t 8051 $loop.ihx")
    ratio=$(awk -v a="$t_s51" -v b="$t_sim" 'BEGIN { printf "%.1f", a / b }')
  else
    t_s51="-"
    ratio="(no s51)"
  fi
  printf '%-9s %12s  %7s  %6s   %s\n' "$loop" "39,424,401" "$t_sim" "$t_s51" "$ratio"
done

c_benchmarks

sim51_keys matrix.keys "L MATRIX.HEX
G
{RUN}{WAIT 100000000}{ESC}"
t=$(seconds "$sim" --headless --keys matrix.keys)
echo "matrix example, 100 M instructions headless: $t s, $(awk -v t="$t" 'BEGIN { printf "%.1f", 100 / t }') M/s"

sim51_keys trace.keys "L PORT.HEX
T0 2EE0"
echo "T of 12,000 steps headless: $(seconds "$sim" --headless --keys trace.keys) s"

if [ -x "$bench_run" ] && command -v xvfb-run >/dev/null; then
  for ex in CHASER MATRIX; do
    "$bench_run" $ex.HEX 100000000 headless 2>/dev/null | tail -1
    xvfb-run -a -s '-screen 0 1600x1200x24' "$bench_run" $ex.HEX 100000000 window 2>/dev/null | tail -1
  done
else
  echo "(window runs: build with -DSIM51_BENCH=ON and install xvfb for bench_run)"
fi
