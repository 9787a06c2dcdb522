#!/usr/bin/env bash
# DICOM decoding beside dcmtk; PDF building beside img2pdf, ImageMagick and tiff2pdf.
# Prints our time (and size) beside the peer's and the ratio ours / peer (below 1: faster or smaller).
set -euo pipefail
cd "$(dirname "$0")/../.."
B=${LUMIVEX_BUILD:-$PWD/build/release}
if [ ! -x "$B/cli/lumivex" ] || [ ! -x "$B/bench/dicom/lumivex_dicom_decode" ]; then
  cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$B" -j "$(nproc)" >/dev/null
fi
LX="$B/cli/lumivex"
DEC="$B/bench/dicom/lumivex_dicom_decode"
C=../shared/corpus
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

seconds() {  # runs a command, prints its wall time in seconds
  local s e
  s=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  e=$(date +%s.%N)
  python3 -c "print('%.3f' % ($e - $s))"
}
ratio() { python3 -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); print('%.2f' % (a / b) if b > 0 else 'n/a')" "$1" "$2"; }
have() { command -v "$1" >/dev/null 2>&1; }

echo "-- DICOM decode, every frame, 5 runs (peer: dcmj2pnm +Fa)"
for f in "$C/bench/MR2_UNCI_1024x1024.dcm" "$C/bench/eCT_Supplemental_2frames.dcm" "$C/dicom/emri_small_RLE.dcm" \
         "$C/dicom/examples_ybr_color_jpeg_30frames.dcm" "$C/dicom/JPEG-LL_16bit.dcm"; do
  [ -f "$f" ] || continue
  ours=$(seconds "$DEC" --repeat 5 "$f")
  if have dcmj2pnm; then
    peer=$(seconds bash -c "for i in 1 2 3 4 5; do dcmj2pnm +Fa --write-raw-pnm '$f' '$T/p' || exit 1; done")
  else peer=0; fi
  printf "%-42s ours %7.3fs  dcmtk %7.3fs  ratio %s\n" "$(basename "$f")" "$ours" "$peer" "$(ratio "$ours" "$peer")"
done

echo "-- 20 JPEG photos into one PDF (peers: img2pdf, ImageMagick convert)"
photos=()
for f in "$C"/jpeg/peacock.*.jpeg "$C"/jpeg/testorig.jpg "$C"/jpeg/exif_gps.jpg "$C"/jpeg/flower_exif.jpg \
         "$C"/jpeg/hopper_gray.jpg "$C"/jpeg/portrait_2_exif_icc.jpg "$C"/jpeg/photoshop-200dpi.jpg "$C"/bench/harvesters.jpeg \
         "$C"/bench/xmp_test_2000x1072.jpg "$C"/bench/flickr_2725x2225.jpg; do
  [ -f "$f" ] && photos+=("$f")
done
while [ "${#photos[@]}" -lt 20 ] && [ "${#photos[@]}" -gt 0 ]; do photos+=("${photos[0]}"); done
photos=("${photos[@]:0:20}")
ours=$(seconds "$LX" convert "${photos[@]}" -o "$T/ours.pdf" --compression jpeg)
osize=$(stat -c %s "$T/ours.pdf" 2>/dev/null || echo 0)
for peer in img2pdf convert; do
  have "$peer" || continue
  if [ "$peer" = img2pdf ]; then t=$(seconds img2pdf "${photos[@]}" -o "$T/peer.pdf")
  else t=$(seconds convert "${photos[@]}" -compress jpeg "$T/peer.pdf"); fi
  psize=$(stat -c %s "$T/peer.pdf" 2>/dev/null || echo 0)
  # ImageMagick's default policy on Debian forbids writing PDF: the row then says the peer failed.
  if [ "$psize" = 0 ]; then printf "%-42s ours %7.3fs %9d B  %-8s failed\n" "20 photos -> PDF" "$ours" "$osize" "$peer"; continue; fi
  printf "%-42s ours %7.3fs %9d B  %-8s %7.3fs %9d B  time ratio %s  size ratio %s\n" "20 photos -> PDF" "$ours" "$osize" \
    "$peer" "$t" "$psize" "$(ratio "$ours" "$t")" "$(ratio "$osize" "$psize")"
  rm -f "$T/peer.pdf"
done

echo "-- 200-page G4 TIFF into a PDF (peer: tiff2pdf)"
if have tiffcp && [ -f "$C/bench/pport_g4_2548x3296.tif" ]; then
  pages=()
  for i in $(seq 200); do pages+=("$C/bench/pport_g4_2548x3296.tif"); done
  tiffcp -c g4 "${pages[@]}" "$T/book.tif"
  ours=$(seconds "$LX" convert "$T/book.tif" --frames 0-199 -o "$T/book.pdf" --compression g4)
  osize=$(stat -c %s "$T/book.pdf" 2>/dev/null || echo 0)
  if have tiff2pdf; then
    t=$(seconds tiff2pdf -o "$T/peer.pdf" "$T/book.tif")
    psize=$(stat -c %s "$T/peer.pdf" 2>/dev/null || echo 0)
  else t=0; psize=0; fi
  printf "%-42s ours %7.3fs %9d B  tiff2pdf %7.3fs %9d B  time ratio %s  size ratio %s\n" "200 G4 pages -> PDF" "$ours" "$osize" \
    "$t" "$psize" "$(ratio "$ours" "$t")" "$(ratio "$osize" "$psize")"
fi
