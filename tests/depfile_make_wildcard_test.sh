#!/usr/bin/env bash
# The files that a wildcard found get empty rules in the dependency file, as listed files do,
# so that make goes on when one of them is deleted: it remakes the output from the files left,
# where it would otherwise stop with "No rule to make target". For the Windows build, where
# the program expands patterns itself.
#
# Usage: depfile_make_wildcard_test.sh COMMAND...   (the program, and what runs it)
set -u
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

printf 'alpha\r\n' >a.txt
printf 'beta\r\n' >b.txt
{
  printf 'all.txt:\n\t%s "*.txt" ">all.txt" --depfile all.d\n' "$*"
  printf -- '-include all.d\n'
} >Makefile
make_log=$(make 2>&1) || fail "the first make failed: $make_log"
[ "$(tr -d '\r' <all.txt)" = $'alpha\nbeta' ] || fail "all.txt holds [$(cat all.txt)]"
touch -d '-1 minute' a.txt all.txt all.d
rm b.txt
make_log=$(make 2>&1) || fail "make after a matched file was deleted failed: $make_log"
[ "$(tr -d '\r' <all.txt)" = alpha ] || fail "after the deletion, all.txt holds [$(cat all.txt)]"
make_log=$(make 2>&1) || fail "a third make failed: $make_log"
grep -q 'is up to date' <<<"$make_log" || fail "a make with nothing changed ran again: $make_log"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "make goes on after a file that a wildcard found is deleted"
