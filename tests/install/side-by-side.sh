#!/bin/sh
# Installs a build and, beside it in the same prefix, a build of the same
# sources for the other Tcl version, configured and built here:
#   sh side-by-side.sh PREFIX BUILD OTHER_BUILD SOURCEDIR [CMAKE_OPTION...]
# with cmake named by $CMAKE, if set. OTHER_BUILD is kept, so that a later
# run builds only what changed; its log is OTHER_BUILD.log.
set -u
prefix=$1 build=$2 other=$3 source=$4
shift 4
cmake=${CMAKE:-cmake}
log=$other.log
rm -rf "$prefix" || exit 1
{
  "$cmake" --install "$build" --prefix "$prefix" &&
    "$cmake" -S "$source" -B "$other" -DBUILD_TESTING=OFF "$@" &&
    "$cmake" --build "$other" &&
    "$cmake" --install "$other" --prefix "$prefix"
} >"$log" 2>&1 || {
  cat "$log" >&2
  exit 1
}
