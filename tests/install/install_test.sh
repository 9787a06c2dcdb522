#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a user of the installed pack gets:
# a consumer project built with find_package(Lumivex) and one built with pkg-config read a
# multi-page TIFF; the desktop files validate; codec internals stay out of the headers.
set -euo pipefail
BUILD=$1 SRC=$2 TIFF=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$BUILD" --prefix "$prefix" >/dev/null

expect="$(tiffinfo "$TIFF" 2>/dev/null | grep -c '^TIFF Directory') "
fail() { echo "FAIL: $*"; exit 1; }

cmake -S "$SRC/tests/install/consumer" -B "$tmp/cm" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "find_package(Lumivex) did not configure"
cmake --build "$tmp/cm" >/dev/null || fail "the find_package consumer did not build"
got=$("$tmp/cm/pagecount" "$TIFF")
[[ "$got" == "$expect"* ]] || fail "find_package consumer printed '$got', tiffinfo counts '$expect'"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig:$prefix/lib/$(gcc -print-multiarch)/pkgconfig"
flags=$(pkg-config --cflags --libs lumivex) || fail "pkg-config does not know lumivex"
g++ -std=c++20 "$SRC/tests/install/consumer/main.cpp" -o "$tmp/pc" $flags || fail "the pkg-config consumer did not build"
got=$("$tmp/pc" "$TIFF")
[[ "$got" == "$expect"* ]] || fail "pkg-config consumer printed '$got', tiffinfo counts '$expect'"

inc=$prefix/include/lumivex
[ -f "$inc/io/lumivex_mio.h" ] || fail "public headers missing"
[ ! -e "$inc/codecs/tiff" ] || fail "codec internals installed"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/lumivexmview.desktop" || fail "desktop entry"
fi
grep -q "^Exec=lumivex thumbnail -s %s %i %o$" "$prefix/share/thumbnailers/lumivex.thumbnailer" \
  || fail "thumbnailer entry does not name the installed tool"
for m in lumivex lumivexmview; do
  [ -f "$prefix/share/man/man1/$m.1" ] || fail "man page $m missing"
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$m.1" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "man page $m: $out"
done
plugins=$(find "$prefix" -name liblumivex_qimageformat.so -printf '%h\n' | head -1)
[ -n "$plugins" ] || fail "the Qt image plug-in is not installed"
LUMIVEX_TEST_PLUGIN_DIR=$(dirname "$plugins") "$BUILD/tests/imageformats/test_qimageformat" >/dev/null \
  || fail "Qt programs do not read our formats through the installed plug-in"
echo "install: consumers read $expect pages"
