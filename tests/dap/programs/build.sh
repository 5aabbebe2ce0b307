#!/bin/sh
# Builds the debugger's C test programs with SDCC's --debug:
#
#   build.sh OUTDIR [NAME...]
#
# Each NAME.c of this folder (all of them without NAMEs; NAME_*.c are the
# further modules of NAME.c) is compiled and linked in OUTDIR/NAME/
# (NAME.ihx, .cdb, .map, .rst, .lst...), with the flags of a first line of
# NAME.c of the form "/* sdcc: FLAGS */". Exit status 1 when one does not
# build.
set -u
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
out=$1
shift
[ $# -gt 0 ] || set -- $(cd "$here" && ls *.c | grep -v _ | sed 's/\.c$//')
status=0
for name; do
  src="$here/$name.c"
  [ -f "$src" ] || { echo "no $src" >&2; status=1; continue; }
  flags=$(sed -n '1s|^/\* sdcc: \(.*\) \*/$|\1|p' "$src")
  more=$(cd "$here" && ls "${name}"_*.c 2>/dev/null | sed 's/\.c$//')
  mkdir -p "$out/$name" && cp "$src" "$out/$name/" &&
    (cd "$out/$name" &&
      for m in $more; do cp "$here/$m.c" . && sdcc -mmcs51 --debug $flags -I"$here" -c "$m.c" || exit 1; done &&
      sdcc -mmcs51 --debug $flags -I"$here" "$name.c" $(for m in $more; do echo "$m.rel"; done)) \
      >"$out/$name/build.log" 2>&1 ||
    { cat "$out/$name/build.log" >&2; status=1; }
done
exit $status
