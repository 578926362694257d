#!/usr/bin/env bash
# The inputs that are meant to be clean, the bundled example and the CMake test project, give
# no warning: under --strict their runs end with status 0 and nothing on standard error.
set -u
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$top/tests/support/script_test.sh" "$1"

check_clean() {
  local what=$1 folder=$2
  shift 2
  local status
  (cd "$folder" && "$splyx" --strict "$@" >/dev/null 2>"$OLDPWD/stderr_clean")
  status=$?
  if [ "$status" -eq 0 ] && [ ! -s stderr_clean ]; then
    pass "$what gives no warning"
  else
    fail "$what: status $status, stderr [$(cat stderr_clean)]"
  fi
}

check_clean "the bundled example" "$top/examples/report" main.txt
check_clean "the CMake test project" "$top/tests/cmake_project" --define WHO=world \
  --include-dir parts main.txt

finish
