#!/usr/bin/env bash
# Every kind of destination that the output ('>NAME', '>>NAME', --output NAME) and the
# dependency file (--depfile NAME) can name, and what a run leaves there after a success, a
# failure, an input that is the output, a full disk, a file size limit or a signal. Each row
# looks at the target afterwards: its bytes, inode, link count, mode, owner and group (its
# ACL and user. attributes where the row set them), the exit status, the message, and that
# no temporary file is left beside the target or in the TMPDIR the run was given. A target
# that a run rewrites is either replaced by a new file with all of those but the inode
# (renamed over it) or written in place, keeping its inode: each kind of file says which.
set -u
# The program that runs another with system calls refused (tests/support/deny_calls.cpp).
deny_calls=$(realpath "$2")

# Rows that name /dev/stdout, /dev/null and the like, or that mount anything, run in a mount
# namespace of their own with a /dev of its own, so that a faulty build can replace or remove
# none of the machine's device files. As root the script starts itself again inside such a
# namespace; SPLYX_DESTINATION_TEST_INSIDE marks that run.
if [ "$(id -u)" -eq 0 ] && [ -z "${SPLYX_DESTINATION_TEST_INSIDE:-}" ] &&
  unshare -m --propagation private true 2>/dev/null; then
  exec env SPLYX_DESTINATION_TEST_INSIDE=1 unshare -m --propagation private bash "$0" "$@"
fi
# Mounts a fresh tmpfs on the namespace's /dev, over any before it, with only what the rows
# use (urandom for a build that draws its temporary names from it): a row that replaced one
# of them leaves the next row a whole /dev.
fill_dev() {
  mount -t tmpfs -o mode=755 tmpfs /dev &&
    ln -s /proc/self/fd /dev/fd && ln -s /proc/self/fd/0 /dev/stdin &&
    ln -s /proc/self/fd/1 /dev/stdout && ln -s /proc/self/fd/2 /dev/stderr &&
    mknod -m 666 /dev/null c 1 3 && mknod -m 666 /dev/full c 1 7 &&
    mknod -m 666 /dev/zero c 1 5 && mknod -m 666 /dev/urandom c 1 9
}
private_dev=0
if [ "$(id -u)" -ne 0 ]; then
  no_private_dev="they need root, for a mount namespace with a /dev of its own"
elif [ -z "${SPLYX_DESTINATION_TEST_INSIDE:-}" ]; then
  no_private_dev="unshare -m does not work here"
elif fill_dev; then
  private_dev=1
else
  umount /dev 2>/dev/null
  no_private_dev="no /dev of its own could be made in the namespace"
fi

source "$(dirname "${BASH_SOURCE[0]}")/support/script_test.sh" "$1"
umask 022
# The rows compare the names that /proc shows for open files with their own.
scratch=$(pwd -P)
# SIGQUIT and SIGXCPU would otherwise leave a core file in the row's directory.
ulimit -c 0

# Capabilities, probed once: the rows that need one that is missing are skipped, with a line.
acl_works=0
: >probe
if setfacl -m u:nobody:rw probe 2>/dev/null && setfattr -n user.probe -v 1 probe 2>/dev/null; then
  acl_works=1
fi
rm -f probe
# Another user, and the group it shares with the owner of another user's file.
other_uid=4242
other_gid=4243
other_users=0
if [ "$(id -u)" -eq 0 ] && setpriv --reuid=$other_uid --regid=$other_gid --clear-groups true 2>/dev/null; then
  other_users=1
  # The other user reaches the rows' directories and runs a copy of the program, whose own
  # directory may be closed to it.
  chmod 755 "$scratch"
  mkdir "$scratch/bin" && cp "$splyx" "$scratch/bin/splyx"
fi

# The inputs, the same for every row.
printf 'alpha\n' >a.txt
printf 'beta %%DM,W:world:%%hello %%M,W%%\n' >b.txt
printf 'before %%include missing.txt%%after\n' >m.txt
printf 'alpha\nbeta hello world\n' >body
printf 'alpha\nbefore ' >partial
printf 'result.txt: a.txt\n' >rules
for _ in $(seq 2000); do printf '%099d\n' 0; done >big.txt
# 850 KB, and an earlier output of 260 KB: both fit a 1200 KB disk, with the new text twice
# only where the earlier output's room is given back.
for _ in $(seq 8500); do printf '%099d\n' 1; done >mid.txt
for _ in $(seq 2600); do printf '%099d\n' 2; done >earlier_260k.txt
earlier=$'earlier output, longer than the new one\n'
missing_message='Unable to open file "missing.txt".  splyx abandoned
  reason: No such file or directory
  at m.txt:1'
