#!/usr/bin/env bash
# The image processor's operations beside ImageMagick's nearest equivalents (single thread).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${LUMIVEX_BUILD:-build/release}
if [ ! -x "$BUILD/bench/proc/bench_proc" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target bench_proc -j "$(nproc)" >/dev/null
fi
BIN="$BUILD/bench/proc/bench_proc"
CORPUS=${LUMIVEX_CORPUS:-../shared/corpus}
# A worktree finds the corpus beside its main clone.
[ -d "$CORPUS" ] || CORPUS="$(git rev-parse --path-format=absolute --git-common-dir)/../../shared/corpus"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
export MAGICK_THREAD_LIMIT=1
IM=convert-im6.q16
command -v magick >/dev/null && IM=magick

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

PHOTO="$CORPUS/bench/flickr_2725x2225.jpg"
$IM "$PHOTO" -depth 8 -type TrueColor "$TMP/c.ppm"
$IM "$TMP/c.ppm" "$TMP/c.mpc"
read -r W H < <(identify -format '%w %h\n' "$TMP/c.ppm")
MP=$(echo "scale=2; $W * $H / 1000000" | bc -l)
base=$(best3 $IM "$TMP/c.mpc" null:)
declare -A OURS=()
while read -r name v; do OURS["$name"]=$v; done < <("$BIN" "$TMP/c.ppm")
printf '\nImage processor, %s MP photograph, single thread (MP/s)\n' "$MP"
printf '%-10s %10s %14s %8s   %s\n' operation lumivex imagemagick ratio "imagemagick operation"
row() {
  local name=$1 label=$2; shift 2
  local t; t=$(best3 $IM "$TMP/c.mpc" "$@" null:)
  local d; d=$(echo "$t - $base" | bc -l)
  if [ "$(echo "$d < 0.0005" | bc -l)" = 1 ]; then d=0.0005; fi
  local im; im=$(echo "$MP / $d" | bc -l)
  printf '%-10s %10.1f %14.1f %8.2f   %s\n' "$name" "${OURS[$name]}" "$im" "$(echo "${OURS[$name]} / $im" | bc -l)" "$label"
}
row rotate90 "-rotate -90" -rotate -90
row rotate30 "-background white -rotate -30" -background white -rotate -30
row enhance "-contrast-stretch 2.5%x2.5%" -contrast-stretch 2.5%x2.5%
row shadow "( +clone -shadow 100x4+4+4 ) +swap -background none -layers merge" \( +clone -shadow 100x4+4+4 \) +swap -background none -layers merge
row intensity "-evaluate add 4%" -evaluate add 4%
