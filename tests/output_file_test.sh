#!/usr/bin/env bash
# ">NAME" onto an existing file and the dependency file, where the case runner cannot look:
# permission bits, symbolic links, pipes and devices, a signal while the message is written,
# and that no temporary file is ever left in the directory.
set -u
# The program that runs another with system calls refused (tests/support/deny_calls.cpp).
deny_calls=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/support/script_test.sh" "$1"
check() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got [$2], expected [$3]"; fi; }
# Every name in a directory, hidden ones too, on one line.
listing() { ls -A "$1" | tr '\n' ' '; }

# Each check runs in a fresh directory of its own.
fresh() {
  cd "$scratch" && rm -rf work && mkdir work && cd work || exit 1
  printf 'alpha\n' > a.txt
}

fresh
printf 'earlier output, longer than the new one\n' > out.txt
chmod 640 out.txt
"$splyx" a.txt ">out.txt" 2>stderr
check "an existing output keeps its permission bits" "$(stat -c %a out.txt)" 640
check "an existing output is replaced" "$(cat out.txt)" alpha
check "no temporary file after a success" "$(listing .)" "a.txt out.txt stderr "

fresh
printf 'earlier\n' > out.txt
printf '%%include missing.txt%%\n' > main.txt
"$splyx" a.txt main.txt ">out.txt" 2>stderr
check "a failed run replaces the output with what was written" "$?:$(cat out.txt)" "1:alpha"
check "no temporary file after a failure" "$(listing .)" "a.txt main.txt out.txt stderr "

fresh
printf 'keep\n' > p.txt
"$splyx" a.txt p.txt ">p.txt" 2>stderr
check "an input that is the output leaves it as it was" "$?:$(cat p.txt)" "1:keep"
check "no temporary file after an input that is the output" "$(listing .)" "a.txt p.txt stderr "

fresh
printf 'keep\n' > p.txt
"$splyx" - ">p.txt" < p.txt 2>stderr
check "standard input that is the output leaves it as it was" "$?:$(cat p.txt)" "1:keep"
check "no temporary file after standard input that is the output" "$(listing .)" \
  "a.txt p.txt stderr "

# A link to a file in another directory: the file is replaced, the link stays a link, and the
# temporary file is made beside the file, where the rename can reach.
fresh
mkdir real
printf 'earlier\n' > real/target.txt
chmod 604 real/target.txt
ln -s real/target.txt link.txt
"$splyx" a.txt ">link.txt" 2>stderr
check "a linked output replaces the file linked to" "$(cat real/target.txt)" alpha
check "a linked output stays a link" "$(readlink link.txt)" real/target.txt
check "a linked output's file keeps its permission bits" "$(stat -c %a real/target.txt)" 604
check "no temporary file beside the link or the file" "$(listing .) $(listing real)" \
  "a.txt link.txt real stderr  target.txt "
printf 'keep\n' > real/target.txt
"$splyx" real/target.txt ">link.txt" 2>stderr
check "a linked output that is an input stays as it was" "$?:$(cat real/target.txt)" "1:keep"
check "the input that is a linked output is named" "$(cat stderr)" \
  "splyx: real/target.txt: input file is output file"

fresh
"$splyx" a.txt ">/dev/null" 2>stderr
check "the null device as the output" "$?:$(cat stderr)" "0:"
if [ -c /dev/null ]; then pass "the null device stays a device"; else fail "/dev/null is no device"; fi

fresh
mkfifo pipe
cat pipe > from_pipe &
reader=$!
"$splyx" a.txt ">pipe" 2>stderr
wait "$reader"
check "a named pipe as the output is written directly" "$(cat from_pipe)" alpha
if [ -p pipe ]; then pass "a named pipe stays a pipe"; else fail "the named pipe was replaced"; fi

