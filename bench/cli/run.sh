#!/usr/bin/env bash
# The command-line tool's start-up and its JPEG decoding beside djpeg: `lumivex --help` and
# `lumivex formats` beside `djpeg -version`, a 12-megapixel JPEG to BMP at full size and at 1/8.
# Each run of ours is followed by one of the peer's on the same pinned core (LUMIVEX_BENCH_CPU,
# default the last one), so that a busy machine slows both alike; wall-clock times in
# milliseconds to the microsecond (bash's EPOCHREALTIME). Prints the medians, the spread (the
# middle half of the runs, as ± percent of the median) and the ratio ours / peer (below 1: faster).
# The files live in /dev/shm when it has room (LUMIVEX_BENCH_TMP names another folder), so that
# the disk's write-back does not time the tools; the rows marked "disk" write to $TMPDIR or /tmp,
# where our save also waits for the data to reach the disk before it replaces the old file.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${LUMIVEX_BUILD:-build/release}
if [ ! -x "$BUILD/cli/lumivex" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target lumivex -j "$(nproc)" >/dev/null
fi
LX="$BUILD/cli/lumivex"
shared=$(sed -n 's/^LUMIVEX_SHARED_DIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
CORPUS=${LUMIVEX_CORPUS:-${shared:-../shared}/corpus}
CORES=$(nproc)
CPU=${LUMIVEX_BENCH_CPU:-$((CORES - 1))}
WORK=${LUMIVEX_BENCH_TMP:-}
if [ -z "$WORK" ] && [ -w /dev/shm ] && [ "$(df -Pk /dev/shm | awk 'NR == 2 { print $4 }')" -gt $((256 << 10)) ]; then WORK=/dev/shm; fi
TMP=$(mktemp -d -p "${WORK:-${TMPDIR:-/tmp}}")
DISK=$(mktemp -d -p "${TMPDIR:-/tmp}")
trap 'rm -rf "$TMP" "$DISK"' EXIT
# This shell and so every command it starts stay on the one core.
command -v taskset >/dev/null && taskset -cp "$CPU" $$ >/dev/null

# Runs the command once; prints its wall-clock milliseconds.
once() {
  local t0=$EPOCHREALTIME t1
  "$@" >/dev/null 2>&1 || true
  t1=$EPOCHREALTIME
  echo "(${t1/./} - ${t0/./}) / 1000" | bc -l
}
# median and spread of the numbers on standard input: "median ±percent"
stats() {
  sort -n | awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]; lo = v[int(NR / 4) + 1]; hi = v[int(3 * NR / 4) + (NR % 4 ? 1 : 0)]
    printf "%.3f %.1f\n", m, (hi - lo) / 2 / m * 100 }'
}

# A 12-megapixel photograph (the 6-megapixel bench photograph scaled up).
convert "$CORPUS/bench/flickr_2725x2225.jpg" -resize 4000x3000! -quality 90 "$TMP/p12.jpg"

printf '\nlumivex start-up and JPEG decoding beside djpeg, %s cores, runs pinned to core %s, files in %s\n' \
  "$CORES" "$CPU" "$(dirname "$TMP")"
printf '%-26s %5s %12s %8s %12s %8s %10s\n' job runs "lumivex ms" "±%" "djpeg ms" "±%" "ours/peer"
row() {  # name, runs, then ours and the peer as strings (split at spaces)
  local i
  : >"$TMP/a"
  : >"$TMP/b"
  for ((i = 0; i < $2; i++)); do
    # shellcheck disable=SC2086
    once $3 >>"$TMP/a"
    # shellcheck disable=SC2086
    once $4 >>"$TMP/b"
  done
  read -r am as < <(stats <"$TMP/a")
  read -r bm bs < <(stats <"$TMP/b")
  printf '%-26s %5d %12.3f %8.1f %12.3f %8.1f %10.2f\n' "$1" "$2" "$am" "$as" "$bm" "$bs" "$(echo "$am / $bm" | bc -l)"
}
row "start-up: --help" 41 "$LX --help" "djpeg -version"
row "start-up: formats" 41 "$LX formats" "djpeg -version"
row "12 MP JPEG to BMP" 15 "$LX convert $TMP/p12.jpg -o $TMP/a.bmp" "djpeg -bmp -outfile $TMP/b.bmp $TMP/p12.jpg"
row "12 MP JPEG, 1/8, to BMP" 31 "$LX convert $TMP/p12.jpg --scale 1/8 -o $TMP/c.bmp" \
  "djpeg -scale 1/8 -bmp -outfile $TMP/d.bmp $TMP/p12.jpg"
row "  the same, disk" 31 "$LX convert $TMP/p12.jpg --scale 1/8 -o $DISK/c.bmp" \
  "djpeg -scale 1/8 -bmp -outfile $DISK/d.bmp $TMP/p12.jpg"
row "12 MP JPEG to BMP, disk" 15 "$LX convert $TMP/p12.jpg -o $DISK/a.bmp" "djpeg -bmp -outfile $DISK/b.bmp $TMP/p12.jpg"
# The same pixels as the peer's, at both sizes.
printf 'pixels differing from djpeg: full %s, 1/8 %s\n' \
  "$(compare -metric AE "$TMP/a.bmp" "$TMP/b.bmp" null: 2>&1 || true)" \
  "$(compare -metric AE "$TMP/c.bmp" "$TMP/d.bmp" null: 2>&1 || true)"
printf 'shared libraries at start-up: lumivex %s, djpeg %s\n' \
  "$(LD_DEBUG=files "$LX" --help 2>&1 >/dev/null | grep -c 'file=.*\[0\];  needed by')" \
  "$(LD_DEBUG=files djpeg -version 2>&1 >/dev/null | grep -c 'file=.*\[0\];  needed by')"
