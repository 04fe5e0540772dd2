#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the six Debian packages (cmake --workflow --preset package, after
# installing what that needs with tools/bootstrap) and checks them: which
# files each holds and which it must not, their control files and
# dependencies, no .comment section in any binary, and lintian without an
# error or a warning. With --install (root only; it changes the system) it
# also installs all six with apt-get, runs orvexersum, make_kat_inputs, the
# manual pages, a pkg-config and a CMake consumer, the Python module and
# openssl dgst with the provider activated as README.Debian says, then purges
# them and checks that nothing of them is left.
#
#   tools/check_package.sh [--install]
set -euo pipefail
cd "$(dirname "$0")/.."

install=no
case "${1:-}" in
  "") ;;
  --install) install=yes ;;
  *) echo "usage: tools/check_package.sh [--install]" >&2; exit 2 ;;
esac

fail() { echo "check_package: $*" >&2; exit 1; }

tools/bootstrap deps build package
rm -f build/package/*.deb
cmake --workflow --preset package

version=$(sed -n 's/^#define ORVEXER_VERSION_STRING "\(.*\)"$/\1/p' include/orvexer/orvexer.h)
soversion=$(sed -n 's/^#define ORVEXER_VERSION_\(MAJOR\|MINOR\) \([0-9]*\)$/\2/p' include/orvexer/orvexer.h | paste -sd.)
[ "${version%%.*}" = 0 ] || soversion=${version%%.*}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch
packages=(liborvexer"$soversion" liborvexer-nist"$soversion" liborvexer-dev orvexer python3-orvexer
          openssl-provider-orvexer)
debs=()
for p in "${packages[@]}"; do
  deb=build/package/${p}_${version}_${arch}.deb
  [ -f "$deb" ] || fail "no package $deb"
  debs+=("$deb")
done
others=$(ls build/package/*.deb | grep -v -F -x "$(printf '%s\n' "${debs[@]}")" || true)
[ -z "$others" ] || fail "packages beyond the six: $others"

# What each package may hold (extended regular expressions, whole paths
# without the leading ./), and the files it must hold. Every package has
# its copyright and changelog.
allowed() {
  case "$1" in
    liborvexer"$soversion")      echo "$lib/liborvexer\.so\.$soversion(\.[0-9]+)?" ;;
    liborvexer-nist"$soversion") echo "$lib/liborvexer_nist\.so\.$soversion(\.[0-9]+)?" ;;
    liborvexer-dev) echo "usr/include/orvexer/[^/]+\.(h|hpp)|$lib/liborvexer(_nist)?\.(a|so)|$lib/pkgconfig/orvexer(-nist)?\.pc|$lib/cmake/orvexer/[^/]+\.cmake" ;;
    orvexer)        echo "usr/bin/(orvexersum|orvexerKAT|make_kat_inputs|orvexer_sbox)|usr/share/man/man1/(orvexersum|orvexerKAT|make_kat_inputs|orvexer_sbox)\.1\.gz" ;;
    python3-orvexer) echo "usr/lib/python3/dist-packages/orvexer/[^/]+|usr/lib/python3/dist-packages/orvexer-$version\.dist-info/[^/]+" ;;
    openssl-provider-orvexer) echo "$lib/ossl-modules/orvexer\.so|usr/share/orvexer/orvexer-openssl\.cnf|usr/share/doc/openssl-provider-orvexer/README\.Debian" ;;
  esac
}
required() {
  case "$1" in
    liborvexer"$soversion")      echo "$lib/liborvexer.so.$soversion $lib/liborvexer.so.$version" ;;
    liborvexer-nist"$soversion") echo "$lib/liborvexer_nist.so.$soversion $lib/liborvexer_nist.so.$version" ;;
    liborvexer-dev) echo "usr/include/orvexer/orvexer.h usr/include/orvexer/orvexer.hpp usr/include/orvexer/orvexer_o32_nist.h
                          $lib/liborvexer.so $lib/liborvexer_nist.so $lib/liborvexer.a $lib/liborvexer_nist.a
                          $lib/pkgconfig/orvexer.pc $lib/pkgconfig/orvexer-nist.pc $lib/cmake/orvexer/orvexer-config.cmake" ;;
    orvexer) for p in orvexersum orvexerKAT make_kat_inputs orvexer_sbox; do
               echo "usr/bin/$p usr/share/man/man1/$p.1.gz"
             done ;;
    python3-orvexer) echo "usr/lib/python3/dist-packages/orvexer/__init__.py" ;;
    openssl-provider-orvexer) echo "$lib/ossl-modules/orvexer.so usr/share/orvexer/orvexer-openssl.cnf" ;;
  esac
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for i in "${!packages[@]}"; do
  p=${packages[$i]}
  deb=${debs[$i]}
  echo "== $p"
  dpkg-deb -f "$deb" Package Version Section Depends
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$p: version is not $version"
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||; /\/$/d; /^$/d' >"$work/$p.files"
  pattern="^(usr/share/doc/$p/(copyright|changelog\.gz)|$(allowed "$p"))$"
  if grep -Ev "$pattern" "$work/$p.files" >"$work/$p.stray"; then
    fail "$p holds files that belong elsewhere:"$'\n'"$(cat "$work/$p.stray")"
  fi
  for f in $(required "$p") usr/share/doc/"$p"/copyright usr/share/doc/"$p"/changelog.gz; do
    grep -q -F -x "$f" "$work/$p.files" || fail "$p lacks /$f"
  done
  dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||; /^$/d' | sort >"$work/$p.control"
  mkdir "$work/$p.ctrl"
  dpkg-deb -e "$deb" "$work/$p.ctrl"
done

# The library packages: shlibs, symbols and the ldconfig trigger, and no
# maintainer script; their symbols file lists exactly what the library
# exports.
for p in liborvexer"$soversion":liborvexer liborvexer-nist"$soversion":liborvexer_nist; do
  name=${p#*:}
  p=${p%%:*}
  [ "$(tr '\n' ' ' <"$work/$p.control")" = "control md5sums shlibs symbols triggers " ] \
    || fail "$p: control files are $(tr '\n' ' ' <"$work/$p.control")"
  grep -q -x "activate-noawait ldconfig" "$work/$p.ctrl/triggers" || fail "$p: no ldconfig trigger"
  grep -q -x "$name $soversion $p (>= [0-9.]*)" "$work/$p.ctrl/shlibs" || fail "$p: shlibs is $(cat "$work/$p.ctrl/shlibs")"
  head -n 1 "$work/$p.ctrl/symbols" | grep -q -x "$name.so.$soversion $p #MINVER#" || fail "$p: symbols header"
  dpkg-deb -x "build/package/${p}_${version}_${arch}.deb" "$work/$p.root"
  # nm names a version node's own symbol without a version (ORVEXER_0.2);
  # the symbols file as NODE@NODE.
  nm -D --defined-only "$work/$p.root/$lib/$name.so.$soversion" | awk '{print $3}' \
    | sed 's/@@*/@/; /@/!s/.*/&@&/' | sort >"$work/$p.exported"
  sed -n 's/^ \([^ ]*\) .*/\1/p' "$work/$p.ctrl/symbols" | sort >"$work/$p.listed"
  diff "$work/$p.exported" "$work/$p.listed" >/dev/null \
    || fail "$p: the symbols file and the library differ:"$'\n'"$(diff "$work/$p.exported" "$work/$p.listed")"
  dpkg-deb -f "build/package/${p}_${version}_${arch}.deb" Depends | grep -q "libc6" || fail "$p: no libc6 dependency"
