#!/bin/sh
# Compiles C programs with SDCC and runs each in sim51 --standard and in the
# s51 simulator of uCsim (as an 8052), comparing byte for byte what they send
# through the serial port.
#
#   compare.sh [options] FILE.c|DIR...
#
# A DIR stands for the *.c files in it. Each program is built on its own
# (sdcc -mmcs51 FLAGS FILE.c, with the file's folder on the include path).
# FLAGS are those of --sdcc-flags, followed by those of a line of the form
#   // sdcc: --model-large --stack-auto
# among the first ten lines of the file.
#
# A program ends where it jumps to itself (a "while (1);" or "for (;;);"),
# where main returns (both found in SDCC's listing), or at the function or
# label named with --stop; sim51 can stop at three such places, and both
# simulators are given the same three. sim51 logs a byte as it is written
# to SBUF, s51 once it has gone: s51 is given the time of a slow byte after
# the end. A program that never gets there is stopped after --limit
# instructions in both; what the two sent is then compared as far as the
# shorter goes.
#
# s51 gives an interrupt's hardware call one machine cycle, the data sheet
# (and sim51 --standard) two: a program whose output depends on the cycle an
# interrupt is taken in (a timer read in a routine, ticks counted between
# two interrupts) can differ by that alone. The project's tests compare with
# a build of sim51 that counts one there (sim51_s51timing, beside the tests).
#
# Options:
#   --sim51 PATH       the sim51 to run (default: $SIM51, else sim51 on PATH,
#                      else build/app/sim51 of this source tree)
#   --work DIR         keep every build and run under DIR (default: a fresh
#                      temporary folder, removed when all programs agree)
#   --sdcc-flags TEXT  flags for every program (default: none, small model)
#   --stop SYMBOL      also end at this function or label (e.g. _exit)
#   --limit N          instructions at most in each run (default 50000000)
#   --input FILE       bytes for the programs' serial input (a NAME.in beside
#                      NAME.c is taken for that program instead). sim51 gives
#                      the next byte when RI is clear; s51 (0.6.4) takes the
#                      file at its own pace and has been seen to stop giving
#                      bytes before the end, so look at both outputs of a
#                      program that differs
#   --jobs N           compare N programs at a time (default 1)
#   --quiet            print only the programs that do not agree
#
# Prints one line a program: "same", "DIFFER" (with the first bytes that
# differ and the two outputs' files), "S51STOP" (s51 stopped on a check of
# its own) or "NOBUILD", then a summary. Exit status: 0 when every program
# agrees, 1 when one does not (or does not build), 2 for a wrong command
# line or a missing tool.

set -u

here=$(cd "$(dirname "$0")" && pwd)
sim51=${SIM51:-}
work=""
flags=""
stop=""
limit=50000000
input=""
jobs=1
quiet=0
files=""

usage() {
  sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

is_count() {
  case $1 in '' | *[!0-9]*) return 1 ;; esac
  [ "$1" -gt 0 ] 2>/dev/null
}

