#!/usr/bin/env bash
# The install step puts the program, its manual page and the shell completions where they
# belong under a prefix.
set -u
cmake=$1
build=$2
source=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
if ! "$cmake" --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1; then
  echo "FAIL: cmake --install: $(cat "$prefix/install.log")"
  exit 1
fi
failures=0
version=$("$prefix/bin/splyx" --version 2>&1)
[ "$(sed -n 1p <<<"$version")" = "splyx $(sed -n 's/^project(splyx VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")" ] ||
  { echo "FAIL: installed program says [$version]"; failures=$((failures + 1)); }
# The copyright and the licence's name as the licence itself gives them.
[ "$(sed -n 2p <<<"$version")" = "$(grep -m 1 '^Copyright' "$source/LICENSE")" ] ||
  { echo "FAIL: --version does not give the copyright of LICENSE: [$version]"; failures=$((failures + 1)); }
[[ "$(sed -n 3p <<<"$version")" == *"$(sed -n 1p "$source/LICENSE")"* ]] ||
  { echo "FAIL: --version does not name the licence of LICENSE: [$version]"; failures=$((failures + 1)); }
cmp -s "$prefix/share/man/man1/splyx.1" "$source/doc/splyx.1" ||
  { echo "FAIL: no manual page at share/man/man1/splyx.1"; failures=$((failures + 1)); }
for installed in "share/bash-completion/completions/splyx:completions/splyx.bash" \
                 "share/zsh/site-functions/_splyx:completions/_splyx" \
                 "share/fish/vendor_completions.d/splyx.fish:completions/splyx.fish"; do
  cmp -s "$prefix/${installed%%:*}" "$source/${installed#*:}" ||
    { echo "FAIL: no completion at ${installed%%:*}"; failures=$((failures + 1)); }
done
cmp -s "$prefix/share/doc/splyx/LICENSE" "$source/LICENSE" ||
  { echo "FAIL: no licence at share/doc/splyx/LICENSE"; failures=$((failures + 1)); }
# What only the Debian package holds stays out of an install.
for debian_only in share/zsh/vendor-completions share/doc/splyx/copyright \
                   share/doc/splyx/changelog.gz share/man/man1/splyx.1.gz; do
  [ ! -e "$prefix/$debian_only" ] ||
    { echo "FAIL: the install has $debian_only"; failures=$((failures + 1)); }
done
if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "1 passed, 0 failed"
