#!/bin/sh
# Runs SDCC's own regression suite for the mcs51 port in uCsim's s51 (as the
# suite runs it) and in sim51 --headless --standard, and compares byte for
# byte what each case sends through the serial port.
#
#   run.sh [options] SDCC-SOURCE-TREE
#
# SDCC-SOURCE-TREE is an unpacked SDCC source (apt-get source sdcc); its
# support/regression folder gives the tests, the test framework and the
# mcs51 port's support code. The installed sdcc builds every case.
#
# Options:
#   --sim51 PATH     the sim51 to run (default: $SIM51, else build/app/sim51
#                    of this source tree, else sim51 on PATH)
#   --work DIR       where builds and runs go (default: sdcc-regression-work
#                    in the current folder); kept, a case a folder
#   --models LIST    memory models, separated by commas or spaces, from small,
#                    medium, large, huge, stack-auto, large-stack-auto
#                    (default: small)
#   --tests PATTERN  only the tests whose name (without .c or .m4) matches
#                    this shell pattern (default: all)
#   -j N, --jobs N   cases run at once (default: 8)
#   --timeout S      seconds at most for each simulator run (default: 80, the
#                    suite's own)
#   --limit N        instructions at most for each sim51 run (default:
#                    500000000)
#   --quiet          print only the summary and the cases that differ
#
# A case ends in its framework's _exitEmu: s51 breaks on the read of
# external RAM 7654 that _exitEmu makes (the suite's own uCsim.cmd), sim51
# on a breakpoint at the instruction s51 stopped at (where s51 did not end,
# the function's RET: symbol XG$_exitEmu$0$0 of the map), or on a jump to
# itself in the case's own code (a case that reads 7654 itself and then
# waits in a "while (1);").
#
# The serial outputs are compared, and where they agree, internal RAM (all
# 256 bytes) and the 8052's special function registers at the end, as s51
# dumps them and as sim51's DI shows them (both start from cleared memory),
# and the number of instructions: sim51 run again with --limit set to the
# count s51 reports must stop where s51 ended.
#
# Prints a line for every case that differs, did not build or timed out,
# then a table a model: cases, same, different (the serial output, or one
# simulator reached the end and the other did not), failed to build, timed
# out, state differs (same output, but internal RAM or the registers differ
# at the end), instructions differ (same output and state, but not after as
# many instructions), and of the same ones how many report failed tests in
# both simulators.
# Every result is also in WORK/MODEL/results.txt. Exit status: 1 when a
# case is different, its state differs or its instructions differ, else 0;
# 2 for a wrong command line or a missing tool.

set -u

here=$(cd "$(dirname "$0")" && pwd)
self=$here/$(basename "$0")

# ---------------------------------------------------------------------------
# One case: run.sh --case MODEL_DIR CASE.c (called through xargs). Writes
# CASE_DIR/result: "<status> <model> <case> <detail>".

flags_of() {
  case $1 in
    small) echo "--model-small" ;;
    medium) echo "--model-medium" ;;
    large) echo "--model-large" ;;
    huge) echo "--model-huge" ;;
    stack-auto) echo "--model-small --stack-auto" ;;
    large-stack-auto) echo "--model-large --stack-auto" ;;
    *) return 1 ;;
  esac
}

# Common SDCC flags of the suite for a model (FWK: the framework's include
# folder, TESTS: the tests folder); the top of the source tree is on the
# include path too, as in the suite.
sdcc_flags() {
  echo "-mmcs51 $(flags_of "$1") --fverbose-asm -DNO_VARARGS --debug --less-pedantic -I$2 -I$3 -I$2/../../../.."
}

# The special function registers compared at the end: those of an 8052 that
# a program may leave different, without SBUF (what was received, in s51)
# and the ports (which outside parts drive).
sfrs=" 81 82 83 87 88 89 8A 8B 8C 8D 98 A8 B8 C8 C9 CA CB CC CD D0 E0 F0 "