done
dev_depends=$(dpkg-deb -f "build/package/liborvexer-dev_${version}_${arch}.deb" Depends)
[ "$dev_depends" = "liborvexer$soversion (= $version), liborvexer-nist$soversion (= $version)" ] \
  || fail "liborvexer-dev depends on: $dev_depends"
for p in liborvexer-dev orvexer openssl-provider-orvexer; do
  [ "$(tr '\n' ' ' <"$work/$p.control")" = "control md5sums " ] || fail "$p has maintainer scripts or other control files"
done
[ "$(dpkg-deb -f "build/package/orvexer_${version}_${arch}.deb" Section)" = utils ] || fail "orvexer is not in Section utils"
python_version=$(/usr/bin/python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')
dpkg-deb -f "build/package/python3-orvexer_${version}_${arch}.deb" Depends | grep -q -F "python3 (>= $python_version~), python3 (<< " \
  || fail "python3-orvexer does not depend on python3 $python_version"
grep -q "cpython-${python_version/./}-" "$work/python3-orvexer.files" || fail "python3-orvexer: no extension for python $python_version"
dpkg-deb -f "build/package/openssl-provider-orvexer_${version}_${arch}.deb" Depends | grep -q "libssl3" \
  || fail "openssl-provider-orvexer does not depend on libssl3"

# No .comment section (the compiler's version strings) in any binary, and
# every one stripped.
for i in "${!packages[@]}"; do
  dpkg-deb -x "${debs[$i]}" "$work/all"
done
binaries=0
while IFS= read -r -d '' f; do
  kind=$(file -b "$f")
  case "$kind" in
    ELF*|current\ ar\ archive*) ;;
    *) continue ;;
  esac
  binaries=$((binaries + 1))
  if readelf -S -W "$f" 2>/dev/null | grep -q -F " .comment "; then
    fail "${f#"$work"/all} has a .comment section"
  fi
  case "$kind" in
    ELF*"not stripped"*) fail "${f#"$work"/all} is not stripped" ;;
  esac
