#!/bin/sh
# The manual pages given render with man -l, with a NAME section and
# without a warning from man or groff.
status=0
for page in "$@"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page: $warnings" >&2
    status=1
  fi
  if ! MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q '^NAME'; then
    echo "$page: no NAME section rendered" >&2
    status=1
  fi
done
exit $status
