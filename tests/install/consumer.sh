#!/bin/sh
# Builds the C consumer against the installed lumbrel the way its users do,
# checks that it needs the library of the package named, then runs it:
#   sh consumer.sh pkg-config|cmake PACKAGE PREFIX LIBDIR WORKDIR SOURCEDIR
# where PACKAGE is lumbrel, or tcl9lumbrel for the build for Tcl 9, and the
# compiler and cmake are named by $CC and $CMAKE, if set.
set -u
way=$1 package=$2 prefix=$3 libdir=$4 work=$5 source=$6
cc=${CC:-cc} cmake=${CMAKE:-cmake}
rm -rf "$work" && mkdir -p "$work" || exit 1

needs_library() {
  readelf -d "$work/consumer" | grep -q "(NEEDED).*\[lib$package\.so\.1\]" || {
    echo "the consumer does not need lib$package.so.1:" >&2
    readelf -d "$work/consumer" | grep NEEDED >&2
    return 1
  }
}

case $way in
  pkg-config)
    PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
    export PKG_CONFIG_PATH
    flags=$(pkg-config --cflags --libs "$package") || exit 1
    case $flags in
      *"-I$prefix/"*"-L$prefix/"*) ;;
      *) echo "pkg-config gives flags outside $prefix: $flags" >&2; exit 1 ;;
    esac
    # shellcheck disable=SC2086
    "$cc" -Wall -Wextra -Werror -o "$work/consumer" "$source/consumer.c" $flags || exit 1
    needs_library || exit 1
    LD_LIBRARY_PATH=$prefix/$libdir "$work/consumer"
    ;;
  cmake)
    "$cmake" -S "$source" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" -DLUMBREL_PACKAGE="$package" \
      >"$work/configure.log" 2>&1 || {
      cat "$work/configure.log" >&2
      exit 1
    }
    grep -q "$package from $prefix/" "$work/configure.log" || {
      echo "find_package found $package outside $prefix:" >&2
      cat "$work/configure.log" >&2
      exit 1
    }
    "$cmake" --build "$work" >"$work/build.log" 2>&1 || {
      cat "$work/build.log" >&2
      exit 1
    }
    needs_library || exit 1
    "$work/consumer"
    ;;
  *)
    echo "usage: consumer.sh pkg-config|cmake PACKAGE PREFIX LIBDIR WORKDIR SOURCEDIR" >&2
    exit 2
    ;;
esac
