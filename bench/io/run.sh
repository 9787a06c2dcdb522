#!/usr/bin/env bash
# BMP decode and encode: our lumivex tool beside ImageMagick, same inputs, same run.
# Prints one row per job: our time, the peer's time and the ratio (below 1 = we are faster).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${LUMIVEX_BUILD:-$PWD/build/release}
LX="$BUILD/cli/lumivex"
[ -x "$LX" ] || { echo "lumivex not built at $LX" >&2; exit 1; }
command -v convert >/dev/null || { echo "ImageMagick missing" >&2; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
RUNS=${BENCH_RUNS:-5}

# Deterministic inputs: a 3000x2000 colour picture, and a 256-colour version of it.
convert -size 3000x2000 gradient:'#ff2000-#0030ff' \( -size 3000x2000 gradient:'#00ff00-#000000' -rotate 90 \) \
  -compose plus -composite -swirl 120 "$WORK/rgb.ppm"
convert "$WORK/rgb.ppm" bmp3:"$WORK/rgb24.bmp"
convert "$WORK/rgb.ppm" -colors 256 -type palette -compress None bmp3:"$WORK/pal8.bmp"

# Best of RUNS wall-clock seconds of a command.
best() {
  local best="" s e t
  for _ in $(seq "$RUNS"); do
    s=$(date +%s%N)
    "$@" >/dev/null 2>&1
    e=$(date +%s%N)
    t=$(( (e - s) / 1000 ))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

row() {  # name, our command..., "--", peer command...
  local name=$1; shift
  local ours=() peer=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  peer=("$@")
  local a b
  a=$(best "${ours[@]}")
  b=$(best "${peer[@]}")
  awk -v n="$name" -v a="$a" -v b="$b" 'BEGIN { printf "%-28s %10.1f ms %10.1f ms %8.2f\n", n, a / 1000, b / 1000, a / b }'
}

printf "%-28s %13s %13s %8s\n" "job" "lumivex" "ImageMagick" "ratio"
row "BMP decode 24-bit 6 MP" "$LX" info "$WORK/rgb24.bmp" -- convert "$WORK/rgb24.bmp" null:
row "BMP decode 8-bit 6 MP" "$LX" info "$WORK/pal8.bmp" -- convert "$WORK/pal8.bmp" null:
row "BMP encode 24-bit 6 MP" "$LX" convert "$WORK/rgb24.bmp" -o "$WORK/o1.bmp" -- convert "$WORK/rgb24.bmp" bmp3:"$WORK/p1.bmp"
row "BMP encode RLE8 6 MP" "$LX" convert "$WORK/pal8.bmp" -o "$WORK/o2.bmp" --compression rle -- \
  convert "$WORK/pal8.bmp" -compress RLE bmp3:"$WORK/p2.bmp"
ours=$(stat -c %s "$WORK/o2.bmp"); peer=$(stat -c %s "$WORK/p2.bmp")
awk -v a="$ours" -v b="$peer" 'BEGIN { printf "%-28s %10d B  %10d B  %8.2f\n", "RLE8 file size", a, b, a / b }'

# Listing many frames (time linear in their number).
LUMIVEX_BUILD="$BUILD" bash bench/io/many_frames.sh