while [ $# -gt 0 ]; do
  case $1 in
    --sim51) [ $# -ge 2 ] || usage; sim51=$2; shift 2 ;;
    --work) [ $# -ge 2 ] || usage; work=$2; shift 2 ;;
    --sdcc-flags) [ $# -ge 2 ] || usage; flags=$2; shift 2 ;;
    --stop) [ $# -ge 2 ] || usage; stop=$2; shift 2 ;;
    --limit) [ $# -ge 2 ] && is_count "$2" || usage; limit=$2; shift 2 ;;
    --input) [ $# -ge 2 ] && [ -f "$2" ] || usage; input=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --jobs) [ $# -ge 2 ] && is_count "$2" || usage; jobs=$2; shift 2 ;;
    --quiet) quiet=1; shift ;;
    -h | --help) usage ;;
    -*) echo "compare.sh: unknown option $1" >&2; usage ;;
    *)
      if [ -d "$1" ]; then
        for f in "$1"/*.c; do [ -f "$f" ] && files="$files
$f"; done
      elif [ -f "$1" ]; then
        files="$files
$1"
      else
        echo "compare.sh: no such file or folder: $1" >&2
        exit 2
      fi
      shift
      ;;
  esac
done
[ -n "$files" ] || usage

if [ -z "$sim51" ]; then
  if command -v sim51 >/dev/null 2>&1; then
    sim51=$(command -v sim51)
  else
    sim51=$here/../../build/app/sim51
  fi
fi
[ -x "$sim51" ] || { echo "compare.sh: cannot run sim51 at $sim51 (give --sim51 PATH)" >&2; exit 2; }
case $sim51 in /*) ;; *) sim51=$(pwd)/$sim51 ;; esac
for tool in sdcc packihx s51 timeout cmp; do
  command -v $tool >/dev/null 2>&1 || { echo "compare.sh: $tool is not installed" >&2; exit 2; }
done

keep=1
if [ -z "$work" ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/sim51-compare.XXXXXX") || exit 2
  keep=0
fi
mkdir -p "$work" || exit 2
work=$(cd "$work" && pwd)

same=0
differ=0
nobuild=0
s51stop=0

# The addresses (hex, upper case) of the jumps to themselves and of main's
# returns in SDCC's listings of the program's own modules.
halts() {
  cat ./*.rst 2>/dev/null | awk '
    NF == 3 && $3 ~ /^[A-Za-z_][A-Za-z0-9_]*:$/ { func = $3 }
    $2 == "80" && $3 == "FE" && tolower($0) ~ /[ \t]sjmp[ \t]/ { print toupper($1) }
    $2 == "02" && tolower($0) ~ /[ \t]ljmp[ \t]/ && toupper($1) ~ ("^0*" toupper($3 $4) "$") { print toupper($1) }
    func == "_main:" && $2 == "22" && tolower($0) ~ /[ \t]ret$/ { print toupper($1) }'
}

# The address of a symbol in the linker's map.
symbol() {
  awk -v s="$1" '$1 == "C:" && $3 == s { print toupper($2) }' ./*.map 2>/dev/null | head -n 1
}

# Byte offset of the first difference of two files (1-based), or empty.
first_diff() {
  cmp "$1" "$2" 2>/dev/null | awk '/differ/ { sub(",", "", $5); print $5 }'
}

# `count` bytes of a file from byte `from` (1-based), as C would write them
# in a string.
excerpt() {
  dd if="$1" bs=1 skip=$(($2 - 1)) count=$3 2>/dev/null | od -An -v -tu1 | awk '
    { for (i = 1; i <= NF; i++) {
        c = $i + 0
        if (c == 10) printf "\\n"; else if (c == 13) printf "\\r"; else if (c == 92) printf "\\\\"
        else if (c == 34) printf "\\\""; else if (c >= 32 && c < 127) printf "%c", c; else printf "\\x%02X", c
      } }'
}

# The result of a program: its kind and the lines that tell it, kept in
# its folder until they are printed in the programs' order.
verdict() {
  echo "$1" >"$dir/verdict"
  shift
  printf '%s\n' "$@" >"$dir/report"
}

# Builds and runs one program (`src`) in its folder (`dir`).
one() {
  src=$1
  dir=$2
  name=$(basename "$src" .c)
  rm -rf "$dir"
  mkdir -p "$dir"
    srcdir=$(cd "$(dirname "$src")" && pwd)
    abs=$srcdir/$(basename "$src")
    own=$(head -n 10 "$abs" | sed -n 's|^[ \t]*//[ \t]*sdcc:[ \t]*||p' | head -n 1)
    feed=$input
    [ -f "$srcdir/$name.in" ] && feed=$srcdir/$name.in
    s51_in=""
    sim_in=""
    if [ -n "$feed" ]; then
      s51_in="in=$feed,"
      sim_in="--serial-in"
    fi

    # Build: the HEX file is named P.HEX for sim51, whose console takes command
    # words anywhere in a line (a TIMER.HEX would not load).
    (
      cd "$dir" &&
        # shellcheck disable=SC2086
        sdcc -mmcs51 $flags $own -I"$srcdir" -o prog.ihx "$abs" >build.log 2>&1 &&
        packihx prog.ihx >P.HEX 2>>build.log
    )
    if [ ! -s "$dir/P.HEX" ]; then
      verdict nobuild "NOBUILD $name: sdcc failed, see $dir/build.log"
      return
    fi

    ends=$(cd "$dir" && halts)
    if [ -n "$stop" ]; then
      at=$(cd "$dir" && symbol "$stop")
      [ -n "$at" ] && ends="$ends $at"
    fi
    ends=$(echo $ends | tr ' ' '\n' | sort -u | head -n 3 | tr '\n' ' ')

    # s51, its memory cleared as sim51's starts and its stack check off (a
    # chip's stack pointer just wraps round): a breakpoint on each end; the
    # time of a byte at 150 baud after it (s51 counts 12 ticks a machine cycle).
    printf 'set error stack off\nfill iram 0 0xff 0\nfill xram 0 0xffff 0\n' >"$dir/s51.cmd"
    for a in $ends; do echo "break 0x$a" >>"$dir/s51.cmd"; done
    printf 'step %s\ntick 1000000\nquit\n' "$limit" >>"$dir/s51.cmd"
    (cd "$dir" && timeout 600 s51 -t 8052 -q -S "${s51_in}out=s51.ser" prog.ihx <s51.cmd >s51.out 2>&1)
    [ -f "$dir/s51.ser" ] || : >"$dir/s51.ser"
    s51_end=""
    for a in $ends; do
      if grep -qi "Stop at 0x0*$a: .*Breakpoint" "$dir/s51.out"; then s51_end=$a; fi
    done
    # s51 stops on its own checks (other than the stack's, turned off), which
    # a chip does not have: the last line before its "Stop at" tells why.
    s51_error=$(awk '/^Stop at 0x[0-9a-f]*: \(10[0-9]\)/ && !/Breakpoint|stepped/ { print why; exit }
      NF && !/^Erroneous instruction/ { why = $0 }' "$dir/s51.out")

    # sim51: the same ends as breakpoints.
    {
      printf '\nN\nL P.HEX\n'
      n=1
      for a in $ends; do
        printf 'H%d 0%s\n' $n "$a"
        n=$((n + 1))
      done
      printf 'G0\nQUIT\nN\n'
    } >"$dir/sim51.keys"
    # shellcheck disable=SC2086
    (cd "$dir" && timeout 600 "$sim51" --standard --headless --keys sim51.keys --serial-log sim51.ser \
      --limit "$limit" ${sim_in:+"$sim_in" "$feed"} </dev/null >sim51.out 2>sim51.err)
    sim_status=$?
    [ -f "$dir/sim51.ser" ] || : >"$dir/sim51.ser"
    sim_end=""
    if awk '/^>G0$/ { go = 1; next } /^>/ { go = 0 } go && /^Break Point/ { found = 1 } END { exit !found }' \
      "$dir/sim51.out"; then
      sim_end=yes
    fi

    n_s51=$(wc -c <"$dir/s51.ser" | tr -d ' ')
    n_sim=$(wc -c <"$dir/sim51.ser" | tr -d ' ')
    if [ -n "$s51_error" ]; then
      verdict s51stop "S51STOP $name: s51 stopped: $s51_error" \
        "        sent: s51 $n_s51 bytes, sim51 $n_sim bytes; see $dir"
      return
    fi
    if [ $sim_status -ne 0 ] && [ $sim_status -ne 3 ]; then
      verdict differ "DIFFER  $name: sim51 failed with exit status $sim_status: $(head -n 1 "$dir/sim51.err")" \
        "        see $dir"
      return
    fi
    at=$(first_diff "$dir/s51.ser" "$dir/sim51.ser")
    if [ -z "$s51_end" ] && [ -z "$sim_end" ]; then
      # Both cut at the limit: compare as far as the shorter goes.
      short=$n_s51
      [ "$n_sim" -lt "$short" ] && short=$n_sim
      if [ -z "$at" ] || [ "$at" -gt "$short" ]; then
        verdict same "same    $name ($short bytes compared; no end reached within $limit instructions)"
        return
      fi
    elif [ -n "$s51_end" ] && [ -n "$sim_end" ]; then
      if [ -z "$at" ] && [ "$n_s51" -eq "$n_sim" ]; then
        verdict same "same    $name ($n_s51 bytes)"
        return
      fi
      if [ -z "$at" ]; then
        at=$n_s51
        [ "$n_sim" -lt "$at" ] && at=$n_sim
        at=$((at + 1))
      fi
    else
      if [ -n "$s51_end" ]; then
        why="s51 reached the end at $s51_end, sim51 did not within $limit instructions"
      else
        why="sim51 reached the end, s51 did not within $limit instructions"
      fi
      verdict differ "DIFFER  $name: $why" "        sent: s51 $n_s51 bytes, sim51 $n_sim bytes; see $dir"
      return
    fi
    from=$((at > 16 ? at - 16 : 1))
    verdict differ "DIFFER  $name: first difference at byte $at (s51 sent $n_s51 bytes, sim51 $n_sim); from byte $from:" \
      "        s51:   \"$(excerpt "$dir/s51.ser" $from 32)\"" \
      "        sim51: \"$(excerpt "$dir/sim51.ser" $from 32)\"" \
      "        see $dir/s51.ser and $dir/sim51.ser"
}

