#!/bin/sh
# Builds the C benchmarks, Dhrystone 2.1 and CoreMark, for the 8052 with
# SDCC, from their sources as their authors publish them (not part of this
# project), with the port in this folder.
#
#   build.sh [--runs N] [--iterations N] [--out DIR] [SOURCES]
#
# SOURCES holds dhrystone/v2.1 (dhry.h, dhry_1.c, dhry_2.c) and coremark
# (core_*.c, coremark.h); default: ../shared/bench-src beside the project's
# folder. --runs: Dhrystone's runs (default 10000); --iterations:
# CoreMark's (default 8). DIR (default bench-c in the current folder) gets
# dhrystone/ and coremark/, each with the build's files, the program as
# P.HEX (and P.ihx, the name s51 wants) and END, the address (4 hex digits)
# of port51_done, where a run ends.
#
# Dhrystone: dhrystone.patch on a copy of its three files, the large model
# (its 50x50 array of int lives in external RAM). CoreMark: its files as
# they are, the large model, reentrant functions (--stack-auto: it calls
# its list comparisons through a function pointer with three parameters,
# which SDCC allows only for reentrant functions; and static locals would
# not fit in internal RAM) whose frames are on the external stack
# (--xstack, the 256 bytes of page 0: main's frame alone is 113 bytes, and
# the frames overflow the internal stack). SDCC ships no library built for --xstack, so
# the library functions CoreMark calls (long and int arithmetic, printf and
# its floats, generic pointers) are compiled here from SDCC's own sources
# with the same options; only the startup code (mcs51.lib) comes from its
# large-stack-auto library. Exit status: 0 when both were built, 1 when one
# failed (its log is named), 2 for a wrong command line or a missing tool.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
runs=10000
iterations=8
out=bench-c
src=""
usage() {
  sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2
  exit 2
}
is_count() {
  case $1 in '' | *[!0-9]*) return 1 ;; esac
  [ "$1" -gt 0 ]
}
while [ $# -gt 0 ]; do
  case $1 in
    --runs) [ $# -ge 2 ] && is_count "$2" || usage; runs=$2; shift 2 ;;
    --iterations) [ $# -ge 2 ] && is_count "$2" || usage; iterations=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    -h | --help) usage ;;
    -*) echo "build.sh: unknown option $1" >&2; usage ;;
    *) [ -z "$src" ] || usage; src=$1; shift ;;
  esac
done
[ -n "$src" ] || src=$here/../../../shared/bench-src
for tool in sdcc packihx patch; do
  command -v $tool >/dev/null 2>&1 || { echo "build.sh: $tool is not installed" >&2; exit 2; }
done
dhry=$src/dhrystone/v2.1
cm=$src/coremark
for f in "$dhry/dhry.h" "$dhry/dhry_1.c" "$dhry/dhry_2.c" "$cm/coremark.h" "$cm/core_main.c" \
  "$cm/core_list_join.c" "$cm/core_matrix.c" "$cm/core_state.c" "$cm/core_util.c"; do
  [ -f "$f" ] || { echo "build.sh: no $f (give the folder of the benchmarks' sources)" >&2; exit 2; }
done
sdcc_share=$(dirname "$(command -v sdcc)")/../share/sdcc
libsrc=$sdcc_share/lib/src
[ -f "$libsrc/_mullong.c" ] || { echo "build.sh: SDCC's library sources are not in $libsrc" >&2; exit 2; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The address of port51_done in a build's map, as 4 hex digits.
end_of() {
  awk '$1 == "C:" && $3 == "_port51_done" { print toupper(substr($2, length($2) - 3)) }' "$1"
}

# Links the program in folder $1 (its .rel files, then the rest of the
# arguments as options), makes P.HEX and END.
finish() {
  fd=$1
  shift
  (cd "$fd" && sdcc "$@" -o P.ihx >>build.log 2>&1 && packihx P.ihx >P.HEX 2>>build.log) || {
    echo "build.sh: linking $(basename "$fd") failed, see $fd/build.log" >&2
    exit 1
  }
  end_of "$fd/P.map" >"$fd/END"
  [ -s "$fd/END" ] || { echo "build.sh: no port51_done in $fd/P.map" >&2; exit 1; }
}

# Compiles $2 in folder $1 with the options that follow.
compile() {
  cd_=$1
  cf=$2
  shift 2
  (cd "$cd_" && sdcc "$@" -c "$cf" -o "$(basename "$cf" .c).rel" >>build.log 2>&1) || {
    echo "build.sh: $(basename "$cf") failed, see $cd_/build.log" >&2
    exit 1
  }
}

# Dhrystone.
d=$out/dhrystone
rm -rf "$d"
mkdir -p "$d"
cp "$dhry/dhry.h" "$dhry/dhry_1.c" "$dhry/dhry_2.c" "$d"
(cd "$d" && patch -p1 --quiet <"$here/dhrystone.patch" >build.log 2>&1) || {
  echo "build.sh: dhrystone.patch does not apply, see $d/build.log" >&2
  exit 1
}
flags="-mmcs51 --model-large -I$here"
for f in dhry_1.c dhry_2.c "$here/port51.c"; do
  # shellcheck disable=SC2086
  compile "$d" "$f" $flags -DNUMBER_OF_RUNS="$runs"
done
# shellcheck disable=SC2086
finish "$d" $flags dhry_1.rel dhry_2.rel port51.rel

# CoreMark: its files as they are.
d=$out/coremark
rm -rf "$d"
mkdir -p "$d/lib"
flags="-mmcs51 --model-large --stack-auto --xstack"
for f in "$cm/core_list_join.c" "$cm/core_main.c" "$cm/core_matrix.c" "$cm/core_state.c" "$cm/core_util.c" \
  "$here/coremark/core_portme.c" "$here/port51.c"; do
  # shellcheck disable=SC2086
  compile "$d" "$f" $flags -DITERATIONS="$iterations" -I"$cm" -I"$here" -I"$here/coremark"
done
for n in _mulint _mullong _divsint _divuint _modsint _moduint _divslong _divulong _modslong _modulong \
  _fsadd _fssub _fsmul _fsdiv _fslt _fs2ulong _ulong2fs _gptrget _gptrput _strlen _startup _bp _spx \
  printf_large vprintf; do
  # shellcheck disable=SC2086
  compile "$d/lib" "$libsrc/$n.c" $flags
done
# bpx, the frame pointer of the external stack, whose source SDCC does not
# ship (its library's bpx.rel is built with other options, and the linker
# refuses the mix).
echo "__data unsigned char bpx;" >"$d/lib/bpx.c"
# shellcheck disable=SC2086
compile "$d/lib" bpx.c $flags
# The external stack in page 0 of external RAM, the data after it.
# shellcheck disable=SC2086,SC2046
finish "$d" $flags --xram-loc 0x0100 -Wl-bXSTK=0x0000 --nostdlib -L "$sdcc_share/lib/large-stack-auto" -l mcs51 \
  $(cd "$d" && echo ./*.rel lib/*.rel)
grep -q "Undefined Global" "$d/build.log" && {
  echo "build.sh: CoreMark needs a library function not built here: see $d/build.log" >&2
  exit 1
}
echo "built $out/dhrystone/P.HEX ($runs runs, ends at $(cat "$out/dhrystone/END")) and $out/coremark/P.HEX ($iterations iterations, ends at $(cat "$out/coremark/END"))"
