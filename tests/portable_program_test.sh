#!/usr/bin/env bash
# The program of the Linux .tar.gz asks the system for no library: it names no interpreter
# and no shared library, binds no versioned symbol, and does its work in a root directory
# that holds nothing but itself and its inputs, where no C library exists to be loaded.
#
# Usage: portable_program_test.sh PROGRAM
# Exits with 77 (skipped) only when this machine can make no such root: neither root nor a
# user namespace to be root in.
set -u
program=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

headers=$(readelf --program-headers --wide "$program" 2>&1) || fail "readelf: $headers"
grep -q 'INTERP' <<<"$headers" && fail "$program names a program interpreter"
needed=$(readelf --dynamic "$program" 2>&1 | grep '(NEEDED)')
[ -z "$needed" ] || fail "$program needs shared libraries: $needed"
# Where the program would ask for symbols by version, it asks for none at all.
versions=$(objdump --dynamic-syms "$program" 2>/dev/null | grep -o 'GLIBC_[0-9.]*' | sort -uV)
[ -z "$versions" ] || fail "$program binds versioned symbols: $versions"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cp "$program" "$root/splyx"
mkdir "$root/parts"
printf 'Made %%DATE%% %%include parts/part.txt%%%%DM,who:world:%%\nHello, %%M,who%%!\n' \
  >"$root/main.txt"
printf 'from a part\n' >"$root/parts/part.txt"
expected=$'Made 2024 March 31 from a part\n\nHello, world!\n'
chroot=$(command -v chroot) || { echo "SKIP: no chroot here"; exit 77; }
if [ "$(id -u)" -eq 0 ]; then
  enter=("$chroot" "$root")
elif unshare --user --map-root-user true 2>/dev/null; then
  enter=("$(command -v unshare)" --user --map-root-user "$chroot" "$root")
else
  echo "SKIP: cannot enter a root directory of its own here (not root, no user namespaces)"
  exit 77
fi
# Nothing else is in the root, env included: the bare environment is set before it is
# entered. The output is replaced through a spool file beside it, as a build's outputs are.
if ! message=$(env -i SOURCE_DATE_EPOCH=1711929599 "${enter[@]}" /splyx main.txt '>out.txt' 2>&1)
then
  fail "in a root with no C library: $message"
elif [ "$(cat "$root/out.txt"; echo .)" != "$expected." ]; then
  fail "in a root with no C library, wrote [$(cat "$root/out.txt")], expected [$expected]"
fi
leftover=$(find "$root" -name '.out.txt.*')
[ -z "$leftover" ] || fail "left its spool file behind: $leftover"

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "$program: no interpreter, no shared library, no versioned symbol; runs alone in an empty root"
