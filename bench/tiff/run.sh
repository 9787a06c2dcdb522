#!/usr/bin/env bash
# Multi-page TIFF throughput beside libtiff (tiffcp) and, when installed, libvips (vips copy):
# decoding every page of a 50-page LZW RGB file and of a 200-page G4 document (written out
# uncompressed, the same job tiffcp -c none does), and writing them as LZW and G4.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${LUMIVEX_BUILD:-build/release}
if [ ! -x "$BUILD/cli/lumivex" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target lumivex -j "$(nproc)" >/dev/null
fi
LX="$BUILD/cli/lumivex"
# The corpus: LUMIVEX_CORPUS, else the shared folder the build was configured with, else ../shared.
shared=$(sed -n 's/^LUMIVEX_SHARED_DIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
CORPUS=${LUMIVEX_CORPUS:-${shared:-../shared}/corpus}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

now() { date +%s.%N; }
best3() {
  local best=999999 t0 t1 d
  for _ in 1 2 3; do
    t0=$(now); "$@" >/dev/null 2>&1; t1=$(now)
    d=$(echo "$t1 - $t0" | bc -l)
    best=$(echo "if ($d < $best) $d else $best" | bc -l)
  done
  echo "$best"
}

# Inputs, built the same way every run.
convert "$CORPUS/bench/harvesters.tiff" -resize 1024x768! -depth 8 -type TrueColor "$TMP/page.tif"
pages=(); for _ in $(seq 50); do pages+=("$TMP/page.tif"); done
tiffcp -c lzw:2 "${pages[@]}" "$TMP/lzw50.tif"
tiffcp -c none "$TMP/lzw50.tif" "$TMP/rgb50.tif"
docs=(); for _ in $(seq 200); do docs+=("$CORPUS/bench/pport_g4_2548x3296.tif"); done
tiffcp -c g4 "${docs[@]}" "$TMP/g4x200.tif"
tiffcp -c none "$TMP/g4x200.tif" "$TMP/bw200.tif"

HAVE_VIPS=0
command -v vips >/dev/null && HAVE_VIPS=1

printf '\nMulti-page TIFF, wall-clock seconds (best of 3)\n'
printf '%-34s %10s %10s %8s %10s\n' job lumivex tiffcp ratio vips
row() {  # name, lumivex command, tiffcp command, vips command or ""
  local name=$1 ours=$2 peer=$3 v=$4
  local a b c="-"
  a=$(best3 bash -c "$ours")
  b=$(best3 bash -c "$peer")
  if [ -n "$v" ] && [ "$HAVE_VIPS" = 1 ]; then c=$(printf '%.3f' "$(best3 bash -c "$v")"); fi
  printf '%-34s %10.3f %10.3f %8.2f %10s\n' "$name" "$a" "$b" "$(echo "$b / $a" | bc -l)" "$c"
}
row "decode 50-page LZW RGB" "$LX convert $TMP/lzw50.tif --frames 0-49 -o $TMP/o1.tif --compression none" \
    "tiffcp -c none $TMP/lzw50.tif $TMP/p1.tif" "vips copy $TMP/lzw50.tif[n=-1] $TMP/v1.tif"
row "decode 200-page G4 document" "$LX convert $TMP/g4x200.tif --frames 0-199 -o $TMP/o2.tif --compression none" \
    "tiffcp -c none $TMP/g4x200.tif $TMP/p2.tif" "vips copy $TMP/g4x200.tif[n=-1] $TMP/v2.tif"
row "write 50-page LZW RGB" "$LX convert $TMP/rgb50.tif --frames 0-49 -o $TMP/o3.tif --compression lzw" \
    "tiffcp -c lzw $TMP/rgb50.tif $TMP/p3.tif" "vips copy $TMP/rgb50.tif[n=-1] $TMP/v3.tif[compression=lzw]"
row "write 200-page G4 document" "$LX convert $TMP/bw200.tif --frames 0-199 -o $TMP/o4.tif --compression g4" \
    "tiffcp -c g4 $TMP/bw200.tif $TMP/p4.tif" ""
printf 'ratio = tiffcp time / lumivex time (above 1: lumivex is faster)\n'
printf 'output sizes: LZW ours %s bytes, tiffcp %s; G4 ours %s, tiffcp %s\n' \
  "$(stat -c %s "$TMP/o3.tif")" "$(stat -c %s "$TMP/p3.tif")" "$(stat -c %s "$TMP/o4.tif")" "$(stat -c %s "$TMP/p4.tif")"

# All 50 pages of a 2000x1500 LZW+predictor file written uncompressed beside tiffcp and as one
# PDF beside tiff2pdf, and JPEG photographs to PDF beside img2pdf, in the same run: median of 5
# wall-clock runs each, peak memory, and the ratio ours / peer (below 1: faster).
convert "$CORPUS/bench/harvesters.tiff" -resize 2000x1500! -depth 8 -type TrueColor "$TMP/big.tif"
big=(); for _ in $(seq 50); do big+=("$TMP/big.tif"); done
tiffcp -c lzw:2 "${big[@]}" "$TMP/p.tif"
median5() {  # prints "seconds peak-KiB" of the median run
  local i
  for i in 1 2 3 4 5; do
    /usr/bin/time -f '%e %M' -o "$TMP/t" "$@" >/dev/null 2>&1
    cat "$TMP/t"
  done | sort -n | sed -n 3p
}
printf '\n50-page 2000x1500 LZW+predictor TIFF and JPEG pages, %s cores, median of 5 (ours/peer below 1: faster)\n' "$(nproc)"
printf '%-30s %8s %8s %-9s %10s %14s\n' job lumivex peer "" "ours/peer" "MiB ours/peer"
pair() {  # name, peer name, then the two commands separated by --
  local name=$1 peer=$2 ours=() theirs=()
  shift 2
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  read -r ta ma < <(median5 "${ours[@]}")
  read -r tb mb < <(median5 "${theirs[@]}")
  printf '%-30s %8.2f %8.2f %-9s %10.2f %8d/%d\n' "$name" "$ta" "$tb" "$peer" "$(echo "$ta / $tb" | bc -l)" \
    $((ma / 1024)) $((mb / 1024))
}
pair "all pages, uncompressed TIFF" tiffcp "$LX" convert "$TMP/p.tif" --compression none -o "$TMP/o.tif" -- \
  tiffcp -c none "$TMP/p.tif" "$TMP/q.tif"
pair "all pages to one PDF" tiff2pdf "$LX" convert "$TMP/p.tif" -o "$TMP/o.pdf" -- tiff2pdf -o "$TMP/q.pdf" "$TMP/p.tif"
# >>> TIFF strips kept as coded in a PDF: the same 50 pages as Deflate with the predictor and as
# JPEG in 16-row strips, and a 50-page G4 document (each page's fax data are checked row by row
# before they are kept).
tiffcp -c zip:2 "${big[@]}" "$TMP/z.tif"
tiffcp -c jpeg -r 16 "${big[@]}" "$TMP/jp.tif"
fax=(); for _ in $(seq 50); do fax+=("$CORPUS/bench/pport_g4_2548x3296.tif"); done
tiffcp -c g4 "${fax[@]}" "$TMP/g4x50.tif"
pair "Deflate pages to one PDF" tiff2pdf "$LX" convert "$TMP/z.tif" -o "$TMP/o.pdf" -- tiff2pdf -o "$TMP/q.pdf" "$TMP/z.tif"
pair "JPEG-strip pages to one PDF" tiff2pdf "$LX" convert "$TMP/jp.tif" -o "$TMP/o.pdf" -- \
  tiff2pdf -o "$TMP/q.pdf" "$TMP/jp.tif"
pair "G4 pages to one PDF" tiff2pdf "$LX" convert "$TMP/g4x50.tif" -o "$TMP/o.pdf" -- \
  tiff2pdf -o "$TMP/q.pdf" "$TMP/g4x50.tif"
rm -f "$TMP/z.tif" "$TMP/jp.tif" "$TMP/g4x50.tif"
# <<< TIFF strips kept as coded in a PDF
# Twenty 6-megapixel JPEG photographs to one PDF: their data go in as they are.
jp=(); for i in $(seq 20); do cp "$CORPUS/bench/flickr_2725x2225.jpg" "$TMP/j$i.jpg"; jp+=("$TMP/j$i.jpg"); done
# A 100-frame animated GIF to a multi-page TIFF.
if command -v vips >/dev/null && command -v gifsicle >/dev/null; then
  gifsicle "$CORPUS/bench/gifplayer-muybridge_380frames.gif" '#0-99' -o "$TMP/a100.gif"
  pair "100-frame GIF to TIFF" vips "$LX" convert "$TMP/a100.gif" -o "$TMP/g.tif" -- \
    vips copy "$TMP/a100.gif[n=-1]" "$TMP/v.tif"
fi
if command -v img2pdf >/dev/null; then
  pair "20 JPEG photographs to PDF" img2pdf "$LX" convert "${jp[@]}" -o "$TMP/j.pdf" -- img2pdf -o "$TMP/k.pdf" "${jp[@]}"
fi

# ---- Coders: the LZW encoder and the CCITT decoder beside libtiff ------------------------------
# Twenty 2000x1500 RGB pages written as LZW (with and without the predictor), and twenty 300 dpi
# halftoned pages (a change every few pixels: the decoder's hardest case) plus the document
# above, decoded from Group 4 and Group 3 2-D. Each job runs pinned to one core, 7 times, timed
# in CPU seconds (user + system: on a shared machine wall-clock time mostly measures the
# neighbours); the median and the spread (min-max) of each side, and the ratio ours/peer of the
# medians (below 1: faster).
convert "$CORPUS/bench/harvesters.tiff" -resize 2548x3296! -colorspace gray -ordered-dither o4x4 \
  -type bilevel -depth 1 -compress none "$TMP/halftone.tif"
ht=(); for _ in $(seq 20); do ht+=("$TMP/halftone.tif"); done
tiffcp -c g4 "${ht[@]}" "$TMP/ht_g4.tif"
tiffcp -c g3:2d "$TMP/ht_g4.tif" "$TMP/ht_g3.tif"
rgb=(); for _ in $(seq 20); do rgb+=("$TMP/big.tif"); done
tiffcp -c none "${rgb[@]}" "$TMP/rgb20.tif"
CORE=$(( $(nproc) - 1 ))
median7() {  # prints "median min max" CPU seconds of 7 runs
  local i
  for i in 1 2 3 4 5 6 7; do
    /usr/bin/time -f '%U %S' -o "$TMP/t7" taskset -c "$CORE" "$@" >/dev/null 2>&1
    awk '{print $1 + $2}' "$TMP/t7"
  done | sort -n | awk '{v[NR]=$1} END {print v[4], v[1], v[7]}'
}
coderRow() {  # name, then ours -- peer
  local name=$1 ours=() theirs=()
  shift
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  read -r ma lo_a hi_a < <(median7 "${ours[@]}")
  read -r mb lo_b hi_b < <(median7 "${theirs[@]}")
  printf '%-34s %6.2f (%.2f-%.2f) %6.2f (%.2f-%.2f) %9.2f\n' "$name" "$ma" "$lo_a" "$hi_a" "$mb" "$lo_b" "$hi_b" \
    "$(echo "$ma / $mb" | bc -l)"
}
printf '\nCoders beside tiffcp, CPU seconds on one core (of %s), median of 7 (min-max), ours/peer below 1: faster\n' "$(nproc)"
printf '%-34s %19s %19s %9s\n' job lumivex tiffcp ours/peer
coderRow "LZW encode, 20 RGB pages" "$LX" convert "$TMP/rgb20.tif" --frames 0-19 --compression lzw --predictor none \
  -o "$TMP/c1.tif" -- tiffcp -c lzw "$TMP/rgb20.tif" "$TMP/d1.tif"
coderRow "LZW+predictor encode, 20 pages" "$LX" convert "$TMP/rgb20.tif" --frames 0-19 --compression lzw \
  --predictor horizontal -o "$TMP/c2.tif" -- tiffcp -c lzw:2 "$TMP/rgb20.tif" "$TMP/d2.tif"
coderRow "G4 decode, 20 halftone pages" "$LX" convert "$TMP/ht_g4.tif" --frames 0-19 --compression none \
  -o "$TMP/c3.tif" -- tiffcp -c none "$TMP/ht_g4.tif" "$TMP/d3.tif"
coderRow "G3 2-D decode, 20 halftone pages" "$LX" convert "$TMP/ht_g3.tif" --frames 0-19 --compression none \
  -o "$TMP/c4.tif" -- tiffcp -c none "$TMP/ht_g3.tif" "$TMP/d4.tif"
coderRow "G4 decode, 200 document pages" "$LX" convert "$TMP/g4x200.tif" --frames 0-199 --compression none \
  -o "$TMP/c5.tif" -- tiffcp -c none "$TMP/g4x200.tif" "$TMP/d5.tif"
printf 'LZW output: ours %s bytes, tiffcp %s (no predictor); %s and %s (predictor)\n' \
  "$(stat -c %s "$TMP/c1.tif")" "$(stat -c %s "$TMP/d1.tif")" "$(stat -c %s "$TMP/c2.tif")" "$(stat -c %s "$TMP/d2.tif")"
# ---- end of the coder rows ----------------------------------------------------------------------
