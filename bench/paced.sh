#!/bin/bash
# Paced runs in a window under Xvfb.
#
#   bench/paced.sh [BUILD]     (default: build; configure it with -DSIM51_BENCH=ON)
#
# 1. bench_run paces G in the window for a given number of instructions and
#    reports the simulated time against the wall time, the processor time
#    and the frames presented: the chaser at 1x and at 10x, the matrix at 1x,
#    about ten seconds each.
# 2. The program itself, started as a user starts it (real time is the
#    window's default) and driven by typed keys (xdotool): the chaser loaded
#    from TAVEK.INI and run with G; eight screenshots of the window a quarter
#    of a second apart, and the LED lit on LED bar 1 in each; the processor
#    time the process used over ten seconds of the run.
#
# Needs xvfb-run, Xvfb, xdotool and ImageMagick's import and convert.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
screen='-screen 0 1600x1200x24'

# The typed session, run again by this script under xvfb-run, in the
# folder the examples were copied to.
if [ "${1:-}" = --typed ]; then
  sim=$2
  "$sim" >/dev/null 2>&1 &
  sim_pid=$!
  trap 'kill $sim_pid 2>/dev/null || true' EXIT
  win=$(xdotool search --sync --onlyvisible --pid "$sim_pid" | head -n 1)
  echo "window title at the prompt: $(xdotool getwindowname "$win")"
  xdotool key --window "$win" space
  sleep 0.3
  xdotool type --window "$win" Y
  xdotool key --window "$win" Return
  sleep 0.3
  xdotool type --window "$win" G
  xdotool key --window "$win" Return
  ticks() { awk '{ print $14 + $15 }' "/proc/$sim_pid/stat"; }
  t0=$(ticks)
  start=$(date +%s.%N)
  sleep 1.1
  next=$(date +%s.%N)
  for k in 0 1 2 3 4 5 6 7; do
    import -window "$win" "shot$k.png"
    next=$(awk -v t="$next" 'BEGIN { printf "%.3f", t + 0.25 }')
    sleep "$(awk -v t="$next" -v now="$(date +%s.%N)" 'BEGIN { d = t - now; printf "%.3f", (d > 0 ? d : 0) }')"
  done
  echo "window title during the run: $(xdotool getwindowname "$win")"
  now=$(date +%s.%N)
  sleep "$(awk -v s="$start" -v now="$now" 'BEGIN { d = s + 10 - now; printf "%.3f", (d > 0 ? d : 0) }')"
  t1=$(ticks)
  echo "processor time over the run's first 10 s: $(awk -v t=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.2f s, %.1f %% of one core", t / hz, t / hz * 10 }')"
  # The LED lit on LED bar 1 (0 the leftmost) in each shot: LED i's centre
  # is at (15 + 20 i, 285) in the 640x480 picture, drawn at a whole scale in
  # the middle of the window; lit is EGA colour 4 (170, 0, 0).
  shots=""
  for k in 0 1 2 3 4 5 6 7; do
    read -r w h < <(identify -format '%w %h\n' "shot$k.png")
    s=$(( w / 640 < h / 480 ? w / 640 : h / 480 ))
    x0=$(( (w - 640 * s) / 2 ))
    y0=$(( (h - 480 * s) / 2 ))
    led="?"
    for i in 0 1 2 3 4 5 6 7; do
      c=$(convert "shot$k.png" -format "%[pixel:p{$(( x0 + (15 + 20 * i) * s )),$(( y0 + 285 * s ))}]" info:)
      case $c in "srgb(170,0,0)") led=$i ;; esac
    done
    shots="$shots $led"
  done
  echo "LED lit on LED bar 1 in eight shots 0.25 s apart:$shots"
  exit 0
fi

build=$(realpath "${1:-$here/../build}")
sim=$build/app/sim51
bench_run=$build/bench/bench_run
[ -x "$bench_run" ] || { echo "no $bench_run: configure $build with -DSIM51_BENCH=ON" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here"/../examples/*.HEX "$here"/../examples/TAVEK.INI "$work"
cd "$work"

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
# The chaser runs about 500,000 instructions a second at 1x (DJNZ loops of
# two machine cycles), the matrix about 690,000.
xvfb-run -a -s "$screen" "$bench_run" CHASER.HEX 5000000 window 1 2>/dev/null
xvfb-run -a -s "$screen" "$bench_run" CHASER.HEX 50000000 window 10 2>/dev/null
xvfb-run -a -s "$screen" "$bench_run" MATRIX.HEX 7000000 window 1 2>/dev/null
xvfb-run -a -s "$screen" "$here/paced.sh" --typed "$sim"
