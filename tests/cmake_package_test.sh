#!/usr/bin/env bash
# A project that finds the installed package and makes an output with splyx_add_output, with
# Ninja and with Makefiles: the first build makes it, a build with nothing changed does
# nothing, and a changed input or included part makes it again, once.
set -u
cmake=$1
build=$2
source=$3
source "$source/tests/support/script_test.sh" "$build/splyx"
prefix=$scratch/prefix
if ! "$cmake" --install "$build" --prefix "$prefix" >install.log 2>&1; then
  fail "cmake --install: $(cat install.log)"
  finish
  exit
fi
# When the output was last written, to the nanosecond.
written() { stat -c %y "$1/book.txt" 2>/dev/null; }
printf 'Title for world\nA chapter, then a part from the search folder\n\n\n' >expected.txt

generators=("Unix Makefiles")
command -v ninja >/dev/null && generators+=(Ninja)
for generator in "${generators[@]}"; do
  project=$scratch/project-${generator// /-}
  cp -r "$source/tests/cmake_project" "$project"
  tree=$project/build
  if ! "$cmake" -S "$project" -B "$tree" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
       >configure.log 2>&1; then
    fail "$generator: configure: $(cat configure.log)"
    continue
  fi
  make_book() { "$cmake" --build "$tree" >build.log 2>&1 || fail "$generator: $1: $(cat build.log)"; }
  make_book "first build"
  if cmp -s "$tree/book.txt" expected.txt; then pass "$generator: the first build makes the output"
  else fail "$generator: the first build: book.txt holds [$(cat "$tree/book.txt")]"; fi
  for round in 1 2; do
    before=$(written "$tree")
    sleep 0.05
    make_book "build with nothing changed"
    if [ "$(written "$tree")" = "$before" ]; then pass "$generator: a build with nothing changed ($round) does nothing"
    else fail "$generator: a build with nothing changed ($round) made the output again"; fi
  done
  for changed in parts/part.txt chapter.txt main.txt; do
    sleep 0.05
    printf '%s changed\n' "$changed" >>"$project/$changed"
    before=$(written "$tree")
    make_book "build after $changed changed"
    if [ "$(written "$tree")" != "$before" ] && grep -qF "$changed changed" "$tree/book.txt"; then
      pass "$generator: a change to $changed makes the output again"
    else
      fail "$generator: a change to $changed did not reach the output: [$(cat "$tree/book.txt")]"
    fi
    after=$(written "$tree")
    make_book "build after the rebuild"
    if [ "$(written "$tree")" = "$after" ]; then pass "$generator: and only once, after $changed"
    else fail "$generator: the output was made again after $changed, with nothing changed"; fi
  done
done
finish
