#!/bin/sh
# Counts the warnings that `splyx --warnings` gives on the text files of this machine, which
# nobody wrote for splyx: what it warns of there is noise, unless a file holds a real slip.
# Not run by ctest, as the corpus is the machine's own.
#
# Usage: tests/warning_corpus.sh [SPLYX] [FOLDER...]
#
# SPLYX is the program (default build/splyx); the folders default to the man pages, the
# documentation, the headers and the Python library. Every regular file under them is run
# alone (a definition in one must not reach the next, and a failure ends only its own run),
# each .gz file decompressed first into a scratch folder, which SCRATCH names to keep it
# (default: a temporary one, removed at the end). Prints each warning, with the file it came
# from, then how many warnings there were, in how many files of how many, and how many runs
# failed (a failure, such as an include that opens nowhere, is no warning and is not counted).
set -eu

here=$(dirname "$0")
splyx=${1:-$here/../build/splyx}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- /usr/share/man /usr/share/doc /usr/include /usr/lib/python3*
case $splyx in /*) ;; *) splyx=$PWD/$splyx ;; esac
[ -x "$splyx" ] || { echo "warning_corpus.sh: no program at $splyx" >&2; exit 2; }

if [ -n "${SCRATCH:-}" ]; then
  scratch=$SCRATCH
  mkdir -p "$scratch"
else
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
fi

# The files to run: those as they are, and each .gz one decompressed (once, where SCRATCH is
# kept from an earlier count).
list=$scratch/files
: >"$list"
for folder; do
  find "$folder" -type f ! -name '*.gz' -print >>"$list"
  find "$folder" -type f -name '*.gz' -print | while IFS= read -r packed; do
    plain=$scratch/text${packed%.gz}
    if [ ! -e "$plain" ]; then
      mkdir -p "$(dirname "$plain")"
      gzip -dc -- "$packed" >"$plain" 2>/dev/null || rm -f "$plain"
    fi
    [ -e "$plain" ] && printf '%s\n' "$plain" >>"$list"
  done
done

# Eight runs at a time, each batch into files of its own so that no two write one file.
rm -rf "$scratch/out"
mkdir "$scratch/out"
tr '\n' '\0' <"$list" | xargs -0 -n 200 -P 8 sh -c '
  out=$(mktemp "$1/batch.XXXXXX")
  shift
  for file; do
    status=0
    timeout 30 "$0" --warnings -- "$file" </dev/null 2>"$out.err" >/dev/null || status=$?
    if [ -s "$out.err" ]; then
      { printf "== %s\n" "$file"; cat "$out.err"; } >>"$out"
    fi
    [ "$status" = 0 ] || printf "%s\n" "$status" >>"$out.failed"
  done
  rm -f "$out.err"
' "$splyx" "$scratch/out"

# What each file with a warning gave on standard error, and the count.
cat "$scratch"/out/batch.?????? 2>/dev/null >"$scratch/all" || true
awk '/^== /{if (warned) printf "%s", block; block=""; warned=0}
     {block=block $0 "\n"} / warning: /{warned=1}
     END{if (warned) printf "%s", block}' "$scratch/all"
warnings=$(grep -c ': warning: ' "$scratch/all" || true)
files=$(awk '/^== /{name=$0} / warning: /{seen[name]=1} END{print length(seen)}' "$scratch/all")
failed=$(cat "$scratch"/out/*.failed 2>/dev/null | wc -l)
echo "$warnings warnings in $files files of $(wc -l <"$list"); $failed runs failed"
