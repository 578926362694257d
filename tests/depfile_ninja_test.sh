#!/usr/bin/env bash
# ninja, reading the dependency file (deps = gcc), rebuilds the output when any included file
# changes, over names that both ninja and make read, and has no work to do afterwards.
set -u
splyx=$(realpath "$1")
ninja=${2:-ninja}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
unset SPLYX_UNSET SPLYX_PATH
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

included=("parts/one.txt" "with space.txt" "hash#1.txt" "colon:x.txt" "at@x.txt"
          "plus+x.txt" "comma,x.txt" "paren(x).txt" "bang!x.txt" "tilde~x.txt"
          "dollar\$SPLYX_UNSET.txt" "ünïcødé €.txt")
mkdir parts
{
  for name in "${included[@]}"; do printf '%%include %s%%\n' "$name"; done
} > main.txt
for name in "${included[@]}"; do printf '%s\n' "$name" > "$name"; done
# ninja's own quoting: "$ " and "$:" in paths, "$$" for a dollar.
quoted_splyx=$(printf '%s' "$splyx" | sed -e 's/\$/$$/g' -e 's/ /$ /g' -e 's/:/$:/g')
cat > build.ninja <<NINJA
rule splyx
  command = "$quoted_splyx" \$in --output \$out --depfile \$out.d
  depfile = \$out.d
  deps = gcc
build out.txt: splyx main.txt
NINJA

build() {
  "$ninja" >ninja.log 2>&1 || fail "$1: $(cat ninja.log)"
}
up_to_date() {
  "$ninja" >ninja.log 2>&1 || fail "$1: $(cat ninja.log)"
  grep -q "no work to do" ninja.log || fail "$1: ninja had work to do: $(cat ninja.log)"
}
# The file system's clock moves in steps of some milliseconds: a change made in the step of
# the build would look no newer than the output.
settle() { sleep 0.05; }

build "first build"
cmp -s out.txt <(for name in "${included[@]}"; do printf '%s\n\n' "$name"; done) ||
  fail "first output: $(cat out.txt)"
"$ninja" -t deps out.txt > deps.log 2>&1
for name in "${included[@]}"; do
  grep -qxF "    $name" deps.log || fail "ninja did not record $name: $(cat deps.log)"
done
up_to_date "second build"

for name in "${included[@]}"; do
  settle
  printf 'changed %s\n' "$name" > "$name"
  build "rebuild after $name changed"
  grep -qxF "changed $name" out.txt || fail "the rebuilt output lacks the change to $name"
  up_to_date "after the rebuild for $name"
done

# --if-changed with restat: a run whose output would hold the bytes it holds leaves it as it
# is, so ninja makes nothing that depends on it again.
mkdir "$scratch/restat" && cd "$scratch/restat" || exit 1
printf 'head %%include part.txt%%\n' > main.txt
printf 'part\n' > part.txt
cat > build.ninja <<NINJA
rule splyx
  command = "$quoted_splyx" \$in --output \$out --depfile \$out.d --if-changed
  depfile = \$out.d
  deps = gcc
  restat = 1
rule copy
  command = cp \$in \$out && echo copied >> copies.log
build out.txt: splyx main.txt
build final.txt: copy out.txt
NINJA
copies() { wc -l < copies.log; }
build "first build with --if-changed"
written=$(stat -c %Y.%y out.txt)
settle
touch part.txt
build "build after a part was touched"
[ "$(stat -c %Y.%y out.txt)" = "$written" ] || fail "--if-changed rewrote an output with the same bytes"
[ "$(copies)" -eq 1 ] || fail "what depends on an unchanged output was made again: $(copies) copies"
up_to_date "after the unchanged output"
settle
printf 'changed\n' > part.txt
build "build after a part changed"
[ "$(cat final.txt)" = "head changed" ] || fail "the changed part did not reach final.txt: $(cat final.txt)"
[ "$(copies)" -eq 2 ] || fail "a changed output was not passed on: $(copies) copies"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "1 passed, 0 failed"
