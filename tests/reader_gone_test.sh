#!/usr/bin/env bash
# A reader that goes away ends the run as it ends cat: by the pipe signal, with no message.
set -u
splyx=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
head -c 20000000 /dev/zero | tr '\0' 'x' | fold -w 79 > "$scratch/big.txt"
"$splyx" "$scratch/big.txt" 2>"$scratch/stderr" | head -c 10 >/dev/null
status=${PIPESTATUS[0]}
if [ "$status" -ne 141 ]; then
  echo "FAIL: status $status, expected 141 (killed by SIGPIPE)"
  exit 1
fi
if [ -s "$scratch/stderr" ]; then
  echo "FAIL: unexpected message: $(cat "$scratch/stderr")"
  exit 1
fi
echo "1 passed, 0 failed"
