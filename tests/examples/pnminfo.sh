#!/bin/sh
# Checks pnminfo (path in $1) on a small grey file with comments, on a file
# with no PNM header and on a missing file.
set -u
pnminfo=$1
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
status=0

fail() {
  echo "FAIL: $*" >&2
  status=1
}

printf '# made by pnminfo.sh\nP5\n#  scale= 2\n\n3 2\n255\nabcdef' >"$dir/grey.pgm"
expected='type: P5
size: 3 x 2
maximum: 255
comment: made by pnminfo.sh
comment: scale= 2'
actual=$("$pnminfo" "$dir/grey.pgm") || fail "grey.pgm: exit status $?"
[ "$actual" = "$expected" ] || fail "grey.pgm: got
$actual"

printf 'not an image\n' >"$dir/bad.pgm"
if "$pnminfo" "$dir/bad.pgm" >"$dir/out" 2>"$dir/err"; then fail "bad.pgm accepted"; fi
[ -s "$dir/out" ] && fail "bad.pgm: printed $(cat "$dir/out")"
[ "$(cat "$dir/err")" = "pnminfo: $dir/bad.pgm: not a PNM file" ] ||
  fail "bad.pgm: message $(cat "$dir/err")"

"$pnminfo" "$dir/missing.pgm" >/dev/null 2>&1 && fail "missing.pgm accepted"

exit $status
