#!/bin/bash
# Whole-process speed of sim51 --headless: the two loops of loops/ against
# s51 (when installed), each pair timed in the same run with the ratio; then
# the matrix example's instructions per second, a 12,000-step trace, and,
# where bench_run and xvfb-run are there, the chaser and matrix examples in
# the window against headless.
#
#   bench/versus_s51.sh [SIM51]      (default: build/app/sim51)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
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

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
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
