#!/usr/bin/env bash
# make, reading the dependency file, rebuilds the output when any included file changes,
# including files whose names make would otherwise read as syntax, goes on when an included
# file is deleted along with its directive, and rebuilds after a failed run: the recipe's
# .DELETE_ON_ERROR removes the partial output that the failure left.
set -u
splyx=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
unset SPLYX_UNSET
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

included=("parts/one.txt" "with space.txt" "hash#1.txt" "colon:x.txt" "star*[1].txt"
          "pipe|x.txt" "dollar\$SPLYX_UNSET.txt")
mkdir parts
{
  for name in "${included[@]}"; do printf '%%include %s%%\n' "$name"; done
} > main.txt
for name in "${included[@]}"; do printf '%s\n' "$name" > "$name"; done
printf '.DELETE_ON_ERROR:\nout.txt: main.txt\n\t"%s" main.txt ">out.txt" --depfile out.d\n' \
  "$splyx" > Makefile
printf -- '-include out.d\n' >> Makefile

# Timestamps in the past, seconds apart, so that make's order is certain and no file lies
# in the future.
stamp=$(($(date +%s) - 3600))
age_everything() {
  stamp=$((stamp + 10))
  touch -d "@$stamp" -- main.txt "${included[@]}" out.txt out.d 2>/dev/null
}

make -s >make.log 2>&1 || fail "first build: $(cat make.log)"
# Each included file and the line feed after its directive.
cmp -s out.txt <(for name in "${included[@]}"; do printf '%s\n\n' "$name"; done) ||
  fail "first output: $(cat out.txt)"
age_everything
make -q >/dev/null 2>&1 || fail "the output is not up to date after a build"

for name in "${included[@]}"; do
  printf 'changed %s\n' "$name" > "$name"
  touch -d "@$((stamp + 5))" -- "$name"
  if make -q >/dev/null 2>&1; then
    fail "make does not see that $name changed"
    continue
  fi
  make -s >make.log 2>&1 || fail "rebuild after $name changed: $(cat make.log)"
  grep -qxF "changed $name" out.txt || fail "the rebuilt output lacks the change to $name"
  age_everything
  make -q >/dev/null 2>&1 || fail "not up to date after the rebuild for $name"
done

# The file and its directive go away together: the old rules still name the file.
grep -vF "with space.txt" main.txt > main.new && mv main.new main.txt
rm -- "with space.txt"
touch -d "@$((stamp + 5))" main.txt
make -s >make.log 2>&1 || fail "build after deleting an included file: $(cat make.log)"
grep -qF "with space" out.d && fail "the deleted file is still listed: $(cat out.d)"

# A failed run: splyx leaves what it wrote, make deletes it, and the next make builds again
# rather than take the partial output for up to date.
age_everything
cp main.txt main.good
printf 'partial\n%%include missing.txt%%\n' > main.txt
touch -d "@$((stamp + 5))" main.txt
if make -s >make.log 2>&1; then
  fail "a run that cannot open an include succeeds: $(cat make.log)"
fi
[ -e out.txt ] && fail "the failed run's output is still there: $(cat out.txt)"
make -q >/dev/null 2>&1 && fail "make calls the output up to date after a failed run"
mv main.good main.txt
touch -d "@$((stamp + 6))" main.txt
make -s >make.log 2>&1 || fail "build after the failed run: $(cat make.log)"
grep -qxF "changed parts/one.txt" out.txt || fail "the output after the failed run: $(cat out.txt)"
grep -qF partial out.txt && fail "the output after the failed run is the failed one"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "1 passed, 0 failed"
