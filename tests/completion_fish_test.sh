#!/usr/bin/env bash
# The fish completion offers only folders for --include-dir, as the next word and after "=",
# where each must come out as --include-dir=FOLDER/ once.
set -u
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
fish=$1
completion=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/work/incdir/inner" "$scratch/work/other"
cd "$scratch/work" || exit 1
touch incfile.txt incdir/part.txt
# fish keeps its variables and history under these; they must not be the user's.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home XDG_DATA_HOME=$scratch/home

# What fish offers for the command line `line`, the cursor at its end, without the
# descriptions, one a line and sorted.
offered() {
  # fish, not this shell, expands $argv.
  # shellcheck disable=SC2016
  "$fish" --no-config -c 'source $argv[1]; complete -C $argv[2]' "$completion" "$1" |
    cut -f1 | sort
}

# shellcheck source=support/completion_test.sh
source "$here/support/completion_test.sh"

expect "splyx --include-dir=inc" "--include-dir=incdir/"
expect "splyx --include-dir=" "--include-dir=incdir/
--include-dir=other/"
expect "splyx --include-dir=incdir/" "--include-dir=incdir/inner/"
expect "splyx --include-dir inc" "incdir/"
expect "splyx --include-dir " "incdir/
other/"
expect "splyx --diagnostics=" "--diagnostics=gnu
--diagnostics=json
--diagnostics=text"
expect "splyx --remap-columns=c" "--remap-columns=characters"
expect "splyx --st" "--strict
--strip-bom"

finish