long_name=$(printf 'n%.0s' $(seq 240)).txt

# Values of more than one line are shown on one, with \n for the line ends.
check() {
  if [ "$2" = "$3" ]; then
    pass "$label: $1"
  else
    fail "$label: $1: got [${2//$'\n'/\\n}], expected [${3//$'\n'/\\n}]"
  fi
}
# A file's first bytes, line ends shown, for a message.
show() { if [ -e "$1" ]; then head -c 80 "$1" | sed -z 's/\n/\\n/g'; else echo "(no file)"; fi; }
metadata() { stat -c "$1" "$2" 2>&1; }
acl_of() { getfacl -cp "$1" 2>&1; }
attributes_of() { getfattr -d --absolute-names "$1" 2>&1 | grep -v '^# file:'; }

# A row: a directory of its own under the scratch directory, with the inputs in work/, the
# working directory of the run, and an empty TMPDIR beside it.
rows=0
begin_row() {
  label=
  rows=$((rows + 1))
  dir=$scratch/row$rows
  work=$dir/work
  tmp=$dir/tmp
  mkdir -p "$work" "$tmp"
  cp "$scratch"/{a.txt,b.txt,m.txt,big.txt,mid.txt} "$work"/
  name=out.txt
  old=$earlier
  target='' file='' bytes_of=''
  before_meta='' before_mtime='' before_acl='' before_attributes=''
  watch=()
  allowed=()
  existed=1
  marked=0
  as=()
  program=$splyx
  owner_new=$(id -u):$(id -g)
  stdin_file=/dev/null
  want=$dir/want
  want_status=0
  want_err=
  want_prefix=0
  want_unchanged=0
  # Whether the kind of file is replaced by a rename where the run rewrites it (see spool).
  renames=0
  want_renamed=0
  after_checks=
  cleanup=
}
end_row() {
  if [ -n "$cleanup" ]; then $cleanup; fi
}
# As the other user, in a row whose files are set up for it.
as_other_user() {
  as=(setpriv "--reuid=$other_uid" "--regid=$other_gid" --clear-groups)
  program=$scratch/bin/splyx
  owner_new=$other_uid:$other_gid
  chown "$other_uid:$other_gid" "$tmp"
}

# What the target and its directories are like just before the run.
snapshot() {
  local index=0 watched
  for watched in "${watch[@]}"; do
    ls -A "$watched" >"$dir/listing$index"
    index=$((index + 1))
  done
  if [ -e "$file" ]; then
    before_meta=$(metadata '%i %h %a %u:%g' "$file")
    before_mtime=$(metadata %y "$file")
    if [ "$marked" = 1 ]; then
      before_acl=$(acl_of "$file")
      before_attributes=$(attributes_of "$file")
    fi
  fi
}

# Runs the program in the row's work directory with the row's TMPDIR and every signal at its
# default action, whatever the test's own caller ignores: the program must see to them.
invoke() { env --default-signal TMPDIR="$tmp" "${as[@]}" "$program" "$@"; }
run_splyx() {
  snapshot
  (cd "$work" && invoke "$@") <"$stdin_file" >"$dir/stdout" 2>"$dir/stderr"
  status=$?
}

