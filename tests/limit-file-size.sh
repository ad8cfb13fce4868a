#!/bin/sh
# Runs a command under a limit on the size of the files that it and its
# children write, so that a fault that writes without end fails its test in
# seconds instead of filling the disk. A write past the limit fails with
# EFBIG, as on a full disk, instead of killing the writer before it can
# report and clean up. A lower limit already in force stays.
#   limit-file-size.sh BYTES COMMAND [ARGUMENT...]
# The shell counts the limit in blocks of 512 bytes.
blocks=$(($1 / 512))
shift
current=$(ulimit -f)
if [ "$current" = unlimited ] || [ "$current" -gt "$blocks" ]; then
  ulimit -f "$blocks" || exit 1
fi
trap '' XFSZ
exec "$@"
