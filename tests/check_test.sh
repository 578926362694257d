#!/usr/bin/env bash
# --check, where the case runner cannot look: an output's inode, link count, mode and times
# stay as they were, no temporary file is made beside it or in TMPDIR, a named pipe is not
# opened, and an output that is a descriptor gets nothing while an input that is its file
# is still refused.
set -u

# Rows that name /dev/stdout run in a mount namespace of their own with a /dev of its own, so
# that a faulty build can replace or remove none of the machine's device files. As root the
# script starts itself again inside such a namespace; SPLYX_CHECK_TEST_INSIDE marks that run.
if [ "$(id -u)" -eq 0 ] && [ -z "${SPLYX_CHECK_TEST_INSIDE:-}" ] &&
  unshare -m --propagation private true 2>/dev/null; then
  exec env SPLYX_CHECK_TEST_INSIDE=1 unshare -m --propagation private bash "$0" "$@"
fi
private_dev=0
if [ -n "${SPLYX_CHECK_TEST_INSIDE:-}" ] &&
  mount -t tmpfs -o mode=755 tmpfs /dev &&
  ln -s /proc/self/fd /dev/fd && ln -s /proc/self/fd/1 /dev/stdout &&
  ln -s /proc/self/fd/2 /dev/stderr && mknod -m 666 /dev/null c 1 3 &&
  mknod -m 666 /dev/urandom c 1 9; then
  private_dev=1
fi

source "$(dirname "${BASH_SOURCE[0]}")/support/script_test.sh" "$1"
check() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got [$2], expected [$3]"; fi; }
listing() { ls -A "$1" | tr '\n' ' '; }
# Everything about a file that a write or a replacement would change.
state_of() { stat -c '%i %h %a %s %y %z' "$1" && sha256sum <"$1"; }

fresh() {
  cd "$scratch" && rm -rf work tmp && mkdir work tmp && cd work || exit 1
  export TMPDIR="$scratch/tmp"
  printf 'alpha %%include part.txt%%\n' >a.txt
  printf 'part\n' >part.txt
  printf '%%include missing.txt%%\n' >m.txt
  for _ in $(seq 3000); do printf '%099d\n' 0; done >big.txt
  printf 'earlier output\n' >out.txt
  chmod 640 out.txt
  # Times in the past, so that a change within the same second would still show.
  touch -d '2001-02-03 04:05:06.123456789' out.txt
}

for redirection in ">out.txt" ">>out.txt" "--output=out.txt"; do
  for inputs in "a.txt big.txt" "a.txt m.txt"; do
    fresh
    before=$(state_of out.txt)
    # A spool made and removed again would still have changed the directories' times.
    folders=$(stat -c '%y' . "$TMPDIR")
    "$splyx" --check $inputs "$redirection" 2>"$scratch/stderr"
    status=$?
    expected_status=0
    [ "$inputs" = "a.txt m.txt" ] && expected_status=1
    row="--check $inputs $redirection"
    check "$row: the status of the run" "$status" "$expected_status"
    check "$row: the output stays as it was" "$(state_of out.txt)" "$before"
    check "$row: no temporary file, then or now" \
      "$(listing .)|$(listing "$TMPDIR")|$(stat -c '%y' . "$TMPDIR")" \
      "a.txt big.txt m.txt out.txt part.txt ||$folders"
  done
done

fresh
"$splyx" --check a.txt ">new.txt" --depfile new.d 2>stderr
check "a new name is not made, and the dependency file is" "$?:$(listing .)" \
  "0:a.txt big.txt m.txt new.d out.txt part.txt stderr "
check "the dependency file names the output that was not made" "$(cat new.d)" \
  "new.txt: a.txt \\
  part.txt
part.txt:"

# A run that writes would wait here for a reader; a check opens nothing.
fresh
mkfifo pipe
timeout 10 "$splyx" --check a.txt ">pipe" 2>stderr
check "a named pipe as the output is not opened" "$?:$(cat stderr)" "0:"
if [ -p pipe ]; then pass "the named pipe stays a pipe"; else fail "the named pipe was replaced"; fi

# Standard output onto a regular file, the output when none is named.
fresh
before=$(state_of out.txt)
"$splyx" --check a.txt big.txt >>out.txt 2>stderr
check "standard output onto a file gets nothing" "$?:$(state_of out.txt)" "0:$before"
"$splyx" --check a.txt out.txt >>out.txt 2>stderr
check "an input that is standard output's file is refused" "$?:$(cat stderr)" \
  "1:splyx: out.txt: input file is output file"
check "standard output's file stays as it was after the refusal" "$(state_of out.txt)" "$before"
"$splyx" --check a.txt --depfile out.txt --depfile-target all >>out.txt 2>stderr
check "a dependency file that is standard output's file is refused" "$?:$(cat stderr)" \
  "1:splyx: out.txt: dependency file is output file"

if [ "$private_dev" -eq 1 ]; then
  fresh
  before=$(state_of out.txt)
  "$splyx" --check a.txt --output /dev/stdout >>out.txt 2>stderr
  check "/dev/stdout onto a file gets nothing" "$?:$(state_of out.txt)" "0:$before"
  "$splyx" --check a.txt out.txt --output /dev/stdout >>out.txt 2>stderr
  check "an input that is /dev/stdout's file is refused" "$?:$(cat stderr)" \
    "1:splyx: out.txt: input file is output file"
  "$splyx" --check a.txt --depfile /dev/stdout --depfile-target all >deps.txt 2>stderr
  check "/dev/stdout as the dependency file beside standard output is refused" \
    "$?:$(cat stderr):$(cat deps.txt)" "1:splyx: /dev/stdout: dependency file is output file:"
  if [ -L /dev/stdout ]; then pass "/dev/stdout stays a link"; else fail "/dev/stdout was replaced"; fi
else
  echo "skipped: the rows that name /dev/stdout, which need root for a /dev of their own"
fi

finish