# The checks every row makes once the run is over.
verify() {
  local index=0 watched left=
  local got=${bytes_of:-$file}
  if [ "$want_prefix" = 1 ]; then
    local size
    size=$(stat -c %s "$got" 2>/dev/null || echo 0)
    if [ "$size" -gt "${want_more_than:-0}" ] && cmp -s -n "$size" "$got" "$want"; then
      pass "$label: bytes (the first $size of the output)"
    else
      fail "$label: bytes: got $size bytes [$(show "$got")], expected more than ${want_more_than:-0} bytes of [$(show "$want")]"
    fi
  elif [ -e "$want" ]; then
    if cmp -s "$got" "$want"; then
      pass "$label: bytes"
    else
      fail "$label: bytes: got [$(show "$got")], expected [$(show "$want")]"
    fi
  fi
  if [ "$existed" = 1 ]; then
    local after_meta
    after_meta=$(metadata '%i %h %a %u:%g' "$file")
    read -r b_inode b_links b_mode b_owner <<<"$before_meta"
    read -r a_inode a_links a_mode a_owner <<<"$after_meta"
    if [ "$want_renamed" = 1 ]; then
      # A new file, with the old one's properties below.
      if [ "$a_inode" != "$b_inode" ]; then
        pass "$label: a new file took its place"
      else
        fail "$label: the file was written in place, not replaced (inode $a_inode)"
      fi
    else
      check "inode" "$a_inode" "$b_inode"
    fi
    check "link count" "$a_links" "$b_links"
    check "mode" "$a_mode" "$b_mode"
    check "owner:group" "$a_owner" "$b_owner"
    if [ "$marked" = 1 ]; then
      check "ACL" "$(acl_of "$file")" "$before_acl"
      check "user. attributes" "$(attributes_of "$file")" "$before_attributes"
    fi
    if [ "$want_unchanged" = 1 ]; then
      check "modification time" "$(metadata %y "$file")" "$before_mtime"
    fi
  else
    check "a new file's link count, mode and owner" \
      "$(metadata '%h %a %u:%g' "$file")" "1 644 $owner_new"
  fi
  check "exit status" "$status" "$want_status"
  if [ "$want_err" != "-" ]; then
    check "message" "$(cat "$dir/stderr")" "$want_err"
  fi
  # Anything new beside the target (or beside a link and its file) but the target itself and
  # what the row expects is a file left behind.
  for watched in "${watch[@]}"; do
    left+=$(ls -A "$watched" | grep -vxF -f "$dir/listing$index" |
      grep -vxF -e "$(basename "$file")" "${allowed[@]/#/-e}" | tr '\n' ' ')
    index=$((index + 1))
  done
  check "no temporary file beside the target" "$left" ""
  check "nothing left in TMPDIR" "$(ls -A "$tmp" | tr '\n' ' ')" ""
  if [ -n "$after_checks" ]; then $after_checks; fi
}

# The arguments that name the destination in FORM.
redirect() {
  case $1 in
    '>') redirection=(">$2") ;;
    '>>') redirection=(">>$2") ;;
    --output) redirection=(--output "$2") ;;
    --depfile) redirection=(--output result.txt --depfile "$2") ;;
    none) redirection=() ;;
  esac
}

