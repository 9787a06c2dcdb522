#!/usr/bin/env bash
# The throughput rows, each beside its peer tool, in one run and one table (a few minutes):
#   all 50 pages of a 2000x1500 LZW+predictor TIFF written uncompressed (tiffcp -c none; memory
#   beside vips copy too), the same pages as one PDF (tiff2pdf), 20 JPEG photographs as one PDF
#   (img2pdf), a 100-frame animated GIF as a multi-page TIFF (vips copy), a 12 MP JPEG to BMP at
#   full size and at 1/8 (djpeg), start-up (`lumivex formats` beside `djpeg -version`), and
#   thumbnails of 200 12 MP JPEGs on one core (vipsthumbnail; djpeg -scale 1/8 alone).
# Every command runs on one pinned core (LUMIVEX_BENCH_CPU, default the last), each run of ours
# followed by one of the peer's so that a busy machine slows both alike. Prints medians, the
# spread of the runs (the middle half, as ± percent of the median) and the ratio ours / peer
# (below 1: ours is faster) with the lowest and highest ratio of the paired runs.
# LUMIVEX_BENCH_RUNS (default 5) and LUMIVEX_BENCH_THUMB_RUNS (default 3) set the run counts.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${LUMIVEX_BUILD:-build/release}
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target lumivex lumivex_jpeg_bench -j "$(nproc)" >/dev/null
LX="$BUILD/cli/lumivex"
THUMB_BIN="$BUILD/bench/jpeg/lumivex_jpeg_bench"
# The corpus: LUMIVEX_CORPUS, else the shared folder the build was configured with, else ../shared.
shared=$(sed -n 's/^LUMIVEX_SHARED_DIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
CORPUS=${LUMIVEX_CORPUS:-${shared:-../shared}/corpus}
RUNS=${LUMIVEX_BENCH_RUNS:-5}
THUMB_RUNS=${LUMIVEX_BENCH_THUMB_RUNS:-3}
CORES=$(nproc)
CPU=${LUMIVEX_BENCH_CPU:-$((CORES - 1))}
# Inputs and outputs (about 2 GB) live in memory when /dev/shm has room, so that the disk's
# write-back of one tool's 260 MB output does not land in the next tool's run.
WORK=${LUMIVEX_BENCH_TMP:-}
if [ -z "$WORK" ] && [ -w /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $((4 << 20)) ]; then WORK=/dev/shm; fi
TMP=$(mktemp -d -p "${WORK:-${TMPDIR:-/tmp}}")
trap 'rm -rf "$TMP"' EXIT
# This shell, and so every command it starts, stays on the one core; vips is told so too.
PINNED=no
if command -v taskset >/dev/null && taskset -cp "$CPU" $$ >/dev/null; then PINNED="core $CPU (taskset)"; fi
export VIPS_CONCURRENCY=1

missing=()
for t in tiffcp tiff2pdf img2pdf vips vipsthumbnail djpeg gifsicle convert; do
  command -v "$t" >/dev/null || missing+=("$t")
done

# Inputs, made the same way every run.
convert "$CORPUS/bench/harvesters.tiff" -resize 2000x1500! -depth 8 -type TrueColor "$TMP/big.tif"
big=(); for _ in $(seq 50); do big+=("$TMP/big.tif"); done
tiffcp -c lzw:2 "${big[@]}" "$TMP/p.tif"
rm -f "$TMP/big.tif"
jp=(); for i in $(seq 20); do cp "$CORPUS/bench/flickr_2725x2225.jpg" "$TMP/j$i.jpg"; jp+=("$TMP/j$i.jpg"); done
command -v gifsicle >/dev/null && gifsicle "$CORPUS/bench/gifplayer-muybridge_380frames.gif" '#0-99' -o "$TMP/a100.gif"
convert "$CORPUS/bench/flickr_2725x2225.jpg" -resize 4000x3000! -quality 90 "$TMP/p12.jpg"
# 200 distinct 12 MP files (kept between runs, as bench/jpeg keeps them).
THUMBS="${TMPDIR:-/tmp}/lumivex_bench_jpeg/thumbs"
if [ ! -f "$THUMBS/199.jpg" ]; then
  mkdir -p "$THUMBS"
  SRC="$CORPUS/bench/harvesters.jpeg"
  [ -f "$SRC" ] || SRC="$CORPUS/bench/flickr_2725x2225.jpg"
  convert "$SRC" -resize 4000x3000! -quality 88 "$THUMBS/0.jpg"
  for i in $(seq 1 199); do cp "$THUMBS/0.jpg" "$THUMBS/$i.jpg"; done
fi
cat "$THUMBS"/*.jpg "$TMP"/p.tif >/dev/null
mkdir -p "$TMP/th"
djpeg_all() { for f in "$THUMBS"/*.jpg; do djpeg -scale 1/8 -outfile /dev/null "$f"; done; }
times20() { for _ in $(seq 20); do "$@" >/dev/null; done; }

# Runs the command once; prints its wall-clock seconds (bash's EPOCHREALTIME, to the microsecond).
once() {
  local t0=$EPOCHREALTIME t1
  "$@" >/dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  echo "(${t1/./} - ${t0/./}) / 1000000" | bc -l
}
# Peak resident memory of one run, in MiB.
peak() { /usr/bin/time -f '%M' -o "$TMP/m" "$@" >/dev/null 2>&1 || true; echo $(($(tail -1 "$TMP/m") / 1024)); }
# "median ±percent" of the numbers on standard input.
stats() {
  sort -g | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]; lo = v[int(NR / 4) + 1]; hi = v[int(3 * NR / 4) + (NR % 4 ? 1 : 0)]
    printf "%.4f %.0f\n", m, (m > 0 ? (hi - lo) / 2 / m * 100 : 0) }'
}

printf '\nThroughput beside the peers: %s cores online, every run pinned to %s, files in %s; ratio = ours / peer (below 1: ours is faster)\n' \
  "$CORES" "$PINNED" "$(df -P "$TMP" | awk 'NR == 2 { print $1 }')"
[ ${#missing[@]} -gt 0 ] && printf 'not installed (their rows are skipped): %s\n' "${missing[*]}"
printf '%-32s %4s %10s %5s  %-22s %10s %5s %7s %11s  %-6s %s\n' job runs "ours s" "±%" peer "peer s" "±%" ratio "(min-max)" goal "peak MiB ours/peer"
# name, runs, goal, peer name, memory note, ours command, --, peer command (arrays split at --)
row() {
  local name=$1 runs=$2 goal=$3 peer=$4 mem=$5 i a b
  shift 5
  local ours=() theirs=()
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  command -v "${theirs[0]}" >/dev/null || declare -F "${theirs[0]}" >/dev/null || return 0
  : >"$TMP/a"; : >"$TMP/b"; : >"$TMP/r"
  for ((i = 0; i < runs; i++)); do
    a=$(once "${ours[@]}"); b=$(once "${theirs[@]}")
    echo "$a" >>"$TMP/a"; echo "$b" >>"$TMP/b"; echo "$a / $b" | bc -l >>"$TMP/r"
  done
  read -r am as < <(stats <"$TMP/a")
  read -r bm bs < <(stats <"$TMP/b")
  local lo hi
  lo=$(sort -g "$TMP/r" | head -1); hi=$(sort -g "$TMP/r" | tail -1)
  if [ "$mem" = mem ]; then mem="$(peak "${ours[@]}")/$(peak "${theirs[@]}")"; fi
  printf '%-32s %4d %10.3f %5s  %-22s %10.3f %5s %7.2f %5.2f-%-5.2f  %-6s %s\n' "$name" "$runs" "$am" "$as" "$peer" "$bm" "$bs" \
    "$(echo "$am / $bm" | bc -l)" "$lo" "$hi" "$goal" "$mem"
  LAST_OURS=$am LAST_PEER=$bm
}
LAST_OURS=0 LAST_PEER=0

row "50-page LZW TIFF to TIFF" "$RUNS" "<=1.0" "tiffcp -c none" mem \
  "$LX" convert "$TMP/p.tif" --compression none -o "$TMP/o.tif" -- tiffcp -c none "$TMP/p.tif" "$TMP/q.tif"
row "  the same beside vips" "$RUNS" "" "vips copy" mem \
  "$LX" convert "$TMP/p.tif" --compression none -o "$TMP/o.tif" -- vips copy "$TMP/p.tif[n=-1]" "$TMP/v.tif"
row "50-page LZW TIFF to PDF" "$RUNS" "<=1.0" "tiff2pdf" mem \
  "$LX" convert "$TMP/p.tif" -o "$TMP/o.pdf" -- tiff2pdf -o "$TMP/q.pdf" "$TMP/p.tif"
row "20 JPEG photographs to PDF" "$RUNS" "<=1.2" "img2pdf" mem \
  "$LX" convert "${jp[@]}" -o "$TMP/j.pdf" -- img2pdf -o "$TMP/k.pdf" "${jp[@]}"
[ -f "$TMP/a100.gif" ] && row "100-frame GIF to TIFF" "$RUNS" "<=1.0" "vips copy" mem \
  "$LX" convert "$TMP/a100.gif" -o "$TMP/g.tif" -- vips copy "$TMP/a100.gif[n=-1]" "$TMP/vg.tif"
row "12 MP JPEG to BMP" "$((RUNS * 3))" "<=1.05" "djpeg -bmp" - \
  "$LX" convert "$TMP/p12.jpg" -o "$TMP/a.bmp" -- djpeg -bmp -outfile "$TMP/b.bmp" "$TMP/p12.jpg"
row "12 MP JPEG, 1/8, to BMP" "$((RUNS * 3))" "<=1.05" "djpeg -scale 1/8 -bmp" - \
  "$LX" convert "$TMP/p12.jpg" --scale 1/8 -o "$TMP/c.bmp" -- djpeg -scale 1/8 -bmp -outfile "$TMP/d.bmp" "$TMP/p12.jpg"
row "start-up: formats (x20)" "$((RUNS * 3))" "5 ms" "djpeg -version (x20)" - \
  times20 "$LX" formats -- times20 djpeg -version
startup=$(printf 'one start: lumivex formats %.1f ms, djpeg -version %.1f ms' "$(echo "$LAST_OURS * 50" | bc -l)" \
  "$(echo "$LAST_PEER * 50" | bc -l)")
row "200 thumbnails of 12 MP JPEGs" "$THUMB_RUNS" "<1" "vipsthumbnail" - \
  "$THUMB_BIN" thumbs --threads 1 --size 160x120 "$THUMBS"/*.jpg -- vipsthumbnail -s 160x120 -o "$TMP/th/%s.jpg" "$THUMBS"/*.jpg
row "  the same beside 1/8 decodes" "$THUMB_RUNS" "<1" "djpeg -scale 1/8 (x200)" - \
  "$THUMB_BIN" thumbs --threads 1 --size 160x120 "$THUMBS"/*.jpg -- djpeg_all
printf '±%%: half the middle half of the runs, of the median; (min-max): lowest and highest ratio of a run of ours to the peer run after it\n'
printf '%s (goal: at most 5 ms)\n' "$startup"
