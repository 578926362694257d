#!/usr/bin/env bash
# The zsh completion, through zsh's own completion system at a pseudo-terminal: it offers
# the options, file names for inputs and option values, and only directories after
# --include-dir, as the next word and after "=".
set -u
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
zsh=$1
completion_dir=$(dirname "$(realpath "$2")")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/work/dir.one" "$scratch/work/dir.two/inner"
cd "$scratch/work" || exit 1
touch file.txt dir.one/part.txt
# No startup files of the user's: the shell that completes starts with -f, and its home is
# the scratch folder.
export HOME=$scratch/home ZDOTDIR=$scratch/home

# What zsh offers for the command line `line`, the cursor at its end, one a line and sorted.
offered() {
  timeout 60 "$zsh" -f "$here/support/zsh_completions.zsh" "$completion_dir" "$1"
}

# shellcheck source=support/completion_test.sh
source "$here/support/completion_test.sh"

expect "splyx --in" "--include-dir"
expect "splyx --i" "--if-changed
--include-dir"
expect "splyx --files" "--files-from
--files0-from"
expect "splyx --include-dir " "dir.one
dir.two"
expect "splyx --include-dir dir.t" "dir.two"
expect "splyx --include-dir=dir.t" "dir.two"
expect "splyx --include-dir=" "dir.one
dir.two"
expect "splyx --include-dir dir.two/" "inner"
expect "splyx --output fi" "file.txt"
expect "splyx --depfile " "dir.one
dir.two
file.txt"
expect "splyx --files0-from=dir.o" "dir.one"
expect "splyx fi" "file.txt"
expect "splyx dir.one/" "part.txt"
# After -- every word is an input, whatever it begins with.
expect "splyx -- --in" ""
expect "splyx --define " ""

finish
