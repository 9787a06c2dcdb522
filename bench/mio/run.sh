#!/usr/bin/env bash
# Lists of images: a 500-page TIFF loaded into a container with a small in-memory limit (time and
# peak memory, beside tiffcp copying the same file), and 200 JPEGs made into one multi-page TIFF
# (beside ImageMagick). Prints milliseconds and peer/ours ratios.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${LUMIVEX_BUILD:-build/release}
if [ ! -x "$BUILD/bench/mio/bench_mio" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target bench_mio >/dev/null
fi
B="$BUILD/bench/mio/bench_mio"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.01; printf "%.2f", a / b }'; }
ms() { local t0 t1; t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N); echo $(( (t1 - t0) / 1000000 )); }

# 500 pages of 640 x 480 RGB (LZW), made once with ImageMagick.
convert -size 640x480 plasma:fractal -compress lzw "$T/page.tif"
for i in $(seq 1 500); do echo "$T/page.tif"; done > "$T/list"
tiffcp $(cat "$T/list") "$T/500.tif"
read -r ours peak count < <("$B" load "$T/500.tif" 8)
page_kib=$(( 640 * 480 * 3 / 1024 ))
tc=$(ms tiffcp "$T/500.tif" "$T/copy.tif")
echo "load 500-page TIFF (8 in memory): ours ${ours} ms, ${count} pages, peak $((peak / 1024)) MiB (one page is ${page_kib} KiB) | tiffcp copy ${tc} ms (x$(ratio "$tc" "$ours"))"

# 200 JPEGs of 1600 x 1200.
convert -size 1600x1200 plasma:fractal -quality 85 "$T/p.jpg"
for i in $(seq 1 200); do cp "$T/p.jpg" "$T/j$i.jpg"; done
read -r ours peak < <("$B" tiff "$T/ours.tif" "$T"/j*.jpg)
im=$(ms convert "$T"/j*.jpg -compress lzw "$T/im.tif")
echo "200 JPEGs to one TIFF: ours ${ours} ms, peak $((peak / 1024)) MiB | convert ${im} ms (x$(ratio "$im" "$ours"))"
