#!/usr/bin/env bash
# Conversion throughput and colour-reduction speed and quality, beside ImageMagick and pngquant.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${LUMIVEX_BUILD:-build/release}
if [ ! -x "$BUILD/bench/convert/bench_convert" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target bench_convert -j "$(nproc)" >/dev/null
fi
BIN="$BUILD/bench/convert/bench_convert"
CORPUS=../shared/corpus
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export MAGICK_THREAD_LIMIT=1  # our conversions are single-threaded too

now() { date +%s.%N; }
# Best of three wall-clock times of a command, in seconds.
best3() {
  local best=999999 t0 t1 d
  for _ in 1 2 3; do
    t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
    d=$(echo "$t1 - $t0" | bc -l)
    best=$(echo "if ($d < $best) $d else $best" | bc -l)
  done
  echo "$best"
}
psnr() { { compare -metric PSNR "$1" "$2" null: 2>&1 || true; } | awk '{print $1}'; }

# ---- Conversion throughput on a 6-megapixel photograph.
PHOTO="$CORPUS/bench/flickr_2725x2225.jpg"
convert "$PHOTO" -depth 8 -type TrueColor "$TMP/c.ppm"
convert "$TMP/c.ppm" "$TMP/c.mpc"
convert "$TMP/c.ppm" -depth 16 "$TMP/c16.mpc"
convert "$TMP/c.ppm" -colorspace CMYK "$TMP/cmyk.mpc"
read -r W H < <(identify -format '%w %h\n' "$TMP/c.ppm")
MP=$(echo "scale=2; $W * $H / 1000000" | bc -l)
base=$(best3 convert "$TMP/c.mpc" null:)
base16=$(best3 convert "$TMP/c16.mpc" null:)
basek=$(best3 convert "$TMP/cmyk.mpc" null:)
im_mps() {  # MP/s of an ImageMagick operation beyond reading its input
  local b=$1; shift
  local t; t=$(best3 convert "$@" null:)
  local d; d=$(echo "$t - $b" | bc -l)
  if [ "$(echo "$d < 0.0005" | bc -l)" = 1 ]; then d=0.0005; fi
  echo "$MP / $d" | bc -l
}
declare -A OURS=()
"$BIN" convert "$TMP/c.ppm" > "$TMP/ours.txt"
while read -r name v; do OURS["$name"]=$v; done < "$TMP/ours.txt"
printf '\nConversion throughput, %s MP photograph, single thread (MP/s; rendering: source MP/s into a 256 x 192 cell)\n' "$MP"
printf '%-22s %10s %14s %8s   %s\n' pair lumivex imagemagick ratio "imagemagick operation"
row() {
  local name=$1 b=$2 label=$3; shift 3
  local im; im=$(im_mps "$b" "$@")
  printf '%-22s %10.1f %14.1f %8.2f   %s\n' "$name" "${OURS["$name"]}" "$im" "$(echo "${OURS["$name"]} / $im" | bc -l)" "$label"
}
row "24RGB->8g" "$base" "-colorspace Gray" "$TMP/c.mpc" -colorspace Gray
row "24RGB->8p" "$base" "+dither -colors 256" "$TMP/c.mpc" +dither -colors 256
row "24RGB->1g-ordered" "$base" "-colorspace Gray -ordered-dither o8x8" "$TMP/c.mpc" -colorspace Gray -ordered-dither o8x8
row "24RGB->1g-threshold" "$base" "-colorspace Gray -threshold 50%" "$TMP/c.mpc" -colorspace Gray -threshold 50%
row "24RGB->1g-diffusion" "$base" "-dither FloydSteinberg -monochrome" "$TMP/c.mpc" -dither FloydSteinberg -monochrome
row "48RGB->24RGB" "$base16" "-depth 8" "$TMP/c16.mpc" -depth 8
row "CMYK->24RGB" "$basek" "-colorspace sRGB" "$TMP/cmyk.mpc" -colorspace sRGB
row "render-nearest" "$base" "-sample 256x192!" "$TMP/c.mpc" -sample '256x192!'
row "render-filtered" "$base" "-filter Triangle -resize 256x192!" "$TMP/c.mpc" -filter Triangle -resize '256x192!'
printf '%-22s %10.1f %14s\n' "CMYK->24RGB-profile" "${OURS["CMYK->24RGB-profile"]}" "(LittleCMS)"

# ---- Colour reduction: speed and PSNR against the original.
printf '\nColour reduction: seconds (reduce and map) and PSNR (dB); ratio = imagemagick time / lumivex time\n'
printf '%-24s %4s %-7s %9s %7s %9s %7s %7s %9s %7s\n' photo N dither lumivex dB magick dB ratio pngquant dB
for P in bench/harvesters.jpeg bench/xmp_test_2000x1072.jpg bench/flickr_2725x2225.jpg; do
  name=$(basename "$P")
  convert "$CORPUS/$P" -depth 8 -type TrueColor "$TMP/in.ppm" 2>/dev/null
  convert "$TMP/in.ppm" "$TMP/in.png"
  readt=$(best3 convert "$TMP/in.ppm" null:)
  pngbase=$(best3 convert "$TMP/in.png" "$TMP/copy.png")
  for N in 256 64 16; do
    for D in 0 1; do
      ours=$("$BIN" quant "$TMP/in.ppm" "$N" "$D" "$TMP/ours.ppm")
      ours_db=$(psnr "$TMP/in.ppm" "$TMP/ours.ppm")
      if [ "$D" = 1 ]; then IMD=(-dither FloydSteinberg); PQ=(); else IMD=(+dither); PQ=(--nofs); fi
      imt=$(best3 convert "$TMP/in.ppm" "${IMD[@]}" -colors "$N" null:)
      imt=$(echo "$imt - $readt" | bc -l)
      convert "$TMP/in.ppm" "${IMD[@]}" -colors "$N" "$TMP/im.png"
      im_db=$(psnr "$TMP/in.ppm" "$TMP/im.png")
      if command -v pngquant >/dev/null; then
        pqt=$(best3 pngquant --force --speed 3 "${PQ[@]}" --output "$TMP/pq.png" "$N" "$TMP/in.png")
        pqt=$(echo "$pqt - $pngbase / 2" | bc -l)
        pngquant --force --speed 3 "${PQ[@]}" --output "$TMP/pq.png" "$N" "$TMP/in.png"
        pq_db=$(psnr "$TMP/in.ppm" "$TMP/pq.png")
      else
        pqt=0; pq_db=-
      fi
      printf '%-24s %4s %-7s %9.3f %7s %9.3f %7s %7.2f %9.3f %7s\n' "$name" "$N" "$([ "$D" = 1 ] && echo FS || echo none)" \
        "$ours" "$ours_db" "$imt" "$im_db" "$(echo "$imt / $ours" | bc -l)" "$pqt" "$pq_db"
    done
  done
done
echo "(pngquant times include its PNG decode and encode, less half a PNG round trip through ImageMagick)"

# ---- convert --colors N: the palette writers' builder that every format's --colors uses.
LUMIVEX="$BUILD/cli/lumivex"
if [ ! -x "$LUMIVEX" ]; then cmake --build "$BUILD" --target lumivex -j "$(nproc)" >/dev/null; fi
printf '\nconvert --colors N, no dithering: PSNR (dB) against the original; diff = lumivex - imagemagick\n'
printf '%-24s %4s %9s %9s %9s %7s\n' photo N lumivex magick pngquant diff
for P in bench/harvesters.jpeg bench/xmp_test_2000x1072.jpg bench/flickr_2725x2225.jpg; do
  convert "$CORPUS/$P" -strip -depth 8 -type TrueColor "$TMP/q.png" 2>/dev/null
  for N in 256 16; do
    "$LUMIVEX" convert "$TMP/q.png" -o "$TMP/qo.png" --colors "$N"
    convert "$TMP/q.png" +dither -colors "$N" "$TMP/qi.png"
    pq_db=-
    if command -v pngquant >/dev/null; then
      pngquant --force --speed 3 --nofs --output "$TMP/qp.png" "$N" "$TMP/q.png" && pq_db=$(psnr "$TMP/q.png" "$TMP/qp.png")
    fi
    o=$(psnr "$TMP/q.png" "$TMP/qo.png"); i=$(psnr "$TMP/q.png" "$TMP/qi.png")
    printf '%-24s %4s %9s %9s %9s %7.2f\n' "$(basename "$P")" "$N" "$o" "$i" "$pq_db" "$(echo "$o - $i" | bc -l)"
  done
done
