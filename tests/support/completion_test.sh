# What the completion tests share, sourced after the script defines `offered LINE`, which
# prints what its shell offers for the command line LINE, one a line and sorted: `expect LINE
# EXPECTED` counts a failure when that differs from EXPECTED, and `finish` prints the tally
# as the last line and gives the script's status.
failures=0
expect() {
  local line=$1 expected=$2 got
  got=$(offered "$line")
  if [ "$got" != "$expected" ]; then
    echo "FAIL: [$line] offers:"
    echo "$got"
    echo "expected:"
    echo "$expected"
    failures=$((failures + 1))
  fi
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
  fi
  echo "1 passed, 0 failed"
}
