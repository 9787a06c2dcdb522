#!/usr/bin/env bash
# JPEG and PNG timings beside the peer tools, in one run on the same machine:
#   full and 1/8 decode of a 24-megapixel JPEG (djpeg, djpeg -scale 1/8);
#   thumbnails (1/8 decode + resample to 160 x 120) of 200 large JPEGs (vipsthumbnail,
#   ImageMagick -define jpeg:size); PNG decode and encode (ImageMagick).
# The inputs are generated here from the corpus, so nothing large is kept in the repository.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD="${LUMIVEX_BUILD:-build/release}"
if [ ! -x "$BUILD/bench/jpeg/lumivex_jpeg_bench" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" -j "$(nproc)" --target lumivex_jpeg_bench >/dev/null
fi
BIN="$BUILD/bench/jpeg/lumivex_jpeg_bench"
WORK="${TMPDIR:-/tmp}/lumivex_bench_jpeg"
mkdir -p "$WORK"
CORPUS="${LUMIVEX_CORPUS:-../shared/corpus}"
SRC="$CORPUS/bench/harvesters.jpeg"
[ -f "$SRC" ] || SRC="$CORPUS/jpeg/testorig.jpg"

now() { date +%s.%N; }
# Seconds a command takes (its output discarded).
secs() { local s e; s=$(now); "$@" >/dev/null 2>&1 || true; e=$(now); awk -v a="$s" -v b="$e" 'BEGIN{printf "%.3f", b-a}'; }
row() {  # name ours peer-name peer
  awk -v n="$1" -v o="$2" -v pn="$3" -v p="$4" 'BEGIN{
    if (p == "" || p == "n/a") printf "%-34s ours %8.3f s   %-22s %8s\n", n, o, pn, "n/a";
    else printf "%-34s ours %8.3f s   %-22s %8.3f s   ratio %.2f\n", n, o, pn, p, (p > 0 ? o / p : 0) }'
}

BIG="$WORK/big24mp.jpg"
if [ ! -f "$BIG" ]; then
  convert "$SRC" -resize 6000x4000! -quality 90 "$BIG"
fi
# Warm the caches once.
cat "$BIG" >/dev/null

ours=$("$BIN" decode --repeat 3 "$BIG")
peer=$(secs bash -c "for i in 1 2 3; do djpeg -outfile /dev/null '$BIG'; done")
row "JPEG 24 MP full decode (x3)" "$ours" "djpeg" "$peer"
# A new bitmap each time also pays for first touching 72 MB of fresh memory.
ours=$("$BIN" decode --fresh --repeat 3 "$BIG")
row "  ... into a new bitmap each time" "$ours" "djpeg" "$peer"
ours=$("$BIN" decode --scale 8 --repeat 10 "$BIG")
peer=$(secs bash -c "for i in \$(seq 10); do djpeg -scale 1/8 -outfile /dev/null '$BIG'; done")
row "JPEG 24 MP 1/8 decode (x10)" "$ours" "djpeg -scale 1/8" "$peer"

THUMBS="$WORK/thumbs"
if [ ! -f "$THUMBS/199.jpg" ]; then
  mkdir -p "$THUMBS"
  convert "$SRC" -resize 4000x3000! -quality 88 "$THUMBS/0.jpg"
  for i in $(seq 1 199); do cp "$THUMBS/0.jpg" "$THUMBS/$i.jpg"; done
fi
cat "$THUMBS"/*.jpg >/dev/null
ours=$("$BIN" thumbs --size 160x120 "$THUMBS"/*.jpg)
OUT="$WORK/out"; rm -rf "$OUT"; mkdir -p "$OUT"
if command -v vipsthumbnail >/dev/null; then
  peer=$(secs vipsthumbnail -s 160x120 -o "$OUT/%s.jpg" "$THUMBS"/*.jpg)
else
  peer=n/a
fi
row "thumbnails of 200 12 MP JPEGs" "$ours" "vipsthumbnail" "$peer"
peer=$(secs mogrify -path "$OUT" -define jpeg:size=320x240 -thumbnail 160x120 "$THUMBS"/*.jpg)
row "thumbnails of 200 12 MP JPEGs" "$ours" "mogrify jpeg:size" "$peer"

PNG="$WORK/big.png"
if [ ! -f "$PNG" ]; then
  convert "$SRC" -resize 3000x2000! "$PNG"
fi
ours=$("$BIN" png-decode --repeat 3 "$PNG")
peer=$(secs bash -c "for i in 1 2 3; do convert '$PNG' -depth 8 rgb:/dev/null; done")
row "PNG 6 MP decode (x3)" "$ours" "ImageMagick" "$peer"
ours=$("$BIN" png-encode --repeat 3 "$PNG")
convert "$PNG" "$WORK/big.ppm"
peer=$(secs bash -c "for i in 1 2 3; do convert '$WORK/big.ppm' -quality 55 '$WORK/im.png'; done")
row "PNG 6 MP encode, level 5 (x3)" "$ours" "ImageMagick" "$peer"
