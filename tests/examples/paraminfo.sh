#!/bin/sh
# Checks paraminfo (path in $1) on a small parameter file with comments,
# blank and indented lines, on a name the file lacks, on a file without
# settings and on a missing file.
set -u
paraminfo=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
status=0

fail() {
  echo "FAIL: $*" >&2
  status=1
}

printf '# camera settings\n\nwidth = 640\n   height=480\n \t \n\t# gain = 2\nsizex = 3\nsize 12\nlabel = = left eye  \ngain = 4 # default\nlast =' >"$dir/camera.par"
printf 'size = 12\nwidth = 640\nheight = 480\nlabel = left eye  \ngain = 4 # default\nlast = \n' >"$dir/expected"
"$paraminfo" "$dir/camera.par" size width height label gain last >"$dir/out" 2>"$dir/err" ||
  fail "camera.par: exit status $?"
cmp -s "$dir/out" "$dir/expected" || fail "camera.par: got
$(cat "$dir/out")"
[ -s "$dir/err" ] && fail "camera.par: said $(cat "$dir/err")"

if "$paraminfo" "$dir/camera.par" width Width >"$dir/out" 2>"$dir/err"; then
  fail "Width found"
fi
[ "$(cat "$dir/out")" = "width = 640" ] || fail "Width: printed $(cat "$dir/out")"
[ "$(cat "$dir/err")" = "paraminfo: Width: not set" ] || fail "Width: message $(cat "$dir/err")"

printf '# nothing but comments\n\n  \n' >"$dir/empty.par"
if "$paraminfo" "$dir/empty.par" width >"$dir/out" 2>"$dir/err"; then fail "empty.par accepted"; fi
[ "$(cat "$dir/err")" = "paraminfo: $dir/empty.par: no settings read" ] ||
  fail "empty.par: message $(cat "$dir/err")"

"$paraminfo" "$dir/missing.par" width >/dev/null 2>&1 && fail "missing.par accepted"
"$paraminfo" "$dir/camera.par" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no name: exit status not 2"

exit $status
