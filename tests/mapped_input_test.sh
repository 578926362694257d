#!/usr/bin/env bash
# Long regular inputs, which the reader looks at through views of the file and copies or
# writes from there while their text runs without a keyword: the output must be what the
# reading of standard input (through a pipe, never viewed) gives, wherever the directives
# stand, and a file that shrinks while it is viewed must end the run with a read error, never
# a signal.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/support/script_test.sh" "$1"

# Plain text of `size` bytes.
plain() { yes 'plain text plain text plain text plain text plain text plain text.' | head -c "$1"; }

printf 'INCLUDED %%M,m%% text\n' > inc.txt
# Directives around the multiples of 2 MiB (where views end), of a mebibyte and of 128 KiB
# (where blocks end), some of them cut by such an end, and long plain stretches between them.
: > main.txt
position=0
append() { printf '%s' "$1" >> main.txt; position=$((position + ${#1})); }
append_plain_to() {
  if [ "$1" -gt "$position" ]; then
    plain $(($1 - position)) >> main.txt
    position=$1
  fi
}
append '%DM,m:macro text:%'
for target in 40000 131060 1048570 2097148 2228220 3145720 4194303 6280000 6291455; do
  # A "%" that begins no directive, far into a view before the one cut by its end.
  if [ "$target" -eq 2097148 ]; then
    append_plain_to 1100000
    append ' 100% and %DAT begin no directive '
  fi
  append_plain_to "$target"
  case $((target % 3)) in
    0) append '%include inc.txt%' ;;
    1) append '%M,m%' ;;
    2) append '%DATE%' ;;
  esac
done
append_plain_to 6500000
append '%M,m%'
printf 'last line without a line feed' >> main.txt

export SOURCE_DATE_EPOCH=0
cat main.txt | "$splyx" - > from_pipe.txt 2>stderr_pipe
"$splyx" main.txt '>to_file.txt' 2>stderr_file
"$splyx" main.txt 2>stderr_stdout | cat > to_pipe.txt
if [ ! -s stderr_pipe ] && [ ! -s stderr_file ] && [ ! -s stderr_stdout ] &&
   grep -q 'INCLUDED macro text text' from_pipe.txt &&
   cmp -s from_pipe.txt to_file.txt && cmp -s from_pipe.txt to_pipe.txt; then
  pass "viewed and read text give the same output, to a file and to a pipe"
else
  fail "outputs differ: $(cmp from_pipe.txt to_file.txt; cmp from_pipe.txt to_pipe.txt)"
fi

# Near misses of the keywords in viewed text, one cut by the end of a view: the warnings are
# those of the text read through a pipe, each once.
: > near.txt
position=0
append_near() { printf '%s' "$1" >> near.txt; position=$((position + ${#1})); }
append_plain_near_to() {
  if [ "$1" -gt "$position" ]; then
    plain $(($1 - position)) >> near.txt
    position=$1
  fi
}
for target in 50000 1500000 2097148 2097150 4194299 5000000; do
  append_plain_near_to "$target"
  append_near ' %Include x% '
done
append_plain_near_to 5200000
cat near.txt | "$splyx" --warnings - > near_from_pipe.txt 2>warnings_pipe
"$splyx" --warnings near.txt '>near_to_file.txt' 2>warnings_file
if [ "$(wc -l < warnings_file)" -eq 6 ] && cmp -s near.txt near_to_file.txt &&
   [ "$(sed 's/^-:/near.txt:/' warnings_pipe)" = "$(cat warnings_file)" ]; then
  pass "near misses in viewed text are told once each, as in read text"
else
  fail "near misses: $(diff <(sed 's/^-:/near.txt:/' warnings_pipe) warnings_file | head -5)"
fi

# A file opened to be appended to takes no copy from the system's side: the viewed text is
# written from the views instead, behind what the file held.
printf 'held before\n' > appended.txt
"$splyx" main.txt '>>appended.txt' 2>stderr_append
if [ ! -s stderr_append ] && cmp -s <(printf 'held before\n'; cat from_pipe.txt) appended.txt; then
  pass "viewed text appended to a file follows what it held"
else
  fail "appended: [$(cat stderr_append)] $(cmp <(printf 'held before\n'; cat from_pipe.txt) appended.txt)"
fi

# A character device takes the viewed text written from the views; it must still be
# written, and a failure to write it must still be told.
plain 3000000 > plain.txt
"$splyx" main.txt '>/dev/null' 2>stderr_null
null_status=$?
"$splyx" plain.txt '>/dev/full' 2>stderr_full
full_status=$?
if [ "$null_status" -eq 0 ] && [ ! -s stderr_null ] && [ "$full_status" -eq 1 ] &&
   [ "$(cat stderr_full)" = 'splyx: error writing /dev/full: No space left on device' ]; then
  pass "viewed text goes to a character device, and a failed write there is an error"
else
  fail "character devices: status $null_status [$(cat stderr_null)], $full_status [$(cat stderr_full)]"
fi

# The output is a FIFO that this script drains: once splyx has written a few mebibytes it
# waits for the reader, and the input is cut short under it. (A read of a view past the new
# end, which the system answers with a bus error, is tested in platform/mapping_test.cpp.)
plain 64000000 > long.txt
rm -f out.fifo && mkfifo out.fifo
timeout 60 "$splyx" long.txt '>out.fifo' 2>stderr &
runner=$!
exec 3<out.fifo
head -c 4000000 <&3 > /dev/null
truncate -s 1000 long.txt
cat <&3 > /dev/null
exec 3<&-
wait "$runner"
status=$?
expected='splyx: error reading long.txt: the file shrank while it was being read'
if [ "$status" -eq 1 ] && [ "$(cat stderr)" = "$expected" ]; then
  pass "a file cut short while it is viewed ends the run with a read error"
else
  fail "cut short: status $status, stderr [$(cat stderr)]"
fi

# A run into an existing file, ended by a signal once it has copied its viewed text into the
# spool: the spool goes and the file keeps what it held. The run is one thread and starts no
# process, for the copies too. (The run waits for a writer of held.fifo, which it includes
# after 8 MB.)
plain 8000000 > signalled.txt
printf '%%include held.fifo%%\n' >> signalled.txt
# How many files other than signalled.txt the process PID holds open that are larger than
# SIZE bytes.
spools_of_size() {
  local descriptor count=0
  for descriptor in /proc/"$1"/fd/*; do
    [ "$(readlink "$descriptor")" = "$PWD/signalled.txt" ] && continue
    [ "$(stat -L -c %s "$descriptor" 2>/dev/null || echo 0)" -gt "$2" ] && count=$((count + 1))
  done
  echo "$count"
}
rm -f held.fifo && mkfifo held.fifo
for signal in TERM HUP; do
  printf 'as it was\n' > kept.txt
  "$splyx" signalled.txt '>kept.txt' 2>stderr_signal &
  runner=$!
  # The reader has reached the inclusion, where it waits to open the FIFO, once the spool
  # holds all the text before it. The spool has no name: it is the file of 8 MB that the run
  # holds open beside its input.
  waiting=no
  for _ in $(seq 400); do
    spooled=$(spools_of_size "$runner" 7999999)
    if [ "$spooled" -eq 1 ]; then
      waiting=yes
      break
    fi
    sleep 0.05
  done
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$runner/status" 2>/dev/null)
  children=$(ps -o pid= --ppid "$runner" | wc -l)
  kill -"$signal" "$runner"
  wait "$runner"
  status=$?
  left=$(ls -A | grep -c '\.tmp$')
  if [ "$waiting" = yes ] && [ "$threads" = 1 ] && [ "$children" -eq 0 ] &&
     [ "$status" -gt 128 ] && [ "$left" -eq 0 ] && [ "$(cat kept.txt)" = 'as it was' ]; then
    pass "SIG$signal after a copy into the spool leaves no spool, from a run of one thread"
  else
    fail "SIG$signal: waiting $waiting, $threads threads, $children children, status $status, $left spools left, kept.txt [$(cat kept.txt)]"
  fi
done

finish