done < <(find "$work/all" -type f -print0)
echo "== $binaries binaries, none with a .comment section"

echo "== lintian"
lintian --fail-on error,warning --info "${debs[@]}" 2>&1 | grep -v "^running with root privileges" \
  | tee build/package/lintian.txt || true
lintian --fail-on error,warning "${debs[@]}" >/dev/null 2>&1 || fail "lintian reports errors or warnings"
echo "lintian: no error, no warning on the six packages"

[ "$install" = yes ] || exit 0
[ "$(id -u)" -eq 0 ] || fail "--install needs root"
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    fail "$p is installed already; remove it first"
  fi
done
echo "== apt-get install ${debs[*]}"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${debs[@]/#/./}"
files=$(dpkg -L "${packages[@]}")

# Everything below runs without LD_LIBRARY_PATH and from an empty folder,
# so that only the installed files can answer.
cd "$work"
unset LD_LIBRARY_PATH PYTHONPATH OPENSSL_CONF OPENSSL_MODULES
abc256=e648b6587d3ccb39214d432615554552f57dd9b60e87da573b779b13e5d3c083
repo=$OLDPWD

orvexersum --version | head -n 1
[ "$(printf abc | orvexersum)" = "$abc256  -" ] || fail "orvexersum: wrong digest"
mkdir kat
make_kat_inputs kat
for f in ShortMsgKAT.txt LongMsgKAT.txt ExtremelyLongMsgKAT.txt MonteCarlo.txt; do
  [ -s "kat/$f" ] || fail "make_kat_inputs wrote no kat/$f"
done
for p in orvexersum orvexerKAT make_kat_inputs orvexer_sbox; do
  MANWIDTH=80 man "$p" 2>/dev/null | grep -q "^NAME" || fail "man $p shows no page"
done
echo "manual pages: orvexersum orvexerKAT make_kat_inputs orvexer_sbox"

cp "$repo/tests/install/consumer/app.c" app.c
# shellcheck disable=SC2046
cc app.c $(pkg-config --cflags --libs orvexer) -o app
./app || fail "the pkg-config consumer does not run"
# The CMake consumer: find_package(orvexer), C and C++ programs (the C++ ones
# get C++20 from the target), against the shared and the static libraries.
cmake -S "$repo/tests/install/consumer" -B consumer -G Ninja >consumer.log 2>&1 \
  && cmake --build consumer >>consumer.log 2>&1 || { cat consumer.log; fail "the CMake consumer does not build"; }
for app in consumer/shared/readme_shared consumer/shared/cpp_shared consumer/static/c_nist_static; do
  "./$app" || fail "$app does not run"
done

/usr/bin/python3 -c "import orvexer; assert orvexer.orvexer_256(b'abc').hexdigest() == '$abc256'; print('python3: orvexer', orvexer.__version__, 'from', orvexer.__file__)" \
  || fail "python3 cannot use the orvexer module"

printf abc >abc
dgst=$(OPENSSL_CONF=/usr/share/orvexer/orvexer-openssl.cnf openssl dgst -ORVEXER-256 abc) \
  || fail "openssl dgst -ORVEXER-256 with the provider's configuration failed"
echo "$dgst"
[ "${dgst##* }" = "$abc256" ] || fail "openssl dgst -ORVEXER-256: wrong digest"
dgst=$(openssl dgst -provider orvexer -provider default -ORVEXER-256 abc) || fail "openssl dgst -provider orvexer failed"
[ "${dgst##* }" = "$abc256" ] || fail "openssl dgst -provider orvexer: wrong digest"
cd "$repo"

echo "== purge"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "${packages[@]}"
left=""
while IFS= read -r f; do
  if [ -e "$f" ] && [ ! -d "$f" ]; then
    left+="$f"$'\n'
  elif [ -d "$f" ] && ! dpkg -S "$f" >/dev/null 2>&1; then
    left+="$f/"$'\n'
  fi
done <<<"$files"
[ -z "$left" ] || fail "left behind after purge:"$'\n'"$left"
if ldconfig -p | grep -q liborvexer; then
  fail "liborvexer still in the linker cache"
fi
echo "== the six packages install, work and uninstall cleanly"