# ---- Kinds of file target: each makes the target in the row's directory and says what to
# look at. `old` and `name` may have been set by the event beforehand.
kind_new() {
  kind_label="a new file"
  existed=0
  target=$name file=$work/$name self=$name
  watch=("$work")
}
kind_regular() {
  kind_label=${kind_label:-"a regular file"}
  printf '%s' "$old" >"$work/$name"
  # Bits no new file gets, so that a file made afresh shows.
  chmod 640 "$work/$name"
  target=$name file=$work/$name self=$name
  watch=("$work")
  renames=1
}
kind_hardlink() {
  kind_label="a hard-linked file"
  kind_regular
  ln "$work/$name" "$work/other-$name"
  self=other-$name
  renames=0
  after_checks=check_other_name
}
check_other_name() {
  if cmp -s "$work/other-$name" "$file"; then
    pass "$label: the other name shows the same bytes"
  else
    fail "$label: the other name holds [$(show "$work/other-$name")], the target [$(show "$file")]"
  fi
}
kind_acl() {
  kind_label="a file with an ACL and a user. attribute"
  kind_regular
  setfacl -m u:nobody:rw,g::---,m::rw "$file"
  setfattr -n user.note -v kept "$file"
  marked=1
}
kind_symlink() {
  kind_label="a symbolic link"
  mkdir "$work/real"
  printf '%s' "$old" >"$work/real/$name"
  chmod 604 "$work/real/$name"
  ln -s "real/$name" "$work/link-$name"
  target=link-$name file=$work/real/$name self=real/$name
  watch=("$work" "$work/real")
  renames=1
  after_checks=check_link
}
check_link() {
  if [ -L "$work/link-$name" ]; then
    check "the link stays a link to the file" "$(readlink "$work/link-$name")" "real/$name"
  else
    fail "$label: the link is no longer a link"
  fi
}
kind_long() {
  # 244 bytes: no room for ".NAME.XXXXXX.tmp" in a name of at most 255.
  kind_label="a 244-byte name"
  name=$long_name
  kind_regular
  # No room for the name that the spool takes for the rename: copied in.
  renames=0
}
kind_bind() {
  kind_label="a bind-mounted file"
  mkdir "$dir/source"
  printf '%s' "$old" >"$dir/source/$name"
  chmod 640 "$dir/source/$name"
  : >"$work/$name"
  mount --bind "$dir/source/$name" "$work/$name"
  target=$name file=$work/$name self=../source/$name
  watch=("$work" "$dir/source")
  cleanup="umount $work/$name"
  after_checks=check_still_mounted
}
check_still_mounted() {
  if awk -v point="$work/$name" '$5 == point { found = 1 } END { exit !found }' \
    /proc/self/mountinfo; then
    pass "$label: the file is still mounted there"
  else
    fail "$label: the mount is gone"
  fi
}
kind_read_only() {
  kind_label="a file on a read-only mount"
  kind_regular
  renames=0
  mount --bind "$file" "$file" && mount -o remount,bind,ro "$file"
  cleanup="umount $file"
  refusal="Read-only file system"
}
kind_full() {
  kind_label="a file on a full disk"
  mkdir "$work/full"
  mount -t tmpfs -o size=64k tmpfs "$work/full"
  old=$'earlier\n'
  printf '%s' "$old" >"$work/full/$name"
  chmod 640 "$work/full/$name"
  target=full/$name file=$work/full/$name
  watch=("$work/full")
  cleanup="umount $work/full"
  renames=1
}
kind_tight() {
  # Room for the spool beside the earlier output, and then for the earlier output's room
  # again, but not for the new text twice.
  kind_label=${kind_label:-"a file on a disk with room for its spool alone"}
  mkdir "$work/tight"
  mount -t tmpfs -o size=1200k tmpfs "$work/tight"
  old=$(cat "$scratch/earlier_260k.txt")$'\n'
  printf '%s' "$old" >"$work/tight/$name"
  chmod 640 "$work/tight/$name"
  target=tight/$name file=$work/tight/$name self=tight/$name
  watch=("$work/tight")
  cleanup="umount $work/tight"
  renames=1
}
kind_tight_linked() {
  kind_label="a hard-linked file on a disk with room for its spool alone"
  kind_tight
  ln "$file" "$work/tight/other-$name"
  renames=0
}
kind_new_full() {
  kind_full
  kind_label="a new file on a full disk"
  rm "$file"
  existed=0
}
kind_locked() {
  # The folder belongs to root and the file to the user who runs the program: no temporary
  # file can be made beside it.
  kind_label="a file in a folder that takes no new file"
  mkdir "$work/locked"
  printf '%s' "$old" >"$work/locked/$name"
  chmod 640 "$work/locked/$name"
  chown "$other_uid:$other_gid" "$work/locked/$name"
  target=locked/$name file=$work/locked/$name
  watch=("$work/locked")
  as_other_user
  # The spool is made in TMPDIR, from where it is copied in.
  renames=0
}
kind_foreign() {
  # Another user's file that the group may write, in a sticky folder: the program's user may
  # write it but neither rename nor remove it.
  kind_label=${kind_label:-"another user's file, written by a group member"}
  mkdir "$work/shared"
  chmod 1777 "$work/shared"
  printf '%s' "$old" >"$work/shared/$name"
  chown "nobody:$other_gid" "$work/shared/$name"
  chmod 664 "$work/shared/$name"
  target=shared/$name file=$work/shared/$name
  watch=("$work/shared")
  as_other_user
}
kind_foreign_root() {
  kind_label="another user's file, written by root"
  kind_foreign
  as=() program=$splyx owner_new=0:0
  # Root may give the spool the file's owner, and rename in a sticky folder.
  renames=1
}
kind_unwritable() {
  kind_label="a file that may not be written"
  kind_regular
  chmod 444 "$file"
  chown "$other_uid:$other_gid" "$file"
  as_other_user
  refusal="Permission denied"
}

