#!/usr/bin/env bash
# Bitmap storage and resampler throughput beside ImageMagick on the same image, same run.
# SIZE (default 10000) sets the side of the square lx24RGB test image.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${LUMIVEX_BUILD:-build/release}
if [ ! -x "$BUILD/bench/bitmap/bench_bitmap" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMIVEX_GUI=OFF >/dev/null
  cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target bench_bitmap >/dev/null
fi
B="$BUILD/bench/bitmap/bench_bitmap"
SIZE=${SIZE:-10000}
# ImageMagick's own binary: a stand-in named convert may come first on PATH.
IM=""
for c in /usr/bin/convert-im6.q16 /usr/bin/magick /usr/bin/convert; do [ -x "$c" ] && { IM="$c"; break; }; done
WORK=$(mktemp -d "${TMPDIR:-/var/tmp}/lumivex-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export BENCH_TMP="$WORK"

secs() {  # runs a command, prints its wall time in seconds
  local t0 t1
  t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
ratio() { awk -v o="$1" -v p="$2" 'BEGIN { printf "%.2f", p / o }'; }  # peer time / our time: above 1 means we are faster

echo "image: ${SIZE}x${SIZE} lx24RGB ($((SIZE * SIZE * 3 / 1000000)) MB)"
for where in memory file; do
  line=$("$B" fillscan "$where" "$SIZE")
  ours=$(echo "$line" | awk '{print $2}')
  if [ -n "$IM" ]; then
    if [ "$where" = memory ]; then
      peer=$(secs "$IM" -size "${SIZE}x${SIZE}" xc:'#336699' -format '%[mean]' info:)
    else
      peer=$(secs env MAGICK_TMPDIR="$WORK" "$IM" -limit memory 0 -limit map 0 -size "${SIZE}x${SIZE}" xc:'#336699' -format '%[mean]' info:)
    fi
    printf "fill+scan %-6s  lumivex %6.2fs (%s)  imagemagick %6.2fs  ratio %sx\n" "$where" "$ours" "$(echo "$line" | awk '{print $3}')" "$peer" "$(ratio "$ours" "$peer")"
  else
    printf "fill+scan %-6s  lumivex %6.2fs (%s)  imagemagick not installed\n" "$where" "$ours" "$(echo "$line" | awk '{print $3}')"
  fi
done

"$B" makeppm "$SIZE" "$WORK/in.ppm"
for f in triangle lanczos; do
  imf=$([ $f = triangle ] && echo Triangle || echo Lanczos)
  line=$("$B" resample "$WORK/in.ppm" "$WORK/ours.ppm" 25 $f)
  ours=$(echo "$line" | awk '{print $2}')
  only=$(echo "$line" | awk '{print $3}')
  if [ -n "$IM" ]; then
    peer=$(secs "$IM" "$WORK/in.ppm" -filter $imf -resize 25% "$WORK/im.ppm")
    printf "resample 25%% %-8s lumivex %6.2fs (%s)  imagemagick %6.2fs  ratio %sx\n" "$f" "$ours" "$only" "$peer" "$(ratio "$ours" "$peer")"
  else
    printf "resample 25%% %-8s lumivex %6.2fs (%s)  imagemagick not installed\n" "$f" "$ours" "$only"
  fi
done
echo "(ratio = ImageMagick time / our time; read, resample and write of PPM files on both sides)"