# The state at the end from s51's two dumps ("I AA VV" a byte of internal RAM,
# "S AA VV" a register). A row of the iram dump holds bytes from column 27 on;
# a named register's row has its value as its fourth field.
s51_state() {
  awk -v sfrs="$sfrs" '
    function hex(t,  i, v) { t = toupper(t); v = 0
      for (i = 1; i <= length(t); i++) v = v * 16 + index("0123456789ABCDEF", substr(t, i, 1)) - 1
      return v }
    function put(a, v) { if (kind == "I") printf "I %02X %s\n", a, toupper(v)
      else if (index(sfrs, sprintf(" %02X ", a))) printf "S %02X %s\n", a, toupper(v) }
    /^Simulation: stopped/ { on = 1; kind = "I"; last = -1; next }
    !on || !/^0x[0-9a-f]+ / { next }
    { a = hex(substr($1, 3)); if (a < last) kind = "S"; last = a
      if ($2 ~ /:$/) { put(a, substr($4, 3)); next }
      n = split(substr($0, 27, 48), b, " ")
      for (i = 1; i <= n; i++) if (b[i] ~ /^[0-9a-f][0-9a-f]$/) put(a + i - 1, b[i]) }' | sort -u
}

# The same from sim51's DI: rows 0000-0070 internal RAM, 0080-00F0 the
# registers, 0180-01F0 internal RAM 80-FF.
sim51_state() {
  awk -v sfrs="$sfrs" '
    function hex(t,  i, v) { t = toupper(t); v = 0
      for (i = 1; i <= length(t); i++) v = v * 16 + index("0123456789ABCDEF", substr(t, i, 1)) - 1
      return v }
    /^>DI$/ { on = 1; next }
    on && /^>/ { exit }
    on && /^0[01][0-9A-F]0:/ { row = hex(substr($1, 1, 4))
      for (i = 2; i <= 17 && i <= NF; i++) { a = row + i - 2
        if (a < 128) printf "I %02X %s\n", a, $i
        else if (a < 256) { if (index(sfrs, sprintf(" %02X ", a))) printf "S %02X %s\n", a, $i }
        else if (a >= 384) printf "I %02X %s\n", a - 256, $i } }' | sort -u
}

