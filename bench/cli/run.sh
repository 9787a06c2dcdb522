#!/usr/bin/env bash
# The command-line tool's start-up and its JPEG decoding beside djpeg: `lumivex --help` and
# `lumivex formats` beside `djpeg -version`, a 12-megapixel JPEG to BMP at full size and at 1/8.
# Medians of 21 (start-up) and 7 (decoding) wall-clock runs; ratio ours / peer (below 1: faster).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${LUMIVEX_BUILD:-build/release}
if [ ! -x "$BUILD/cli/lumivex" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target lumivex -j "$(nproc)" >/dev/null
fi
LX="$BUILD/cli/lumivex"
CORPUS=${LUMIVEX_CORPUS:-../shared/corpus}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

median() {  # runs, then the command: prints the median wall-clock seconds
  local n=$1 i
  shift
  for ((i = 0; i < n; i++)); do
    /usr/bin/time -f '%e' -o "$TMP/t" "$@" >/dev/null 2>&1 || true
    tail -1 "$TMP/t"
  done | sort -n | sed -n "$(((n + 1) / 2))p"
}
# Start-up times are below the 10 ms resolution of time(1): each run starts the program 20 times.
times20() { for _ in $(seq 20); do "$@"; done; }
export -f times20

# A 12-megapixel photograph (the 6-megapixel bench photograph scaled up).
convert "$CORPUS/bench/flickr_2725x2225.jpg" -resize 4000x3000! -quality 90 "$TMP/p12.jpg"

printf '\nlumivex start-up and JPEG decoding beside djpeg, %s cores\n' "$(nproc)"
printf '%-30s %10s %10s %10s\n' job lumivex djpeg "ours/peer"
row() {  # name, runs, ours, peer (commands as strings)
  local a b
  a=$(median "$2" bash -c "$3")
  b=$(median "$2" bash -c "$4")
  printf '%-30s %10.4f %10.4f %10.2f\n' "$1" "$a" "$b" "$(echo "$a / $b" | bc -l)"
}
row "start-up: --help (x20)" 21 "times20 $LX --help" "times20 djpeg -version"
row "start-up: formats (x20)" 21 "times20 $LX formats" "times20 djpeg -version"
row "12 MP JPEG to BMP" 7 "$LX convert $TMP/p12.jpg -o $TMP/a.bmp" "djpeg -bmp -outfile $TMP/b.bmp $TMP/p12.jpg"
row "12 MP JPEG, 1/8, to BMP" 7 "$LX convert $TMP/p12.jpg --scale 1/8 -o $TMP/c.bmp" \
  "djpeg -scale 1/8 -bmp -outfile $TMP/d.bmp $TMP/p12.jpg"
printf 'shared libraries at start-up: lumivex %s, djpeg %s\n' "$(ldd "$LX" | wc -l)" "$(ldd "$(command -v djpeg)" | wc -l)"
