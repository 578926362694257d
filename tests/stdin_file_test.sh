#!/usr/bin/env bash
# Standard input redirected from a regular file, or closed, and inputs named by a descriptor
# (the shell's process substitution): cases the case runner, which feeds standard input
# through a pipe, cannot set up.
set -u
splyx=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failures=0
passed=0
check() {  # name, expected status, expected stdout, expected stderr, command...
  local name=$1 status=$2 out=$3 err=$4
  shift 4
  "$@" >stdout 2>stderr
  local got=$?
  [ "$got" -eq "$status" ] || { echo "FAIL $name: status $got, expected $status"; failures=$((failures + 1)); return; }
  [ "$(cat stdout)" = "$out" ] || { echo "FAIL $name: stdout [$(cat stdout)]"; failures=$((failures + 1)); return; }
  [ "$(cat stderr)" = "$err" ] || { echo "FAIL $name: stderr [$(cat stderr)]"; failures=$((failures + 1)); return; }
  echo "ok   $name"
  passed=$((passed + 1))
}

printf 'before %%include x.txt%% after\nlast\n' > main.txt
printf 'X' > x.txt
# A file named "-" would be opened if standard input were reopened by its name after the
# inclusion.
printf 'the file named dash\n' > -
check "a regular file on standard input stays open across an inclusion" 0 \
  "$(printf 'before X after\nlast')" "" sh -c '"$0" - < main.txt' "$splyx"

printf 'kept\n' > out.txt
check "standard input that is the output file is refused" 1 "" \
  "splyx: -: input file is output file" sh -c '"$0" - ">>out.txt" < out.txt' "$splyx"
[ "$(cat out.txt)" = "kept" ] || { echo "FAIL: out.txt changed"; failures=$((failures + 1)); }

check "closed standard input is a read error" 1 "" \
  "splyx: error reading -: Bad file descriptor" sh -c '"$0" - <&-' "$splyx"

# A descriptor's name stands in a folder of descriptors, not of files: the includes of such an
# input come from the working folder, as those of standard input do.
check "a process substitution's includes come from the working folder" 0 "before X after" "" \
  bash -c '"$0" <(printf "before %%include x.txt%% after")' "$splyx"
check "the includes of /dev/stdin come from the working folder" 0 "$(printf 'before X after\nlast')" \
  "" sh -c '"$0" /dev/stdin < main.txt' "$splyx"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "$passed passed, 0 failed"
