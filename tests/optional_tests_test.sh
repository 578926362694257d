#!/usr/bin/env bash
# Configuring needs neither GoogleTest nor Python 3 unless the tests are asked for: without
# them (hidden from find_package) the program configures with no tests, and
# -DSPLYX_BUILD_TESTS=ON fails.
set -u
cmake=$1 generator=$2 source=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON)
failures=0
if ! "$cmake" -S "$source" -B "$scratch/auto" -G "$generator" "${hidden[@]}" \
     >"$scratch/auto.log" 2>&1; then
  cat "$scratch/auto.log"
  echo "FAIL: without GoogleTest and Python 3 the default configure fails"
  failures=$((failures + 1))
elif ! grep -q 'Not building the tests' "$scratch/auto.log" ||
     [ -e "$scratch/auto/tests/CTestTestfile.cmake" ]; then
  cat "$scratch/auto.log"
  echo "FAIL: without GoogleTest and Python 3 the default configure still has the tests"
  failures=$((failures + 1))
fi
if "$cmake" -S "$source" -B "$scratch/on" -G "$generator" "${hidden[@]}" \
   -DSPLYX_BUILD_TESTS=ON >"$scratch/on.log" 2>&1; then
  echo "FAIL: -DSPLYX_BUILD_TESTS=ON configures without GoogleTest"
  failures=$((failures + 1))
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "1 passed, 0 failed"
