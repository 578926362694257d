# What the script tests share, sourced with the program under test as the first argument:
# `splyx`, its absolute path; a scratch directory that is the working directory and goes
# when the script ends; `pass` and `fail` to tally checks, and `finish`, which prints the
# tally as the last line and gives the script's status.
splyx=$(realpath "$1")
scratch=$(mktemp -d)
# Some tests take the write bit off files or directories they make.
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
passed=0
failed=0
fail() { echo "FAIL $1"; failed=$((failed + 1)); }
pass() { echo "ok   $1"; passed=$((passed + 1)); }
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