run_case() {
  mdir=$1
  src=$2
  model=$(cat "$mdir/model")
  reg=$(cat "$mdir/regression")
  sim51=$(cat "$mdir/sim51")
  tmo=$(cat "$mdir/timeout")
  limit=$(cat "$mdir/limit")
  case_name=$(basename "$(dirname "$src")")/$(basename "$src" .c)
  dir=$mdir/cases/$case_name
  rm -rf "$dir"
  mkdir -p "$dir"
  cd "$dir" || exit 1
  result() { echo "$1 $model $case_name $2" >result; }

  # shellcheck disable=SC2046
  if ! sdcc $(sdcc_flags "$model" "$reg/fwk/include" "$reg/tests") -c "$src" -o case.rel >build.log 2>&1 ||
    ! sdcc $(sdcc_flags "$model" "$reg/fwk/include" "$reg/tests") --debug mcs51.lib libsdcc.lib liblong.lib \
      libint.lib libfloat.lib liblonglong.lib "$mdir/fwk/testfwk.rel" "$mdir/fwk/support.rel" \
      "$mdir/fwk/fwk.lib" case.rel -o case.ihx >>build.log 2>&1 ||
    ! packihx case.ihx >P.HEX 2>>build.log; then
    result nobuild "$(grep -i -m 1 'error' build.log | cut -c 1-120)"
    return
  fi
  end=$(awk '$1 == "C:" && $3 == "XG$_exitEmu$0$0" { print toupper($2) }' case.map | head -n 1)
  end=$(echo "$end" | sed 's/^0*\(.\{4\}\)$/\1/')
  if [ -z "$end" ]; then
    result nobuild "no XG\$_exitEmu\$0\$0 in case.map"
    return
  fi

  # s51 as the suite runs it, with its memory cleared first (as a simulator
  # that starts from zeros; the suite leaves it as s51 makes it) and, at the
  # end, internal RAM and the special function registers dumped.
  {
    printf 'fill iram 0 0xff 0\nfill xram 0 0xffff 0\n'
    grep -v '^quit' "$reg/ports/mcs51-common/uCsim.cmd"
    printf 'dump iram 0 0xff 16\ndump sfr 0x80 0xff 16\nquit\n'
  } >s51.cmd
  timeout "$tmo" s51 -t32 -S in=/dev/null,out=s51.ser case.ihx <s51.cmd >s51.out 2>&1
  s51_status=$?
  [ -f s51.ser ] || : >s51.ser
  s51_end=""
  grep -q "Event \`read' at xram\[0x7654\]" s51.out &&
    s51_end=$(sed -n 's/^Stop at 0x0*\([0-9a-fA-F]\{1,4\}\): .*Event break.*/\1/p' s51.out | head -n 1)

  # sim51 stops where s51 stopped, else at the RET of _exitEmu. A case that
  # ends on its own read of 7654 loops on itself after it (a "while (1);"):
  # the first two such jumps of the case's listing are ends too.
  loops=$(awk '$2 == "80" && $3 == "FE" && tolower($0) ~ /[ \t]sjmp[ \t]/ { print toupper($1) }' case.rst |
    head -n 2)
  {
    printf '\nN\nL P.HEX\nH1 0%s\n' "${s51_end:-$end}"
    n=2
    for a in $loops; do
      printf 'H%d 0%s\n' $n "$a"
      n=$((n + 1))
    done
    printf 'G0\nDI\nQUIT\nN\n'
  } >sim51.keys
  timeout "$tmo" "$sim51" --standard --headless --keys sim51.keys --serial-log sim51.ser --limit "$limit" \
    </dev/null >sim51.out 2>sim51.err
  sim_status=$?
  [ -f sim51.ser ] || : >sim51.ser
  sim_end=0
  awk '/^>G0$/ { go = 1; next } /^>/ { go = 0 } go && /^Break Point [123]$/ { found = 1 } END { exit !found }' \
    sim51.out && sim_end=1

  fails=$(sed -n 's/^--- Summary: \([0-9]*\)\/.*/\1/p' s51.ser | head -n 1)
  if [ -z "$s51_end" ] && [ $sim_end -eq 0 ]; then
    result timeout "neither reached the end (s51 status $s51_status, sim51 status $sim_status)"
  elif [ $sim_end -eq 0 ]; then
    result differ "sim51 did not reach the end (status $sim_status: $(head -n 1 sim51.err))"
  elif [ -z "$s51_end" ]; then
    result differ "s51 did not reach the end (status $s51_status)"
  elif cmp -s s51.ser sim51.ser; then
    s51_state <s51.out >s51.state
    sim51_state <sim51.out >sim51.state
    # The instructions s51 ran to its end: sim51, stopped after as many,
    # must be where s51 stopped.
    inst=$(sed -n 's/^Inst= *\([0-9]*\) .*/\1/p' s51.out | head -n 1)
    count_pc=""
    if [ -n "$inst" ] && [ "$inst" -gt 0 ]; then
      printf '\nN\nL P.HEX\nG0\nQUIT\nN\n' >count.keys
      timeout "$tmo" "$sim51" --standard --headless --keys count.keys --limit "$inst" </dev/null >count.out 2>count.err
      count_pc=$(sed -n 's/.*limit of [0-9]* instructions (PC \([0-9A-F]*\)).*/\1/p' count.err | head -n 1)
    fi
    if [ "$(grep -c '^I ' s51.state)" -ne 256 ] || [ "$(grep -c '^I ' sim51.state)" -ne 256 ]; then
      result state "internal RAM not read whole at the end (s51.state, sim51.state)"
    elif ! cmp -s s51.state sim51.state; then
      result state "internal RAM or SFRs differ at the end:$(diff s51.state sim51.state | awk '
        /^</ { s = s " " $2 " " $3 " s51 " $4 } /^>/ { s = s "/sim51 " $4 ";" } END { print substr(s, 1, 100) }')"
    elif [ "$(echo "$count_pc" | tr A-F a-f | sed 's/^0*//')" != "$(echo "$s51_end" | tr A-F a-f | sed 's/^0*//')" ]; then
      result count "after s51's $inst instructions sim51 is at ${count_pc:-no stop}, s51 ended at $s51_end"
    elif [ -n "$fails" ] && [ "$fails" != 0 ]; then
      result same "$fails failed in both"
    else
      result same ""
    fi
  else
    at=$(cmp s51.ser sim51.ser 2>/dev/null | awk '/differ/ { sub(",", "", $5); print $5 }')
    [ -n "$at" ] || at="end of the shorter"
    result differ "first difference at byte $at (s51 $(wc -c <s51.ser) bytes, sim51 $(wc -c <sim51.ser))"
  fi
}

