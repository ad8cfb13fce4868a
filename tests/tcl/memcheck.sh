#!/usr/bin/env bash
# Runs a command, and the shells it starts, under valgrind's memcheck: fails
# on an invalid access, on memory definitely lost, and on a descriptor that
# the command opened and left open at its exit.
#   memcheck.sh VALGRIND COMMAND [ARGUMENT...]
# The command starts with descriptors 0 to 2 only: valgrind 3.23 and later
# count every descriptor open at exit as an error, inherited ones included
# (ctest's own log), and none of those is the command's doing. Earlier
# valgrinds list open descriptors without failing on them, so the log is
# read here too: every descriptor open at exit must have been inherited.
# Bash, since it can close descriptors above 9.
valgrind=$1
shift
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT INT TERM
for fd in /proc/self/fd/*; do
  fd=${fd##*/}
  if [ "$fd" -gt 2 ]; then exec {fd}>&-; fi
done
# The shells that a test starts run under valgrind too (the system's small
# tools do not), and an error in one fails the test that started it.
LUMBREL_MEMCHECK=1 "$valgrind" --quiet --error-exitcode=1 --leak-check=full \
  --show-leak-kinds=definite --errors-for-leak-kinds=definite --track-fds=yes \
  --trace-children=yes --trace-children-skip='*/cat,*/mkfifo,*/rm,*/Xvfb,*/python3*,*/losetup,*/truncate,*/pamtopnm,*/pamtopng' \
  --child-silent-after-fork=yes --suppressions="$(dirname "$0")/valgrind.supp" \
  --log-file="$dir/log.%p" "$@"
status=$?
cat "$dir"/log.* >&2
if ! awk '
  /^==[0-9]+== Open / { opened = $0; next }
  opened != "" && !/<inherited from parent>/ { print "left open: " opened; left = 1 }
  { opened = "" }
  END { exit left }
' "$dir"/log.* >&2; then
  echo "memcheck.sh: descriptors left open at exit" >&2
  [ $status -ne 0 ] || status=1
fi
exit $status
