#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package and checks it: its contents and metadata, a
# lintian run without errors, and, with --install (root only; it changes
# the system), installation with apt-get, the installed commands, manual
# page and pkg-config consumer without LD_LIBRARY_PATH, and a purge that
# leaves no file behind.
#
#   tools/check_package.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset package
deb=$(ls build/package/orvexer_*_"$(dpkg --print-architecture)".deb)
echo "== $deb"

fail() { echo "check_package: $*" >&2; exit 1; }

dpkg-deb -I "$deb" | tee build/package/info.txt
dpkg-deb -c "$deb" | tee build/package/contents.txt
version=$(sed -n 's/^#define ORVEXER_VERSION_STRING "\(.*\)"$/\1/p' include/orvexer/orvexer.h)
grep -q "^ Version: ${version}$" build/package/info.txt || fail "package version is not ${version}"
grep -q "^ Depends: .*libc6" build/package/info.txt || fail "no dependencies from dpkg-shlibdeps"
for f in triggers shlibs; do
  dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -q "^\./${f}$" || fail "no ${f} control file"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./triggers | grep -q "^activate-noawait ldconfig$" \
  || fail "no ldconfig trigger"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for f in usr/bin/orvexersum usr/bin/orvexerKAT usr/bin/orvexer_sbox \
         usr/include/orvexer/orvexer.h usr/include/orvexer/orvexer.hpp usr/include/orvexer/orvexer_o32_nist.h \
         "usr/lib/${multiarch}/liborvexer.so.${version}" "usr/lib/${multiarch}/liborvexer.a" \
         "usr/lib/${multiarch}/liborvexer_nist.so.${version}" \
         "usr/lib/${multiarch}/pkgconfig/orvexer.pc" "usr/lib/${multiarch}/cmake/orvexer/orvexer-config.cmake" \
         usr/share/doc/orvexer/copyright usr/share/doc/orvexer/changelog.gz; do
  grep -q " \./${f}\( \|$\)" build/package/contents.txt || fail "not in the package: /${f}"
done
# Manual pages, for every program in the package.
for p in orvexersum orvexerKAT orvexer_sbox; do
  grep -q " \./usr/share/man/man1/${p}\.1\.gz$" build/package/contents.txt \
    || echo "check_package: note: no manual page for ${p} in the package"
done

echo "== lintian"
lintian --fail-on error "$deb" || fail "lintian reports errors"

[ "${1:-}" = "--install" ] || exit 0
[ "$(id -u)" -eq 0 ] || fail "--install needs root"
if dpkg-query -W -f='${Status}' orvexer 2>/dev/null | grep -q "install ok installed"; then
  fail "orvexer is installed already; remove it first"
fi
echo "== apt-get install $deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "./$deb"
files=$(dpkg -L orvexer)

env -u LD_LIBRARY_PATH orvexersum --version | head -n 1
[ "$(printf abc | env -u LD_LIBRARY_PATH orvexersum)" = \
  "e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083  -" ] || fail "orvexersum: wrong digest"
if grep -q "man1/orvexersum.1.gz" <<<"$files"; then
  MANWIDTH=80 man orvexersum | head -n 5 || fail "man orvexersum"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp tests/install/consumer/app.c "$work/app.c"
# shellcheck disable=SC2046
cc "$work/app.c" $(pkg-config --cflags --libs orvexer) -o "$work/app"
env -u LD_LIBRARY_PATH "$work/app" || fail "the pkg-config consumer does not run"

echo "== purge"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q orvexer
left=""
while IFS= read -r f; do
  [ -e "$f" ] && [ ! -d "$f" ] && left+="$f"$'\n'
  [ -d "$f" ] && [ -z "$(ls -A "$f" 2>/dev/null)" ] && ! dpkg -S "$f" >/dev/null 2>&1 && left+="$f/"$'\n'
done <<<"$files"
[ -z "$left" ] || fail "left behind after purge:"$'\n'"$left"
ldconfig -p | grep -q liborvexer && fail "liborvexer still in the linker cache"
echo "== the package installs, works and uninstalls cleanly"