# One test's cases: run.sh --generate GEN REGRESSION TEST (through xargs).
generate() {
  gen=$1
  reg=$2
  t=$3
  name=$(basename "$t")
  name=${name%.*}
  src=$t
  if [ "${t%.m4}" != "$t" ]; then
    src=$gen/$name.c
    if ! command -v m4 >/dev/null 2>&1 || ! m4 -I "$reg/m4include" rtmacros.m4 "$t" >"$src" 2>/dev/null; then
      echo "$name" >"$gen/$name.nogen"
      return
    fi
  fi
  # The generator writes the case names it is given into the cases, so it
  # runs from $gen with a relative folder: the output starts "--- Running:
  # NAME/CASE".
  (cd "$gen" && python3 "$reg/generate-cases.py" "$src" "$name/" >/dev/null 2>&1) || echo "$name" >"$gen/$name.nogen"
}

if [ "${1:-}" = --generate ]; then
  generate "$2" "$3" "$4"
  exit 0
fi
if [ "${1:-}" = --case ]; then
  run_case "$2" "$3"
  exit 0
fi

# ---------------------------------------------------------------------------
# The whole run.

usage() {
  sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

is_count() {
  case $1 in '' | *[!0-9]*) return 1 ;; esac
  [ "$1" -gt 0 ] 2>/dev/null
}

sim51=${SIM51:-}
work=sdcc-regression-work
models=small
pattern='*'
jobs=8
tmo=80
limit=500000000
quiet=0
tree=""

while [ $# -gt 0 ]; do
  case $1 in
    --sim51) [ $# -ge 2 ] || usage; sim51=$2; shift 2 ;;
    --work) [ $# -ge 2 ] || usage; work=$2; shift 2 ;;
    --models) [ $# -ge 2 ] || usage; models=$(echo "$2" | tr ',' ' '); shift 2 ;;
    --tests) [ $# -ge 2 ] || usage; pattern=$2; shift 2 ;;
    -j | --jobs) [ $# -ge 2 ] && is_count "$2" || usage; jobs=$2; shift 2 ;;
    -j*) is_count "${1#-j}" || usage; jobs=${1#-j}; shift ;;
    --timeout) [ $# -ge 2 ] && is_count "$2" || usage; tmo=$2; shift 2 ;;
    --limit) [ $# -ge 2 ] && is_count "$2" || usage; limit=$2; shift 2 ;;
    --quiet) quiet=1; shift ;;
    -h | --help) usage ;;
    -*) echo "run.sh: unknown option $1" >&2; usage ;;
    *) [ -z "$tree" ] || usage; tree=$1; shift ;;
  esac
done
[ -n "$tree" ] || usage
reg=$(cd "$tree/support/regression" 2>/dev/null && pwd) || {
  echo "run.sh: $tree has no support/regression folder (an SDCC source tree: apt-get source sdcc)" >&2
  exit 2
}
for f in generate-cases.py fwk/include/testfwk.h fwk/lib/testfwk.c ports/mcs51-common/support.c \
  ports/mcs51-common/uCsim.cmd; do
  [ -f "$reg/$f" ] || { echo "run.sh: $reg/$f is missing" >&2; exit 2; }
done
for m in $models; do
  flags_of "$m" >/dev/null || { echo "run.sh: unknown model $m" >&2; usage; }
done

if [ -z "$sim51" ]; then
  if [ -x "$here/../../build/app/sim51" ]; then
    sim51=$here/../../build/app/sim51
  else
    sim51=$(command -v sim51 || true)
  fi
fi
[ -n "$sim51" ] && [ -x "$sim51" ] || { echo "run.sh: cannot run sim51 (give --sim51 PATH)" >&2; exit 2; }
sim51=$(cd "$(dirname "$sim51")" && pwd)/$(basename "$sim51")
for tool in sdcc packihx s51 python3 timeout cmp xargs; do
  command -v $tool >/dev/null 2>&1 || { echo "run.sh: $tool is not installed" >&2; exit 2; }
done

mkdir -p "$work" || exit 2
work=$(cd "$work" && pwd)

