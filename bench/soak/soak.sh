#!/bin/sh
# Long run of the real program, headless: a tight loop with both timers
# running, which every 256 rounds shows its count on P1 (LEDs and digits)
# and sends it on the serial line, runs with G while the keyboard is polled
# before every instruction, until the script gives Esc after the given
# number of polls. Prints the resident memory sampled every two seconds and
# the time of every 100 million instructions (from screenshots the script
# takes on the way).
#
# usage: bench/soak/soak.sh SIM51_BINARY [INSTRUCTIONS (default 1000000000)]
# The working directory (script, output, screenshots) is removed at the end
# unless SOAK_KEEP=1.
set -e
bin=$(readlink -f "$1")
total=${2:-1000000000}
step=100000000
[ "$total" -lt "$step" ] && step=$total
dir=$(mktemp -d /tmp/sim51-soak-XXXXXX)
cd "$dir"

{
  printf '\nN\nA 0\n'
  printf 'MOV SP,#60\nMOV TMOD,#11\nSETB TR0\nSETB TR1\n'
  # 000A: count in A 256 times, then show it on P1 (LEDs, digits) and send
  # it on the serial line.
  printf 'INC A\nDJNZ R7,0A\nMOV P1,A\nMOV SBUF,A\nSJMP 0A\n\n'
  printf 'G\n{RUN}'
  n=0
  while [ $((n + step)) -le "$total" ]; do
    n=$((n + step))
    printf '{WAIT %d}{SHOT at%012d.png}' "$step" "$n"
  done
  printf '{ESC}\nDR\nREPORT CLOCK\nQUIT\nN\n'
} > soak.keys

start=$(date +%s.%N)
"$bin" --headless --keys soak.keys > soak.out 2> soak.err &
pid=$!
echo "pid $pid, $total instructions, working in $dir"
echo "seconds  VmRSS(kB)  VmHWM(kB)"
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/VmRSS/ {print $2}' /proc/$pid/status 2>/dev/null || true)
  hwm=$(awk '/VmHWM/ {print $2}' /proc/$pid/status 2>/dev/null || true)
  [ -n "$rss" ] && printf '%7.1f  %9s  %9s\n' "$(echo "$(date +%s.%N) - $start" | bc)" "$rss" "$hwm"
  sleep 2
done
wait "$pid" || echo "exit code $?"
end=$(date +%s.%N)
echo "total: $(echo "$end - $start" | bc) s"
echo "instructions  seconds-for-the-last-$step"
prev=$start
for f in at*.png; do
  t=$(stat -c %.Y "$f")
  printf '%12d  %6.2f\n' "$(echo "$f" | tr -dc 0-9 | sed 's/^0*//')" "$(echo "$t - $prev" | bc)"
  prev=$t
done
tail -n 8 soak.out
cd /
if [ "${SOAK_KEEP:-0}" = 1 ]; then echo "kept $dir"; else rm -rf "$dir"; fi