# ---- Events: each runs the program on the row's target and says what it must leave.
expect_output() {  # the bytes a run that wrote WHAT leaves, for this form
  : >"$want"
  if [ "$form" = '>>' ] && [ "$existed" = 1 ]; then printf '%s' "$old" >"$want"; fi
  cat "$1" >>"$want"
}
expect_unchanged() {
  printf '%s' "$old" >"$want"
  want_unchanged=1
}
event_ok() {
  event_label="success"
  if [ "$form" = --depfile ]; then
    allowed=(result.txt)
    redirect --depfile "$target"
    run_splyx a.txt "${redirection[@]}"
    expect_output "$scratch/rules"
  else
    redirect "$form" "$target"
    run_splyx a.txt b.txt "${redirection[@]}"
    expect_output "$scratch/body"
  fi
}
event_partial() {
  event_label="a missing include"
  redirect "$form" "$target"
  run_splyx a.txt m.txt "${redirection[@]}"
  expect_output "$scratch/partial"
  want_status=1 want_err=$missing_message
}
event_self() {
  event_label="input is output (command line)"
  redirect "$form" "$target"
  run_splyx a.txt "$self" "${redirection[@]}"
  expect_unchanged
  want_status=1 want_err="splyx: $self: input file is output file"
}
event_include() {
  event_label="input is output (included)"
  printf '%%include %s%%\n' "$self" >"$work/inc.txt"
  redirect "$form" "$target"
  run_splyx a.txt inc.txt "${redirection[@]}"
  # A file that this run made holds what was written until then, as after any failure.
  if [ "$existed" = 1 ]; then expect_unchanged; else expect_output "$scratch/a.txt"; fi
  want_status=1 want_err="splyx: $self: input file is output file
  at inc.txt:1"
}
plan_list() { name=parts.lst old=$'a.txt\n'; }
event_list() {
  event_label="input is output (--files-from)"
  redirect "$form" "$target"
  run_splyx --files-from "$target" "${redirection[@]}"
  expect_unchanged
  want_status=1 want_err="splyx: $target: input file is output file"
}
plan_stdin_list() { name=p2.lst old=$'a.txt\n'; }
event_stdin_list() {
  event_label="input is output (--files-from - from it)"
  redirect "$form" "$target"
  stdin_file=$file
  run_splyx --files-from - "${redirection[@]}"
  expect_unchanged
  want_status=1 want_err="splyx: -: input file is output file"
}
event_ulimit() {
  event_label="over ulimit -f"
  redirect "$form" "$target"
  snapshot
  (ulimit -f 10 && cd "$work" && invoke big.txt "${redirection[@]}") \
    </dev/null >"$dir/stdout" 2>"$dir/stderr"
  status=$?
  want_status=1 want_err="splyx: error writing $target: File too large"
  # A spool cut short never takes the file's place; a new file holds what it took.
  if [ "$existed" = 1 ]; then
    expect_unchanged
    want_err+=$'\n'"splyx: $target is left as it was"
  else
    head -c 10240 "$scratch/big.txt" >"$want"
  fi
}
event_full() {
  event_label="disk full"
  redirect "$form" "$target"
  run_splyx big.txt "${redirection[@]}"
  want_status=1 want_err="splyx: error writing $target: No space left on device"
  # The spool ran out of room: an earlier output stays as it was; a new file holds what it
  # took until the disk was full.
  if [ "$existed" = 1 ]; then
    expect_unchanged
    want_err+=$'\n'"splyx: $target is left as it was"
  else
    expect_output "$scratch/big.txt"
    want_prefix=1 want_more_than=0
  fi
}
event_tight() {
  # The spool fits; copied into the file, the new text would not, and room for it is asked
  # for before the file's first byte is overwritten. A rename needs no more room.
  event_label="room for the spool alone"
  redirect "$form" "$target"
  run_splyx mid.txt "${redirection[@]}"
  if [ "$renames" = 1 ] && [ "$form" != '>>' ]; then
    expect_output "$scratch/mid.txt"
  else
    expect_unchanged
    want_status=1 want_err="splyx: error writing $target: No space left on device
splyx: $target is left as it was"
  fi
}
event_sandboxed() {
  # A sandbox that refuses the system's copy between files with EPERM and the reserving of
  # room as a file system without it does: both have their way around.
  event_label="system copy and reserved room refused"
  as+=("$deny_calls" "copy_file_range=EPERM,fallocate=EOPNOTSUPP")
  redirect "$form" "$target"
  run_splyx mid.txt a.txt "${redirection[@]}"
  cat "$scratch/mid.txt" "$scratch/a.txt" >"$dir/sandboxed"
  expect_output "$dir/sandboxed"
}
event_no_unnamed() {
  # A file system that makes no unnamed file: the spool is a hidden file beside the target,
  # which is renamed over it or removed.
  as+=("$deny_calls" open_tmpfile=EOPNOTSUPP)
  event_ok
  event_label="no unnamed spool"
}
event_refused() {
  event_label="refused at the start"
  redirect "$form" "$target"
  run_splyx a.txt "${redirection[@]}"
  expect_unchanged
  want_status=1 want_err="splyx: unable to open output file $target
  reason: $refusal"
}
event_depfile_is_output() {
  event_label="the dependency file is the output"
  run_splyx a.txt --output "$target" --depfile "$target"
  expect_unchanged
  want_status=1 want_err="splyx: $target: dependency file is output file"
}
event_depfile_is_input() {
  event_label="the dependency file is an input"
  allowed=(result.txt)
  run_splyx a.txt "$target" --output result.txt --depfile "$target"
  expect_unchanged
  want_status=1 want_err="splyx: $target: dependency file is input file $target"
}
# The state letter of a process (Z once it has ended and waits to be reaped), or nothing.
process_state() { sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$1/status" 2>/dev/null; }
# A signal mid-run: the second input is a pipe that is open for writing but never written,
# so that the run waits on it; the signal comes once the program has it open. Until its exec
# the background process is a shell, which ignores SIGINT and SIGQUIT and holds the pipe on
# descriptor 9, and then env: the signal waits until the process is the program itself, and
# env gives the program every signal at its default, whatever the shell ignored. A run that
# the signal does not end is killed after ten seconds, and so fails its row, rather than
# waiting on the pipe for ever.
interrupt() {
  local signal=$1 pid ready=0 executable
  executable=$(realpath "$program")
  mkfifo "$work/never"
  exec 9<>"$work/never"
  redirect "$form" "$target"
  snapshot
  (cd "$work" && exec env --default-signal TMPDIR="$tmp" "${as[@]}" "$program" \
    a.txt never "${redirection[@]}" 9>&-) </dev/null >"$dir/stdout" 2>"$dir/stderr" &
  pid=$!
  for _ in $(seq 400); do
    case $(process_state "$pid") in '' | Z) break ;; esac
    if [ "$(readlink "/proc/$pid/exe")" = "$executable" ] &&
      find "/proc/$pid/fd" -lname "$work/never" 2>/dev/null | grep -q .; then
      ready=1
      break
    fi
    sleep 0.05
  done
  if [ "$ready" = 0 ]; then
    fail "${label:-$kind_label, $form, $event_label}: the program never had the pipe open"
  fi
  # The shell's word of the job's end, whenever it comes, goes with the rest to /dev/null.
  {
    kill -s "$signal" "$pid"
    for _ in $(seq 200); do
      case $(process_state "$pid") in '' | Z) break ;; esac
      sleep 0.05
    done
    case $(process_state "$pid") in '' | Z) ;; *)
      fail "${label:-$kind_label, $form, $event_label}: SIG$signal did not end the run"
      kill -s KILL "$pid"
      ;;
    esac
    wait "$pid"
  } 2>/dev/null
  status=$?
  exec 9>&-
  rm "$work/never"
  expect_unchanged
  want_status=$((128 + $(kill -l "$signal"))) want_err=-
}
event_term() { event_label="SIGTERM mid-run"; interrupt TERM; }
event_quit() { event_label="SIGQUIT mid-run"; interrupt QUIT; }
event_no_unnamed_term() {
  event_label="no unnamed spool, SIGTERM mid-run"
  as+=("$deny_calls" open_tmpfile=EOPNOTSUPP)
  interrupt TERM
}

