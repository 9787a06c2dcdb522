#!/usr/bin/env bash
# GIF: composing 100 animated frames and encoding 100 frames at 256 colours, beside
# ImageMagick and gifsicle in the same run. Prints milliseconds and peer/ours ratios.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${LUMIVEX_BUILD:-build/release}
if [ ! -x "$BUILD/bench/gif/bench_gif" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD" --target bench_gif >/dev/null
fi
B="$BUILD/bench/gif/bench_gif"
# The corpus: LUMIVEX_CORPUS, else the shared folder the build was configured with, else ../shared.
shared=$(sed -n 's/^LUMIVEX_SHARED_DIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
CORPUS=${LUMIVEX_CORPUS:-${shared:-../shared}/corpus}
SRC=$CORPUS/bench/gifplayer-muybridge_380frames.gif
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
gifsicle "$SRC" '#0-99' -o "$T/anim100.gif"
A="$T/anim100.gif"

ms() {  # best of three wall-clock runs of a command, in milliseconds
  local best=
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s%N); "$@" >/dev/null 2>&1; t1=$(date +%s%N)
    local d=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$d" -lt "$best" ]; then best=$d; fi
  done
  echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) b = 0.01; printf "%.2f", a / b }'; }

ours=$("$B" decode "$A" 3)
im=$(ms convert "$A" -coalesce null:)
mkdir -p "$T/x"
gs=$(ms gifsicle --explode "$A" -o "$T/x/f")
gl=$(ms gif2rgb -1 -o "$T/final.rgb" "$A")
raw=$("$B" raw "$A" 5)
echo "decode 100 frames, indexes only: ours ${raw} ms | giflib gif2rgb ${gl} ms (x$(ratio "$gl" "$raw"))"
echo "decode 100 frames, composed:  ours ${ours} ms | convert -coalesce ${im} ms (x$(ratio "$im" "$ours")) | gifsicle --explode ${gs} ms (x$(ratio "$gs" "$ours"))"

H=$CORPUS/bench/harvesters.gif
hr=$("$B" raw "$H" 5)
hg=$(ms gif2rgb -1 -o "$T/h.rgb" "$H")
echo "decode one large frame (harvesters.gif): ours ${hr} ms | giflib gif2rgb ${hg} ms (x$(ratio "$hg" "$hr"), includes writing its RGB output)"

mkdir -p "$T/ppm"
"$B" dump "$A" "$T/ppm"
read -r enc size < <("$B" encode "$A" 3)
im=$(ms convert -delay 4 "$T"/ppm/f*.ppm +dither -colors 256 "$T/im.gif")
gs=$(ms gifsicle -O1 --colors 256 "$A" -o "$T/gs.gif")
echo "encode 100 frames, 256 colours: ours ${enc} ms (${size} bytes) | convert ${im} ms ($(stat -c %s "$T/im.gif") bytes, x$(ratio "$im" "$enc")) | gifsicle --colors 256 ${gs} ms ($(stat -c %s "$T/gs.gif") bytes, x$(ratio "$gs" "$enc"))"
echo "(peer times include starting the tool and reading its input; ratios above 1 mean ours is faster)"
