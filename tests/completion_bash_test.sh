#!/usr/bin/env bash
# The bash completion offers the options, file names for inputs and option values, and only
# directories after --include-dir.
set -u
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
completion=$(realpath "$1")
bash_completion=${2:-/usr/share/bash-completion/bash_completion}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
mkdir -p dir.one dir.two/inner
touch file.txt dir.one/part.txt
# bash-completion reads the terminal's settings; without a terminal it must not fail.
# shellcheck disable=SC1090
source "$bash_completion" 2>/dev/null
# shellcheck disable=SC1090
source "$completion"

# What the completion offers for the command line `line`, the cursor at its end, one a line
# and sorted.
offered() {
  local line=$1
  COMP_LINE=$line
  COMP_POINT=${#line}
  # Split as readline splits: "=" is a word of its own (it is in COMP_WORDBREAKS).
  read -r -a COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *[\ =] ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _splyx splyx "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

# shellcheck source=support/completion_test.sh
source "$here/support/completion_test.sh"

expect "splyx --in" "--include-dir"
expect "splyx --" "--
--check
--define
--depfile
--depfile-target
--diagnostics=
--durable
--files-from
--files0-from
--help
--if-changed
--include-dir
--line-markers
--output
--remap
--remap-chain
--remap-columns=
--source-map
--strict
--strip-bom
--trace
--version
--warnings"
expect "splyx --diagnostics=" "gnu
json
text"
expect "splyx --remap x.map --remap-columns " "bytes
characters
display"
expect "splyx --remap x.map --remap-columns=d" "display"
expect "splyx --diagnostics j" "json"
expect "splyx --include-dir " "dir.one
dir.two"
expect "splyx --include-dir dir.t" "dir.two"
expect "splyx --include-dir=dir.t" "dir.two"
expect "splyx --output fi" "file.txt"
expect "splyx --files-from=fi" "file.txt"
expect "splyx --files0-from=dir.o" "dir.one"
expect "splyx --files0" "--files0-from"
expect "splyx --include-dir=" "dir.one
dir.two"
expect "splyx fi" "file.txt"
expect "splyx dir.one/" "dir.one/part.txt"
# After -- every word is an input, whatever it begins with.
expect "splyx -- --in" ""
expect "splyx --define " ""

finish