# KIND FORM EVENT: one row of the table below.
row() {
  local kind=$1 event=$3
  form=$2
  begin_row
  kind_label=
  refusal=
  if [ "$form" = --depfile ]; then name=out.d; fi
  if declare -F "plan_$event" >/dev/null; then "plan_$event"; fi
  "kind_$kind"
  "event_$event"
  label="$kind_label, $form, $event_label"
  if [ "$renames" = 1 ] && [ "$form" != '>>' ] && [ "$want_unchanged" = 0 ]; then
    want_renamed=1
  fi
  verify
  end_row
}

file_rows=(
  "new > ok" "new >> ok" "new > partial" "new > include" "new > ulimit"
  "regular > ok" "regular >> ok" "regular --output ok" "regular > partial" "regular >> partial"
  "regular > self" "regular >> self" "regular > include" "regular >> include"
  "regular --output list" "regular >> list" "regular --output stdin_list"
  "regular > term" "regular > quit" "regular >> term" "regular > ulimit" "regular >> ulimit"
  "regular > sandboxed" "regular >> sandboxed" "hardlink > sandboxed"
  "regular > no_unnamed" "hardlink > no_unnamed" "regular > no_unnamed_term"
  "hardlink > ok" "hardlink >> ok" "hardlink > partial" "hardlink > self"
  "symlink > ok" "symlink >> ok" "symlink > partial" "symlink > self" "symlink > include"
  "symlink > term"
  "long > ok" "long >> ok" "long > partial" "long > self" "long > term"
  "new --depfile ok" "hardlink --depfile ok" "symlink --depfile ok" "long --depfile ok"
  "regular --depfile depfile_is_output" "regular --depfile depfile_is_input"
)
acl_rows=("acl > ok" "acl >> ok" "acl > partial" "acl > self" "acl > term" "acl --depfile ok")
mount_rows=(
  "bind > ok" "bind >> ok" "bind > self" "bind > term"
  "read_only > refused" "read_only >> refused"
  "full > full" "full >> full" "new_full > full"
  "tight > tight" "tight >> tight" "tight_linked > tight" "tight_linked >> tight"
)
user_rows=(
  "locked > ok" "locked >> ok" "locked > term"
  "foreign > ok" "foreign >> ok" "foreign_root > ok" "foreign_root >> ok"
  "unwritable > refused" "unwritable >> refused"
)
for entry in "${file_rows[@]}"; do row $entry; done
if [ "$acl_works" = 1 ]; then
  for entry in "${acl_rows[@]}"; do row $entry; done
