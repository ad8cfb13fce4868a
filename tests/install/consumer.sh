#!/bin/sh
# Builds the C consumer against the installed lumbrel the way its users do,
# then runs it:
#   sh consumer.sh pkg-config|cmake PREFIX LIBDIR WORKDIR SOURCEDIR
# with the compiler and cmake named by $CC and $CMAKE, if set.
set -u
way=$1 prefix=$2 libdir=$3 work=$4 source=$5
cc=${CC:-cc} cmake=${CMAKE:-cmake}
rm -rf "$work" && mkdir -p "$work" || exit 1

case $way in
  pkg-config)
    PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
    export PKG_CONFIG_PATH
    flags=$(pkg-config --cflags --libs lumbrel) || exit 1
    case $flags in
      *"-I$prefix/"*"-L$prefix/"*) ;;
      *) echo "pkg-config gives flags outside $prefix: $flags" >&2; exit 1 ;;
    esac
    # shellcheck disable=SC2086
    "$cc" -Wall -Wextra -Werror -o "$work/consumer" "$source/consumer.c" $flags || exit 1
    LD_LIBRARY_PATH=$prefix/$libdir "$work/consumer"
    ;;
  cmake)
    "$cmake" -S "$source" -B "$work" -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure.log" 2>&1 || {
      cat "$work/configure.log" >&2
      exit 1
    }
    grep -q "lumbrel from $prefix/" "$work/configure.log" || {
      echo "find_package found lumbrel outside $prefix:" >&2
      cat "$work/configure.log" >&2
      exit 1
    }
    "$cmake" --build "$work" >"$work/build.log" 2>&1 || {
      cat "$work/build.log" >&2
      exit 1
    }
    "$work/consumer"
    ;;
  *)
    echo "usage: consumer.sh pkg-config|cmake PREFIX LIBDIR WORKDIR SOURCEDIR" >&2
    exit 2
    ;;
esac