# A signal while the message goes to standard error, whose reader is gone: the output is
# settled before the message is written.
fresh
printf 'earlier\n' > out.txt
printf 'keep\n' > p.txt
run_with_closed_stderr() {
  python3 -c '
import os, subprocess, sys
read_end, write_end = os.pipe()
os.close(read_end)
sys.exit(-subprocess.run(sys.argv[1:], stderr=write_end).returncode)' "$@"
}
run_with_closed_stderr "$splyx" a.txt missing.txt ">out.txt"
check "a failure whose message meets a closed pipe ends with the pipe signal" "$?" 13
check "a failed run stopped by the pipe signal still replaced the output" "$(cat out.txt)" alpha
run_with_closed_stderr "$splyx" p.txt ">p.txt"
check "an input that is the output, stopped by the pipe signal, left it as it was" \
  "$(cat p.txt)" keep
check "no temporary file after the pipe signal" "$(listing .)" "a.txt out.txt p.txt "

# Signals that end the run while the temporary file is open: it is removed, and the output
# file stays as it was. The input is a pipe that nobody writes, so that the run waits.
for signal in TERM INT HUP; do
  fresh
  printf 'earlier\n' > out.txt
  mkfifo never
  # A background job of a script starts with interrupts ignored: undo that in the child.
  python3 -c '
import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$splyx" never ">out.txt" 2>stderr &
runner=$!
# The run is waiting once its temporary file is there.
for _ in $(seq 100); do
  [ "$(ls -A | wc -l)" -gt 4 ] && break
  sleep 0.05
done
kill -s "$signal" "$runner"
{ wait "$runner"; } 2>/dev/null
check "SIG$signal ends the run with that signal" "$(($? - 128))" "$(kill -l "$signal")"
check "SIG$signal leaves the output as it was" "$(cat out.txt)" earlier
check "SIG$signal leaves no temporary file" "$(listing .)" "a.txt never out.txt stderr "
done

# A termination between the making of a named spool and the setting of the handlers that
# remove it, where the file system makes no unnamed file (here its opens are refused, as a
# file system without them refuses them): strace holds the run for two seconds at the first
# handler it sets after the spool is
# made, and the signal comes meanwhile. strace counts the calls of its own: a first run, traced
# and not held, tells which call that is, whatever a sanitizer's runtime sets before the run.
if ! command -v strace >/dev/null || ! strace -o /dev/null true 2>/dev/null; then
  if [ "${CI:-}" = true ]; then
    fail "a termination before the spool's handlers are set: strace is missing or cannot trace"
  else
    echo "skip a termination before the spool's handlers are set: it needs strace, able to trace"
  fi
