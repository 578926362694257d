#!/usr/bin/env bash
# Faults that the case runner cannot set up: a closed standard output, a line of 200 MB, and
# a sparse file over 2 GiB with an include after the 2 GiB mark, its output into a pipe and
# (with 8 GB free) into a file.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/support/script_test.sh" "$1"

printf 'alpha\n' > a.txt
"$splyx" a.txt >&- 2>stderr
status=$?
if [ "$status" -eq 1 ] && [ "$(cat stderr)" = "splyx: error writing standard output: Bad file descriptor" ]; then
  pass "closed standard output is a write error"
else
  fail "closed standard output: status $status, stderr [$(cat stderr)]"
fi

# One line of 200 MB with a directive at its end, read in one piece.
{ head -c 200000000 /dev/zero | tr '\0' 'x'; printf '%%DM,A:tail:%%%%M,A%%\n'; } > long.txt
{ head -c 200000000 /dev/zero | tr '\0' 'x'; printf 'tail\n'; } > expected.txt
if "$splyx" long.txt ">out.txt" 2>stderr && cmp -s out.txt expected.txt; then
  pass "a line of 200 MB in one piece"
else
  fail "a line of 200 MB: $(cat stderr)"
fi
rm -f long.txt expected.txt out.txt

# A file over 2 GiB with an include past the 2 GiB mark: a sparse file of 2 GiB and 1000 NUL
# bytes, then a line with an include, then one more line. The run reads through the hole (a
# view of one costs little) and, after the include, must open the file again and go on in
# place, beyond 2^31. Its output, into a pipe, is the hole's bytes (head -c takes no more than
# it gives), then the rest.
hole=$(((1 << 31) + 1000))
truncate -s "$hole" large.txt
printf 'a%%include inner.txt%%b\nc\n' >> large.txt
printf 'IN' > inner.txt
"$splyx" large.txt 2>stderr |
  { head -c "$hole" | cmp -s -n "$hole" - /dev/zero && echo "$hole NUL bytes"; cat; } > rest
status=${PIPESTATUS[0]}
if [ "$status" -eq 0 ] && [ "$(cat rest)" = "$hole NUL bytes"$'\naINb\nc' ]; then
  pass "an include after the 2 GiB mark resumes in place"
else
  fail "a file over 2 GiB: status $status, output after the hole [$(head -c 80 rest)], stderr [$(cat stderr)]"
fi
rm -f rest

# The same into a file, where one is written past 2 GiB: only where 2 GiB of it fit easily.
free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt 8000000 ]; then
  echo "skip an output file over 2 GiB: less than 8 GB free here"
else
  "$splyx" large.txt ">out.txt" 2>stderr
  status=$?
  size=$(stat -c %s out.txt)
  if [ "$status" -eq 0 ] && [ "$size" -eq $((hole + 7)) ] && cmp -s -n "$hole" out.txt /dev/zero &&
    [ "$(tail -c 7 out.txt)" = $'aINb\nc' ]; then
    pass "an output file over 2 GiB holds the hole, then the rest"
  else
    fail "an output file over 2 GiB: status $status, size $size, stderr [$(cat stderr)]"
  fi
  rm -f out.txt
fi
rm -f large.txt

finish