# The cases: each test's iterations, made by the suite's generator (the
# one .m4 test through m4 first, where m4 is installed).
gen=$work/gen
rm -rf "$gen"
mkdir -p "$gen"
for t in "$reg"/tests/*.c "$reg"/tests/*.m4; do
  [ -f "$t" ] || continue
  name=$(basename "$t")
  # shellcheck disable=SC2254
  case ${name%.*} in $pattern) printf '%s\0' "$t" ;; esac
done | xargs -0 -P "$jobs" -n 1 sh "$self" --generate "$gen" "$reg"
nogen=$(cat "$gen"/*.nogen 2>/dev/null | tr '\n' ' ')
ls "$gen"/*/*.c >"$work/cases.txt" 2>/dev/null
ncases=$(wc -l <"$work/cases.txt" | tr -d ' ')
[ "$ncases" -gt 0 ] || { echo "run.sh: no cases match $pattern" >&2; exit 2; }

differ_total=0
summary=""
for m in $models; do
  mdir=$work/$m
  rm -rf "$mdir"
  mkdir -p "$mdir/fwk" "$mdir/cases"
  echo "$m" >"$mdir/model"
  echo "$reg" >"$mdir/regression"
  echo "$sim51" >"$mdir/sim51"
  echo "$tmo" >"$mdir/timeout"
  echo "$limit" >"$mdir/limit"
  # The framework and the port's support code, once a model.
  for f in fwk/lib/testfwk.c ports/mcs51-common/support.c fwk/lib/statics.c fwk/lib/extern1.c \
    fwk/lib/extern2.c ports/mcs51-common/T2_isr.c; do
    # shellcheck disable=SC2046
    (cd "$mdir/fwk" && sdcc $(sdcc_flags "$m" "$reg/fwk/include" "$reg/tests") -c "$reg/$f" \
      -o "$(basename "$f" .c).rel" >>build.log 2>&1) || {
      echo "run.sh: $m: $f did not build, see $mdir/fwk/build.log" >&2
      exit 2
    }
  done
  cat "$reg/fwk/lib/fwk.lib" "$reg/ports/mcs51-common/fwk.lib" >"$mdir/fwk/fwk.lib"

  tr '\n' '\0' <"$work/cases.txt" | xargs -0 -P "$jobs" -n 1 sh "$self" --case "$mdir"
  for c in "$mdir"/cases/*/*/result; do cat "$c"; done | sort -k 3 >"$mdir/results.txt"

  n=$(wc -l <"$mdir/results.txt" | tr -d ' ')
  same=$(awk '$1 == "same"' "$mdir/results.txt" | wc -l | tr -d ' ')
  failing=$(awk '$1 == "same" && NF > 3' "$mdir/results.txt" | wc -l | tr -d ' ')
  differ=$(awk '$1 == "differ"' "$mdir/results.txt" | wc -l | tr -d ' ')
  nobuild=$(awk '$1 == "nobuild"' "$mdir/results.txt" | wc -l | tr -d ' ')
  timedout=$(awk '$1 == "timeout"' "$mdir/results.txt" | wc -l | tr -d ' ')
  state=$(awk '$1 == "state"' "$mdir/results.txt" | wc -l | tr -d ' ')
  count=$(awk '$1 == "count"' "$mdir/results.txt" | wc -l | tr -d ' ')
  differ_total=$((differ_total + differ + state + count))
  if [ $quiet -eq 1 ]; then
    awk '$1 == "differ" || $1 == "state" || $1 == "count"' "$mdir/results.txt"
  else
    awk '$1 != "same"' "$mdir/results.txt"
  fi
  summary="$summary$(printf '%-18s %6d %6d %10d %16d %10d %14d %20d    %d' "$m" "$n" "$same" "$differ" \
    "$nobuild" "$timedout" "$state" "$count" "$failing")
"
done

[ -z "$nogen" ] || echo "tests that made no cases:$nogen"
echo
printf '%-18s %6s %6s %10s %16s %10s %14s %20s    %s\n' model cases same different "failed to build" "timed out" \
  "state differs" "instructions differ" "same, with failed tests"
printf '%s' "$summary"
echo "runs kept in $work (each case's folder: s51.ser, sim51.ser, s51.out, sim51.out)"
[ $differ_total -eq 0 ]
