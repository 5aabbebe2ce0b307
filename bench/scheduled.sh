#!/bin/bash
# Instructions per second of the runs whose timers, serial port and pins
# the core schedules (docs/ARCHITECTURE.md, "Scheduled peripherals"): the two
# loops of loops/ with and without --standard, and the examples that keep a
# timer running (the serial echo, the interrupt counter, the clock), each
# against the IRAM loop in the default mode, the core loop. Each command runs
# RUNS times in turn with the others (so that a change of the machine's load
# falls on all of them); the median wall time is printed, with the
# instructions per second and the ratio to the core loop's.
#
#   bench/scheduled.sh [SIM51] [RUNS]    (default: build/app/sim51, 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sim=$(realpath "${1:-$here/../build/app/sim51}")
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/loops/*.HEX "$here"/../examples/{ECHO,ECHOC,EXTINT,EXTINTC,CLOCKC}.HEX "$work"
cd "$work"

keys() {  # file, script lines after the start-up
  printf '\nN\n%s\nQUIT\nN\n' "$2" >"$1"
}
# name, instructions, sim51 options, keys file
cases=()
add() { cases+=("$1|$2|$3|$4"); }
for loop in IRAM PORT; do
  keys "$loop.keys" "L $loop.HEX
G0 0E"
  add "$loop" 39424401 "" "$loop.keys"
  add "$loop --standard" 39424401 "--standard" "$loop.keys"
done
n=100000000
for ex in ECHO ECHOC EXTINT EXTINTC CLOCKC; do
  keys "$ex.keys" "L $ex.HEX
G
{RUN}{WAIT $n}{ESC}"
  [ "$ex" = CLOCKC ] || add "$ex" $n "" "$ex.keys"
  add "$ex --standard" $n "--standard" "$ex.keys"
done

# Wall seconds of one run.
seconds() {
  local start end
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  "$sim" $1 --headless --keys "$2" >/dev/null 2>&1 </dev/null
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}
for ((r = 0; r < runs; ++r)); do
  for i in "${!cases[@]}"; do
    IFS='|' read -r _ _ opts k <<<"${cases[$i]}"
    seconds "$opts" "$k" >>"t.$i"
  done
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
core=$(median t.0)
printf '%-18s %12s %9s %8s %s\n' run instructions "median s" "M/s" "of the core loop"
for i in "${!cases[@]}"; do
  IFS='|' read -r name count _ _ <<<"${cases[$i]}"
  t=$(median "t.$i")
  awk -v name="$name" -v c="$count" -v t="$t" -v ct="$core" -v cc=39424401 \
    'BEGIN { printf "%-18s %12d %9.3f %8.1f %.2f\n", name, c, t, c / t / 1e6, (c / t) / (cc / ct) }'
done
