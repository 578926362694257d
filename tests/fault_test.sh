#!/usr/bin/env bash
# Faults that the case runner cannot set up: a closed standard output, a line of 200 MB, and
# (only with SPLYX_LARGE_TESTS=1 and 8 GB free) a file over 2 GiB with an include after the
# 2 GiB mark, its output checked by size and checksum.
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

if [ "${SPLYX_LARGE_TESTS:-0}" = 1 ]; then
  free_kib=$(df -Pk . | awk 'NR == 2 { print $4 }')
  if [ "$free_kib" -lt 8000000 ]; then
    echo "skip a file over 2 GiB: less than 8 GB free here"
  else
    # 2.5 GiB of NUL bytes (a sparse file), then a line with an include, then one more line.
    hole=$((5 * 512 * 1024 * 1024))
    truncate -s "$hole" large.txt
    printf 'a%%include inner.txt%%b\nc\n' >> large.txt
    printf 'IN' > inner.txt
    "$splyx" large.txt ">out.txt" 2>stderr
    status=$?
    expected_sum=$({ head -c "$hole" /dev/zero; printf 'aINb\nc\n'; } | sha256sum | cut -d' ' -f1)
    actual_sum=$(sha256sum out.txt | cut -d' ' -f1)
    size=$(stat -c %s out.txt)
    if [ "$status" -eq 0 ] && [ "$size" -eq $((hole + 7)) ] && [ "$actual_sum" = "$expected_sum" ]; then
      pass "an include after the 2 GiB mark resumes in place"
    else
      fail "a file over 2 GiB: status $status, size $size, stderr [$(cat stderr)]"
    fi
  fi
else
  echo "skip a file over 2 GiB: set SPLYX_LARGE_TESTS=1 to run it"
fi

finish