else
  echo "skip ACL rows: setfacl or setfattr does not work on $(df -P . | awk 'NR == 2 { print $6 }')"
fi
if [ "$private_dev" = 1 ]; then
  for entry in "${mount_rows[@]}"; do row $entry; done
else
  echo "skip bind mounts, read-only mounts and full disks: $no_private_dev"
fi
if [ "$other_users" = 1 ]; then
  for entry in "${user_rows[@]}"; do row $entry; done
else
  echo "skip rows run as another user: they need root and setpriv"
fi

# The other signals whose default action ends the process: only that the run leaves no
# temporary file and the target as it was.
for signal in HUP INT PIPE ALRM USR1 USR2 VTALRM PROF XCPU; do
  form='>'
  begin_row
  kind_regular
  label="a regular file, >, SIG$signal mid-run"
  before=$(metadata '%i %y' "$file")
  interrupt "$signal"
  left=$(ls -A "$work" | grep -vxF -f "$dir/listing0" | tr '\n' ' ')
  check "no temporary file beside the target or in TMPDIR" "$left$(ls -A "$tmp")" ""
  if cmp -s "$file" "$want" && [ "$(metadata '%i %y' "$file")" = "$before" ]; then
    pass "$label: the target as it was (bytes, inode, modification time)"
  else
    fail "$label: the target changed: [$(show "$file")], inode and time [$(metadata '%i %y' "$file")], before [$before]"
  fi
  end_row
done

