#!/usr/bin/env bash
# Listing 10,000 tiny frames (GIF, TIFF, icon): our info and pages --list beside ImageMagick's
# identify on the same files. Prints milliseconds and identify/ours ratios.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${LUMIVEX_BUILD:-build/release}
L="$BUILD/cli/lumivex"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
python3 tests/cli/make_many_frames.py "$T" 10000
ms() {
  local t0 t1
  t0=$(date +%s%N); "$@" >/dev/null 2>&1 || true; t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.01; printf "%.2f", a / b }'; }
for f in many.gif many.tif many.ico; do
  info=$(ms "$L" info "$T/$f")
  list=$(ms "$L" pages "$T/$f" --list)
  im=$(ms identify "$T/$f")
  echo "$f, 10000 frames: info ${info} ms, pages --list ${list} ms | identify ${im} ms (x$(ratio "$im" "$info"))"
done
