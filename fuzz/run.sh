#!/bin/sh
# Runs libFuzzer targets side by side, each for SECONDS, with a time-out per
# input, so that an input that runs too long (or for ever) is saved as a
# finding (timeout-...) instead of stalling its fuzzer:
#
#   fuzz/run.sh BUILD SECONDS [TARGET...]
#
# BUILD is a build with -DSIM51_FUZZ=ON (see README.md); without TARGETs
# every fuzz_* executable in BUILD/fuzz runs. New inputs go to
# fuzz/work/TARGET (the committed corpus fuzz/corpus/TARGET is read, not
# written), findings to fuzz/art/TARGET-*, the log to fuzz/work/TARGET.log.
# FUZZ_TIMEOUT (seconds an input may take, default 20) and FUZZ_FLAGS (more
# libFuzzer flags) change the run. Exit status 1 when any target found
# something.
set -u
usage() { echo "usage: $0 BUILD SECONDS [TARGET...]" >&2; exit 2; }
[ $# -ge 2 ] || usage
build=$1 secs=$2
shift 2
case $secs in '' | *[!0-9]*) usage ;; esac
here=$(cd "$(dirname "$0")" && pwd)
timeout=${FUZZ_TIMEOUT:-20}
case $timeout in '' | *[!0-9]*) echo "$0: FUZZ_TIMEOUT must be a count of seconds" >&2; exit 2 ;; esac
if [ $# -eq 0 ]; then
  for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] && set -- "$@" "${exe##*/fuzz_}"
  done
fi
[ $# -gt 0 ] || { echo "$0: no fuzz targets in $build/fuzz" >&2; exit 2; }
mkdir -p "$here/work" "$here/art"
start=$here/work/.started
: >"$start"
pids=""
for t in "$@"; do
  exe=$build/fuzz/fuzz_$t
  [ -x "$exe" ] || { echo "$0: no target $exe" >&2; exit 2; }
  mkdir -p "$here/work/$t"
  # shellcheck disable=SC2086
  "$exe" "$here/work/$t" "$here/corpus/$t" -max_total_time="$secs" -timeout="$timeout" \
    -artifact_prefix="$here/art/$t-" -print_final_stats=1 ${FUZZ_FLAGS:-} >"$here/work/$t.log" 2>&1 &
  pids="$pids $!"
done
status=0
for p in $pids; do wait "$p" || status=1; done
for t in "$@"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$here/work/$t.log" | tail -n 1)
  found=$(find "$here/art" -name "$t-*" -newer "$start" | wc -l)
  echo "$t: ${runs:-?} inputs run, $found finding(s)"
  [ "$found" -eq 0 ] || status=1
done
exit $status
