#!/bin/sh
# Measures the suite by mutation: each mutant of mutants.txt is one exact
# text replacement in one library file, a small fault a user could see. On
# a scratch copy of the tree, each is applied alone, the library rebuilt and
# the suite's fast part (every ctest case but the memcheck runs) run; a
# mutant that no test notices survives. It informs and fails nothing: the
# exit status is 0 whatever survives.
#   sh tests/mutation/run-mutants.sh [-j JOBS] [--asan] [--keep] [--check] [PATTERN...]
# PATTERN keeps the mutants whose "file: what" line holds one of them.
# --asan runs each survivor again under the asan preset. --keep leaves the
# scratch copy (its path is printed) with the build of the last mutant.
# --check only tells which mutants apply, building nothing.
# A mutant whose text no longer stands, or stands more than once, in its
# file "does not apply": refresh its lines in mutants.txt.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
list=$here/mutants.txt
library=src/utilities/image/lumbrel
jobs=$(nproc)
asan=no
keep=no
check=no
while [ $# -gt 0 ]; do
  case $1 in
    -j) jobs=$2; shift 2 ;;
    --asan) asan=yes; shift ;;
    --keep) keep=yes; shift ;;
    --check) check=yes; shift ;;
    -*) sed -n '2,/^set -u/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    *) break ;;
  esac
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lumbrel-mutants.XXXXXX") || exit 2
if [ $keep = no ]; then
  trap 'rm -rf "$scratch"' EXIT
  trap 'exit 130' INT TERM
fi
tree=$scratch/tree
log=$scratch/log
mkdir -p "$tree"
# The tree as it stands, uncommitted changes included, without build output.
tar -C "$root" --exclude='./build*' --exclude=./out --exclude=./.git -cf - . | tar -C "$tree" -xf -

build() {
  cmake --build "$tree/$1" -j "$jobs" >"$log" 2>&1
}

# The ctest cases that failed, then the tcltest cases among them.
failures() {
  dir=$tree/$1/Testing/Temporary
  names=$(sed 's/^[0-9]*://; s/  # .*//' "$dir/LastTestsFailed.log" 2>/dev/null | tr '\n' ' ')
  cases=$(sed -n 's/^==== \([^ ]*\) FAILED$/\1/p' "$dir/LastTest.log" 2>/dev/null | sort -u |
    tr '\n' ' ')
  printf '%s' "${names% }"
  [ -n "$cases" ] && printf ' [%s]' "${cases% }"
  return 0
}

# True when the suite's fast part passes in the build folder. It runs under
# the tests' own limit on the size of the files they write, so that a mutant
# that writes without end is killed in seconds instead of filling the disk.
suite_passes() {
  limit=$(sed -n 's/^LUMBREL_TEST_FILE_SIZE_LIMIT:[A-Z]*=//p' "$tree/build/CMakeCache.txt")
  if [ "$1" = build ]; then
    sh "$tree/tests/limit-file-size.sh" "$limit" \
      ctest --test-dir "$tree/build" -LE memcheck -j "$jobs" >"$log" 2>&1
  else
    (cd "$tree" && sh tests/limit-file-size.sh "$limit" ctest --preset asan -j "$jobs") \
      >"$log" 2>&1
  fi
}

echo "scratch copy: $tree"
fail() {
  cat "$log"
  echo "run-mutants.sh: $1" >&2
  exit 2
}
if [ $check = no ]; then
  { cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$log" 2>&1 &&
    build build; } || fail "the unchanged tree does not build"
  suite_passes build || fail "the unchanged tree fails: $(failures build)"
  if [ $asan = yes ]; then
    { (cd "$tree" && cmake --preset asan) >"$log" 2>&1 && build build-asan; } ||
      fail "the unchanged tree does not build with the asan preset"
  fi
fi

# Occurrences of $FROM in a file.
occurrences() {
  FROM=$from perl -0777 -ne 'print scalar(() = /\Q$ENV{FROM}\E/g)' "$1"
}

# Applies the mutant read last, reports its fate and restores the file.
total=0 killed=0 survived=0 other=0
survivors=""
run_mutant() {
  total=$((total + 1))
  label="$file: $what"
  target=$tree/$library/$file
  count=0
  [ -f "$target" ] && count=$(occurrences "$target")
  if [ "$count" != 1 ]; then
    other=$((other + 1))
    printf 'does not apply  %s (its text stands %s times)\n' "$label" "$count"
    return
  fi
  if [ $check = yes ]; then
    printf 'applies         %s\n' "$label"
    return
  fi
  cp -p "$target" "$scratch/original"
  FROM=$from TO=$to perl -0777 -i -pe 's/\Q$ENV{FROM}\E/$ENV{TO}/' "$target"
  if ! build build; then
    other=$((other + 1))
    printf 'does not build  %s\n' "$label"
  elif ! suite_passes build; then
    killed=$((killed + 1))
    printf 'killed          %s\n                by %s\n' "$label" "$(failures build)"
  elif [ $asan = yes ] && build build-asan && ! suite_passes build-asan; then
    killed=$((killed + 1))
    printf 'killed (asan)   %s\n                by %s\n' "$label" "$(failures build-asan)"
  else
    survived=$((survived + 1))
    survivors="$survivors
  $label"
    printf 'SURVIVED        %s\n' "$label"
  fi
  cp -p "$scratch/original" "$target"
  # The restored file is older than the objects built from the mutant.
  touch "$target"
}

selected() {
  [ $# -eq 0 ] && return 0
  for pattern; do
    case "$file: $what" in *"$pattern"*) return 0 ;; esac
  done
  return 1
}

# Each mutant is a block of "file: ", "what: ", "from: " and "to:   " lines;
# from and to lines may repeat for text of several lines.
file="" what="" from="" to="" has_from=no has_to=no
finish_block() {
  if [ -n "$file" ] && selected "$@"; then run_mutant; fi
  file="" what="" from="" to="" has_from=no has_to=no
}
nl='
'
while IFS= read -r line || [ -n "$line" ]; do
  value=${line#??????}
  case $line in
    "#"*) ;;
    "") finish_block "$@" ;;
    "file: "*) file=$value ;;
    "what: "*) what=$value ;;
    "from: "* | "from:")
      [ "$line" = "from:" ] && value=""
      if [ $has_from = yes ]; then from="$from$nl$value"; else from=$value; fi
      has_from=yes ;;
    "to:   "* | "to:")
      [ "$line" = "to:" ] && value=""
      if [ $has_to = yes ]; then to="$to$nl$value"; else to=$value; fi
      has_to=yes ;;
    *) echo "run-mutants.sh: mutants.txt: cannot read: $line" >&2 ;;
  esac
done <"$list"
finish_block "$@"

echo
if [ $check = yes ]; then
  echo "$((total - other)) of $total mutants apply."
  exit 0
fi
echo "$killed of $((total - other)) applied mutants killed, $survived survived;" \
  "$other did not apply or build."
[ -n "$survivors" ] && echo "Survivors:$survivors"
exit 0
