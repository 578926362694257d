#!/usr/bin/env bash
# An including file that another process changes while the file it includes is read: the
# included file is a FIFO whose writer changes the includer before it writes. The includer
# is longer than the reader's block, so that the reader must reopen it after the inclusion;
# the reopen then finds the change, or the file gone, and ends the run.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/support/script_test.sh" "$1"

rest=$(head -c 300000 /dev/zero | tr '\0' 'r')
original="head %include fifo% $rest"
# The same size, other bytes.
printf '%s\n' "$original" | tr r w > rewritten.txt

# Runs splyx on the input $2 (main.txt by default) while a writer opens the FIFO, carries
# out the change given as the command $1, and writes "FROM-FIFO" into it.
run_with_change() {
  printf '%s\n' "$original" > main.txt
  # An old modification time, so that a rewrite within the same clock tick still shows.
  touch -d '2020-01-01 00:00:00' main.txt
  rm -f fifo && mkfifo fifo
  (exec 3>fifo; eval "$1"; printf 'FROM-FIFO' >&3) &
  writer=$!
  timeout 60 "$splyx" "${2:-main.txt}" ">out.txt" 2>stderr
  status=$?
  # A writer that splyx never met would wait for ever.
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
}

changed='splyx: main.txt changed while it was being read'
declare -A changes=(
  [replace]='printf "%s\n" "new text" > new.txt && mv new.txt main.txt'
  [truncate]=': > main.txt'
  [same-size rewrite]='dd if=rewritten.txt of=main.txt conv=notrunc status=none'
  # The modification time set back to what it was: only the status-change time shows it.
  # That time cannot be set back before the run, so the rewrite waits out the clock tick
  # of the file system's timestamps (a few milliseconds) in which main.txt was written.
  [same-size rewrite, old time]='sleep 0.05 &&
    dd if=rewritten.txt of=main.txt conv=notrunc status=none &&
    touch -d "2020-01-01 00:00:00" main.txt'
  [remove]='rm main.txt'
)
declare -A messages=(
  [replace]=$changed
  [truncate]=$changed
  [same-size rewrite]=$changed
  [same-size rewrite, old time]=$changed
  [remove]=$'Unable to open file "main.txt".  splyx abandoned\n  reason: No such file or directory'
)
for name in replace truncate "same-size rewrite" "same-size rewrite, old time" remove; do
  run_with_change "${changes[$name]}"
  if [ "$status" -eq 1 ] && [ "$(cat stderr)" = "${messages[$name]}" ] &&
     ! grep -q 'new text\|www' out.txt; then
    pass "$name"
  else
    fail "$name: status $status, stderr [$(cat stderr)]"
  fi
done

# An includer that is itself included: the message names the inclusion on the way to it.
printf 'top\n%%include main.txt%%\n' > top.txt
run_with_change "${changes[replace]}" top.txt
if [ "$status" -eq 1 ] && [ "$(cat stderr)" = "$changed"$'\n  included from top.txt:2' ]; then
  pass "included includer"
else
  fail "included includer: status $status, stderr [$(cat stderr)]"
fi

# The same run with nothing changed goes through and writes everything.
run_with_change ':'
if [ "$status" -eq 0 ] && [ ! -s stderr ] &&
   [ "$(cat out.txt)" = "head FROM-FIFO $rest" ]; then
  pass "unchanged"
else
  fail "unchanged: status $status, stderr [$(cat stderr)]"
fi

finish