# Prints the results of the programs started so far, in order, and counts them.
pending=""
flush() {
  IFS=$nl
  for d in $pending; do
    IFS=' 	'"$nl"
    v=$(cat "$d/verdict" 2>/dev/null || echo differ)
    [ -f "$d/report" ] || echo "DIFFER  $(basename "$d"): the comparison did not finish, see $d" >"$d/report"
    case $v in
      same) same=$((same + 1)); [ $quiet -eq 1 ] || cat "$d/report" ;;
      nobuild) nobuild=$((nobuild + 1)); keep=1; cat "$d/report" ;;
      s51stop) s51stop=$((s51stop + 1)); keep=1; cat "$d/report" ;;
      *) differ=$((differ + 1)); keep=1; cat "$d/report" ;;
    esac
  done
  pending=""
}

nl='
'
used="$nl"
running=0
IFS=$nl
for src in $files; do
  IFS=' 	'"$nl"
  [ -n "$src" ] || continue
  # One folder a program, named after it (NAME.2, ... for a name seen before).
  base=$(basename "$src" .c)
  dir=$work/$base
  n=1
  while case $used in *"$nl$dir$nl"*) true ;; *) false ;; esac; do
    n=$((n + 1))
    dir=$work/$base.$n
  done
  used="$used$dir$nl"
  pending="$pending$nl$dir"
  if [ "$jobs" -gt 1 ]; then
    one "$src" "$dir" &
    running=$((running + 1))
    [ $running -lt "$jobs" ] && continue
    wait
    running=0
  else
    one "$src" "$dir"
  fi
  flush
done
wait
flush

total=$((same + differ + nobuild + s51stop))
echo "compared $total programs: $same same, $differ differ, $s51stop stopped by s51, $nobuild not built"
if [ $keep -eq 0 ]; then
  rm -rf "$work"
else
  echo "runs kept in $work"
fi
[ $differ -eq 0 ] && [ $nobuild -eq 0 ] && [ $s51stop -eq 0 ]
