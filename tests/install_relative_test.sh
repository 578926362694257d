#!/usr/bin/env bash
# A relative completion folder given when configuring is taken from the install prefix, not
# from the folder cmake runs in; an absolute one stays where it is.
set -u
cmake=$1
generator=$2
source=$(realpath "$3")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
prefix=$scratch/prefix
mkdir "$build"
# From inside the build folder, where a relative name made absolute would point.
if ! (cd "$build" && "$cmake" -S "$source" -B . -G "$generator" -DSPLYX_BUILD_TESTS=OFF \
        -DSPLYX_BASH_COMPLETION_DIR=share/custom/bash \
        -DSPLYX_ZSH_COMPLETION_DIR=share/custom/zsh \
        -DSPLYX_FISH_COMPLETION_DIR="$scratch/absolute/fish") >"$scratch/configure.log" 2>&1; then
  echo "FAIL: configuring: $(cat "$scratch/configure.log")"
  exit 1
fi
# The components with the completions alone, so that nothing needs to be built.
for component in completions plain; do
  if ! (cd "$build" && "$cmake" --install . --prefix "$prefix" --component $component) \
         >"$scratch/install.log" 2>&1; then
    echo "FAIL: cmake --install --component $component: $(cat "$scratch/install.log")"
    exit 1
  fi
done
failures=0
for installed in "$prefix/share/custom/bash/splyx:completions/splyx.bash" \
                 "$prefix/share/custom/zsh/_splyx:completions/_splyx" \
                 "$scratch/absolute/fish/splyx.fish:completions/splyx.fish"; do
  cmp -s "${installed%%:*}" "$source/${installed#*:}" ||
    { echo "FAIL: no completion at ${installed%%:*}"; failures=$((failures + 1)); }
done
for tree in "$build" "$source"; do
  stray=$(find "$tree" -path "$tree/.git" -prune -o -path '*/custom/*' -print)
  [ -z "$stray" ] || { echo "FAIL: installed into $tree: $stray"; failures=$((failures + 1)); }
done
[ ! -e "$prefix$scratch" ] ||
  { echo "FAIL: an absolute folder was put under the prefix"; failures=$((failures + 1)); }
if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "1 passed, 0 failed"
