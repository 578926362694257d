#!/usr/bin/env bash
# A reader that goes away ends the run as it ends cat: by the pipe signal, with no message.
# Where the signal is ignored, the failed write says the same: status 1, no message.
set -u
splyx=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
head -c 20000000 /dev/zero | tr '\0' 'x' | fold -w 79 > "$scratch/big.txt"
failures=0
check() {
  local what=$1 status=$2 expected=$3
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL: $what: status $status, expected $expected"
    failures=$((failures + 1))
  fi
  if [ -s "$scratch/stderr" ]; then
    echo "FAIL: $what: unexpected message: $(cat "$scratch/stderr")"
    failures=$((failures + 1))
  fi
}
"$splyx" "$scratch/big.txt" 2>"$scratch/stderr" | head -c 10 >/dev/null
check "killed by SIGPIPE" "${PIPESTATUS[0]}" 141
# A signal ignored when the program starts stays ignored in it.
(trap '' PIPE; exec "$splyx" "$scratch/big.txt" 2>"$scratch/stderr") | head -c 10 >/dev/null
check "SIGPIPE ignored" "${PIPESTATUS[0]}" 1
# Read from a pipe, the text is collected, and past a few blocks a process of the program's
# own writes it into the pipe: its failed write ends the run the same way.
"$splyx" - <"$scratch/big.txt" 2>"$scratch/stderr" | (head -c 3000000 >/dev/null; sleep 0.2)
check "killed by SIGPIPE, the writing process's write" "${PIPESTATUS[0]}" 141
(trap '' PIPE; exec "$splyx" - <"$scratch/big.txt" 2>"$scratch/stderr") |
  (head -c 3000000 >/dev/null; sleep 0.2)
check "SIGPIPE ignored, the writing process's write" "${PIPESTATUS[0]}" 1
if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "4 passed, 0 failed"