else
  fresh
  printf 'earlier\n' > out.txt
  # LeakSanitizer, in a sanitized build, fails under a tracer.
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
  strace -qq -o "$scratch/trace" -e trace=openat,rt_sigaction \
    "$deny_calls" open_tmpfile=EOPNOTSUPP "$splyx" a.txt ">out.txt"
  # The calls that set or ask a handler, counted up to the one after the spool's creation.
  nth=$(awk '/O_CREAT/ && /\.out\.txt\.[a-z0-9]+\.tmp"/ { print n + 1; exit }
             /^rt_sigaction\(/ { n++ }' "$scratch/trace")
  printf 'earlier\n' > out.txt
  if [ -z "$nth" ]; then
    fail "a termination before the spool's handlers are set: the trace shows no spool"
  else
    strace -qq -o /dev/null -e trace=rt_sigaction \
      -e inject=rt_sigaction:delay_enter=2000000:when="$nth" \
      "$deny_calls" open_tmpfile=EOPNOTSUPP "$splyx" a.txt ">out.txt" &
    tracer=$!
    spooled=0
    for _ in $(seq 200); do
      [ -n "$(find . -maxdepth 1 -name '.out.txt.*.tmp')" ] && spooled=1 && break
      sleep 0.01
    done
    runner=$(cat "/proc/$tracer/task/$tracer/children" 2>/dev/null)
    [ -n "$runner" ] && kill -s TERM "$runner"
    { wait "$tracer"; } 2>/dev/null
    check "SIGTERM before the spool's handlers are set ends the run with that signal" \
      "$spooled:$?" "1:143"
    check "SIGTERM before the spool's handlers are set leaves the output as it was" \
      "$(cat out.txt)" earlier
    check "SIGTERM before the spool's handlers are set leaves no temporary file" \
      "$(listing .)" "a.txt out.txt "
  fi
fi

# A signal while the spool is copied into the output waits for the copy: the output then
# holds all of its old text or all of the new, never a part. Terminations sent at times spread
# over a whole run of a large input, so that some come during that copy. The old text is the
# longer, so that the copy ends by cutting the file to the new length.
fresh
yes 'a line of the new text, copied into the output at the end of the run' |
  head -c 60000000 > big.txt
yes 'a line of the earlier output, longer than the new one' | head -c 90000000 > earlier.txt
cp earlier.txt out.txt
start=$(date +%s%N)
"$splyx" big.txt ">out.txt"
run_time=$((($(date +%s%N) - start) / 1000))
torn=0
for step in $(seq 1 30); do
  cp earlier.txt out.txt
  "$splyx" big.txt ">out.txt" 2>stderr &
  runner=$!
  sleep "$(awk -v t="$run_time" -v s="$step" 'BEGIN { printf "%.6f", t * s / 24 / 1e6 }')"
  kill -s TERM "$runner" 2>/dev/null
  { wait "$runner"; } 2>/dev/null
  cmp -s out.txt earlier.txt || cmp -s out.txt big.txt || torn=$((torn + 1))
done
check "a termination during the copy into the output leaves it whole" "$torn" 0
check "no temporary file after the terminations" "$(listing .)" \
  "a.txt big.txt earlier.txt out.txt stderr "

# A file size limit makes a write fail rather than end the process. The spool that it cut
# short never takes the output's place: the output stays as it was, and the message says so.
fresh
head -c 100000 /dev/zero > big.txt
printf 'earlier\n' > out.txt
(ulimit -f 10 && "$splyx" big.txt ">out.txt" 2>stderr)
check "a file size limit is a write error" "$?:$(cat stderr)" \
  "1:splyx: error writing out.txt: File too large
splyx: out.txt is left as it was"
check "a file size limit leaves the output as it was" "$(cat out.txt)" earlier
check "no temporary file after a file size limit" "$(listing .)" "a.txt big.txt out.txt stderr "

# The same limit met while standard input is copied in large blocks.
fresh
printf 'earlier\n' > out.txt
head -c 3000000 /dev/zero | (ulimit -f 1000 && "$splyx" - ">out.txt" 2>stderr)
check "a file size limit met by a copy of standard input is a write error" "$?:$(cat stderr)" \
  "1:splyx: error writing out.txt: File too large
splyx: out.txt is left as it was"
check "a copy of standard input cut short leaves the output as it was" "$(cat out.txt)" earlier
check "no temporary file after its failure" "$(listing .)" "a.txt out.txt stderr "

# The dependency file: a new one is made without going through a link named like a temporary
# file, and a link is written through, to the file it points to.
fresh
printf 'notes\n' > notes.txt
ln -s notes.txt out.d.tmp
"$splyx" a.txt ">out.txt" --depfile out.d 2>stderr
check "the dependency file is written" "$?:$(cat out.d)" "0:out.txt: a.txt"
check "a link named FILE.tmp is not followed" "$(cat notes.txt):$(readlink out.d.tmp)" \
  "notes:notes.txt"
check "no temporary file beside the dependency file" "$(listing .)" \
  "a.txt notes.txt out.d out.d.tmp out.txt stderr "
printf 'old rules\n' > out.d
ln -s notes.txt link.d
"$splyx" a.txt ">out.txt" --depfile link.d 2>stderr
check "a dependency file that is a link is written through it, and stays a link" \
  "$(cat notes.txt):$(readlink link.d)" "out.txt: a.txt:notes.txt"

if [ "$(id -u)" -ne 0 ]; then
  fresh
  printf 'read only\n' > out.txt
  chmod 444 out.txt
  "$splyx" a.txt ">out.txt" 2>stderr
  check "a read-only output is refused, not replaced" "$?:$(cat out.txt):$(cat stderr)" \
    "1:read only:splyx: unable to open output file out.txt
  reason: Permission denied"
  fresh
  mkdir locked
  printf 'earlier\n' > locked/out.txt
  chmod 555 locked
  "$splyx" a.txt ">locked/out.txt" 2>stderr
  check "an output in a directory that takes no new file is written directly" \
    "$?:$(cat locked/out.txt):$(listing locked)" "0:alpha:out.txt "
else
  echo "skip read-only files and directories: root may write them"
fi

finish