# ---- Open descriptors: the destination names a descriptor of the run, which the shell has
# opened onto a file in work/; the program writes at the descriptor's position.
descriptor_row() {  # DEST FORM [ulimit]
  local dest=$1 event=${3:-ok} fd args
  form=$2
  fill_dev
  begin_row
  case $dest in
    /dev/stdout | /dev/fd/1 | /proc/self/fd/1 | - | standard-output) fd=1 ;;
    /dev/stderr | /dev/fd/2) fd=2 ;;
    /dev/fd/3 | /proc/self/fd/3) fd=3 ;;
    /dev/stdin) fd=0 ;;
  esac
  if [ "$dest" = standard-output ]; then redirect none; else redirect "$form" "$dest"; fi
  watch=("$work")
  case $fd in
    1) name=out.txt where="onto a file opened with >" ;;
    0) name=out.txt where="onto a file opened with <> and read past its first line" ;;
    *) name=build.log where="onto a log opened with $fd>>" old=$'earlier log\n' ;;
  esac
  file=$work/$name
  if [ "$fd" = 0 ]; then old=$'header\n'$earlier; fi
  printf '%s' "$old" >"$file"
  chmod 640 "$file"
  if [ "$form" = --depfile ]; then
    args=(a.txt "${redirection[@]}") body=$scratch/rules allowed=(result.txt)
  else
    args=(a.txt b.txt "${redirection[@]}") body=$scratch/body
  fi
  label="$dest $where, $form"
  if [ "$dest" = standard-output ]; then label="standard output $where"; fi
  # The entry of /dev that the name goes through: /dev/fd for /dev/fd/1.
  case $dest in /dev/*)
    watch+=(/dev)
    dev_entry=${dest%/*[0-9]}
    dev_link=$(readlink "$dev_entry")
    after_checks=check_dev_link
    ;;
  esac
  snapshot
  if [ "$event" = ulimit ]; then
    label+=", over ulimit -f"
    (ulimit -f 10 && cd "$work" && invoke big.txt "${redirection[@]}" >"$name") \
      </dev/null 2>"$dir/stderr"
    status=$?
    head -c 10240 "$scratch/big.txt" >"$want"
    local named=$dest
    case $dest in - | standard-output) named="standard output" ;; esac
    want_status=1 want_err="splyx: error writing $named: File too large"
  else
    label+=", success"
    case $fd in
      1) (cd "$work" && { printf 'header\n'; invoke "${args[@]}"; s=$?; printf 'footer\n'
           exit "$s"; } >"$name") </dev/null 2>"$dir/stderr" ;;
      2) (cd "$work" && invoke "${args[@]}" 2>>"$name") </dev/null 2>"$dir/stderr" ;;
      3) (cd "$work" && invoke "${args[@]}" 3>>"$name") </dev/null 2>"$dir/stderr" ;;
      0) (cd "$work" && { read -r _; invoke "${args[@]}"; } <>"$name") 2>"$dir/stderr" ;;
    esac
    status=$?
    case $fd in
      1) { printf 'header\n'; cat "$body"; printf 'footer\n'; } >"$want" ;;
      0) { printf 'header\n'; cat "$body"; tail -c +$((1 + $(stat -c %s "$body"))) \
             <<<"$earlier" | head -c -1; } >"$want" ;;
      *) { printf '%s' "$old"; cat "$body"; } >"$want" ;;
    esac
    # Standard error is the destination of the fd 2 rows: a message shows in its bytes.
    if [ "$fd" = 2 ]; then want_err=-; fi
  fi
  verify
}
check_dev_link() {
  if [ -L "$dev_entry" ]; then
    check "$dev_entry stays a link to $dev_link" "$(readlink "$dev_entry")" "$dev_link"
  else
    fail "$label: $dev_entry is no longer a link"
  fi
}

# ---- Devices and named pipes: opened by name, written directly, and still what they were.
device_row() {  # DEST FORM, DEST one of /dev/null, /dev/full, fifo
  local dest=$1 reader
  form=$2
  fill_dev
  begin_row
  if [ "$dest" = fifo ]; then
    mkfifo "$work/pipe"
    file=$work/pipe target=pipe want_type="fifo 0:0" label="a named pipe, $form"
    watch=("$work")
    bytes_of=$dir/from_pipe
    # Long enough for a loaded machine: a reader gone before the program opens the pipe
    # would leave the program waiting for one.
    timeout 30 cat "$work/pipe" >"$bytes_of" &
    reader=$!
  else
    file=$dest target=$dest label="$dest, $form"
    want_type="character special file $(stat -c '%t:%T' "$dest")"
    watch=(/dev "$work")
  fi
  after_checks=check_device
  redirect "$form" "$target"
  if [ "$form" = --depfile ]; then
    allowed=(result.txt)
    run_splyx a.txt "${redirection[@]}"
    body=$scratch/rules
  else
    run_splyx a.txt b.txt "${redirection[@]}"
    body=$scratch/body
  fi
  if [ "$dest" = fifo ]; then
    wait "$reader"
    cp "$body" "$want"
  fi
  if [ "$dest" = /dev/full ]; then
    label+=", the device is full"
    want_status=1 want_err="splyx: error writing /dev/full: No space left on device"
  else
    label+=", success"
  fi
  verify
}
check_device() {
  check "stays what it was" "$(stat -c '%F %t:%T' "$file")" "$want_type"
}

descriptor_rows=(
  "/dev/stdout >" "/dev/stdout >>" "/dev/stdout --output" "/dev/fd/1 >" "/proc/self/fd/1 >>"
  "- --output" "/dev/stderr >" "/dev/stderr --output" "/dev/fd/2 >>" "/dev/fd/3 >"
  "/proc/self/fd/3 >>" "/dev/stdin >"
  "/dev/stderr --depfile" "/dev/stdout --depfile" "/dev/fd/3 --depfile"
  "standard-output none ulimit" "- --output ulimit" "/dev/stdout > ulimit"
)
device_rows=(
  "/dev/null >" "/dev/null >>" "/dev/null --output" "/dev/full >" "/dev/full >>"
  "fifo >" "fifo >>" "/dev/null --depfile" "/dev/full --depfile" "fifo --depfile"
)
if [ "$private_dev" = 1 ]; then
  for entry in "${descriptor_rows[@]}"; do descriptor_row $entry; done
  for entry in "${device_rows[@]}"; do device_row $entry; done
else
  echo "skip descriptors, devices and named pipes: $no_private_dev"
fi

finish
