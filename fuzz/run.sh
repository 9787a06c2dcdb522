#!/usr/bin/env bash
# fuzz/run.sh SECONDS [TARGET...]: builds the libFuzzer targets with clang and runs each for
# SECONDS, several side by side, seeded from the shared corpus. Prints executions, coverage and
# any crash with its reproducer. Exit status 1 when a target found something.
# FUZZ_JOBS sets how many targets run side by side (default: half the cores).
# The readers run under the tool's own limits; a load may take 1 GiB (the default load budget),
# so memory beyond 2.5 GiB of RSS, or one malloc above 1.1 GiB, is a finding.
set -uo pipefail
cd "$(dirname "$0")/.."
SECS=${1:-60}; shift || true
ROOT=$PWD
CORPUS="$ROOT/../shared/corpus"
# A clone made elsewhere finds the corpus beside the checkout it was cloned from.
if [ ! -d "$CORPUS" ]; then
  origin=$(git -C "$ROOT" remote get-url origin 2>/dev/null || true)
  [ -n "$origin" ] && [ -d "$origin/../shared/corpus" ] && CORPUS=$(cd "$origin/../shared/corpus" && pwd)
fi
B="$ROOT/build/fuzz"
CC=clang CXX=clang++ cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMIVEX_FUZZ=ON -DLUMIVEX_GUI=OFF >/dev/null || exit 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$B" -j 8 --target $(printf 'fuzz_%s ' "${targets[@]}") lumivex_params_seeds lumivex_snapshot_seeds || exit 2

# Which corpus folders seed which target.
seeds_for() {
  case "$1" in
    bmp) echo bmp ;; png) echo png ico ;; jpeg) echo jpeg ;; jp2|j2k) echo dicom ;;
    tiff|tiff_coded) echo tiff ;; gif) echo gif ;; pcx|dcx) echo pcx ;; ico|cur) echo ico ;;
    dicom) echo dicom ;; detect) echo bmp png jpeg tiff gif pcx ico dicom ;; *) echo "" ;;
  esac
}
ext_for() {
  case "$1" in
    bmp) echo 'bmp|dib|rle' ;; png) echo png ;; jpeg) echo 'jpe?g' ;; jp2) echo jp2 ;; j2k) echo 'j2k|jpc|j2c' ;;
    tiff|tiff_coded) echo 'tiff?' ;; gif) echo gif ;; pcx) echo pcx ;; dcx) echo dcx ;; ico) echo ico ;; cur) echo cur ;;
    dicom) echo 'dcm|dicom|dic' ;; *) echo '.*' ;;
  esac
}

WORK="$ROOT/fuzz/corpus-work"
mkdir -p "$WORK"
JOBS=${FUZZ_JOBS:-$(( $(nproc) > 2 ? $(nproc) / 2 : 1 ))}
run_one() {
  local t=$1 dir="$WORK/$1" log="$WORK/$1.log" art="$WORK/$1-artifacts/"
  # Findings of an earlier run were moved to tests/regress/ or are still in that run's log.
  rm -rf "$art" "$WORK/$t.rc"
  mkdir -p "$dir" "$art"
  for s in $(seeds_for "$t"); do
    find "$CORPUS/$s" -type f -size -300k 2>/dev/null | grep -Ei "\.($(ext_for "$t"))$" | while read -r f; do
      cp -n "$f" "$dir/$(sha1sum "$f" | cut -c1-16)" 2>/dev/null
    done
  done
  # The reproducers of earlier findings: each is a seed of its reader's target.
  for f in "$ROOT/tests/regress/$t"/*; do
    [ -f "$f" ] && cp -n "$f" "$dir/regress-$(basename "$f")" 2>/dev/null
  done
  # No JPEG 2000 files in the corpus: make seeds from small PNGs with the reference encoder,
  # one per feature the decoder must handle (tiles, precincts, markers, orders, lossy/lossless).
  if [[ $t == jp2 || $t == j2k ]] && command -v opj_compress >/dev/null && ! ls "$dir"/seed* >/dev/null 2>&1; then
    local ext=$t n=0 opts
    find "$CORPUS/png" -type f -size -20k -name '*.png' -not -path '*/bad/*' 2>/dev/null | sort | head -40 | while read -r f; do
      n=$((n + 1))
      case $((n % 6)) in
        0) opts=() ;; 1) opts=(-r 20) ;; 2) opts=(-t 16,16 -n 3) ;; 3) opts=(-c '[32,32]' -SOP -EPH) ;;
        4) opts=(-p RPCL -r 40,10) ;; 5) opts=(-I -n 2 -M 63) ;;
      esac
      opj_compress -i "$f" -o "$dir/seed$n.$ext" "${opts[@]}" >/dev/null 2>&1 || rm -f "$dir/seed$n.$ext"
    done
  fi
  # Nor other video files: short clips from ffmpeg in each container the video reader takes.
  if [[ $t == media || $t == wmv ]] && command -v ffmpeg >/dev/null && ! ls "$dir"/seed* >/dev/null 2>&1; then
    local clips=("mpeg1video mpg" "mpeg2video mpeg" "mpeg4 mp4" "mpeg4 mkv" "mpeg2video ts")
    [[ $t == wmv ]] && clips=("wmv2 wmv" "wmv1 asf" "msmpeg4 wmv")
    local clip
    for clip in "${clips[@]}"; do
      set -- $clip
      ffmpeg -v error -y -f lavfi -i testsrc=size=24x16:rate=10 -t 0.5 -c:v "$1" \
        "$dir/seed-$1.$2" </dev/null >/dev/null 2>&1 || rm -f "$dir/seed-$1.$2"
    done
  fi
  # Nor AVI files: a few short clips from ffmpeg, uncompressed and Motion JPEG, 8 to 32 bits.
  if [[ $t == avi ]] && command -v ffmpeg >/dev/null && ! ls "$dir"/seed* >/dev/null 2>&1; then
    local clip
    for clip in "mjpeg yuvj420p" "rawvideo bgr24" "rawvideo pal8" "rawvideo bgra" "rawvideo rgb555le"; do
      set -- $clip
      ffmpeg -v error -y -f lavfi -i testsrc=size=24x16:rate=5 -t 0.6 -c:v "$1" -pix_fmt "$2" \
        "$dir/seed-$1-$2.avi" </dev/null >/dev/null 2>&1 || rm -f "$dir/seed-$1-$2.avi"
    done
  fi
  # The parameter stream: the parameters of metadata-rich corpus files, in stream form.
  if [[ $t == params ]] && ! ls "$dir"/seed* >/dev/null 2>&1; then
    find "$CORPUS/jpeg" "$CORPUS/tiff" "$CORPUS/dicom" "$CORPUS/gif" "$CORPUS/png" -maxdepth 1 -type f -size -300k \
      2>/dev/null | sort | awk 'NR % 8 == 1' | xargs "$B/fuzz/lumivex_params_seeds" "$dir" >/dev/null 2>&1
  fi
  # Formats the corpus lacks: seeds converted from small corpus PNGs by the reference tools.
  if [[ $t == tga || $t == pxm || $t == psd || $t == wbmp || $t == webp || $t == heif || $t == pdf || $t == raw || $t == svg ]] && ! ls "$dir"/seed* >/dev/null 2>&1; then
    local n=0
    for f in $(ls -S -r "$CORPUS"/png/*.png 2>/dev/null | head -12); do
      n=$((n + 1))
      case $t in
        tga) convert "$f" -compress RLE "$dir/seed$n.tga"; convert "$f" -type Palette "$dir/seedp$n.tga" ;;
        pxm) convert "$f" "$dir/seed$n.ppm"; convert "$f" -compress none "$dir/seed$n.pgm"; convert "$f" "$dir/seed$n.pam" ;;
        psd) convert "$f" "$dir/seed$n.psd" ;;
        wbmp) convert "$f" "$dir/seed$n.wbmp" ;;
        webp) cwebp -quiet "$f" -o "$dir/seed$n.webp"; cwebp -quiet -lossless "$f" -o "$dir/seedl$n.webp" ;;
        pdf) img2pdf "$f" -o "$dir/seed$n.pdf" ;;
        svg) printf '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="40"><rect width="%d" height="9" fill="#%02x0000"/><circle cx="20" cy="20" r="%d" opacity=".5"/><text y="30">%s</text></svg>' \
               $((n * 10)) $((n * 5)) $((n * 20)) "$n" "$n" > "$dir/seed$n.svg" ;;
        raw) convert "$f" -alpha off -resize '64x48!' "$dir/src.ppm" && python3 tests/packformats/make_dng.py "$dir/src.ppm" "$dir/seed$n.dng" $((n % 8 + 1)); rm -f "$dir/src.ppm" ;;
        heif) heif-enc -q 50 -o "$dir/seed$n.heic" "$f"; heif-enc -A -q 50 -o "$dir/seed$n.avif" "$f" ;;
      esac
    done >/dev/null 2>&1
  fi
  # Snapshots: written by the view and the list container themselves.
  if [[ $t == snapshot ]] && ! ls "$dir"/seed* >/dev/null 2>&1; then
    "$B/fuzz/lumivex_snapshot_seeds" "$dir" >/dev/null 2>&1
  fi
  # Snapshot bodies may be zlib streams; a 64 KiB input bounds what one can inflate to
  # (about 68 MB), so the allocation limit can stay at 256 MiB.
  local maxlen=1048576 malloc=1100
  [[ $t == snapshot ]] && maxlen=65536 malloc=256
  local dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    "$B/fuzz/fuzz_$t" "$dir" "${dict[@]}" -max_total_time="$SECS" -timeout=10 -rss_limit_mb=2560 \
    -malloc_limit_mb="$malloc" -max_len="$maxlen" -artifact_prefix="$art" -print_final_stats=1 >"$log" 2>&1
  echo $? >"$WORK/$t.rc"
}
export -f run_one seeds_for ext_for
export B WORK CORPUS SECS ROOT
printf '%s\n' "${targets[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one {}'

status=0
printf '%-8s %12s %8s %8s  %s\n' target execs cov ft result
for t in "${targets[@]}"; do
  log="$WORK/$t.log"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  crash=$(ls "$WORK/$t-artifacts/" 2>/dev/null | head -1)
  res=clean
  if [ -n "$crash" ] || [ "$(cat "$WORK/$t.rc")" != 0 ]; then
    res="FOUND: $WORK/$t-artifacts/$crash (log $log)"; status=1
  fi
  # UBSan reports are printed and the run goes on; they are findings all the same.
  ub=$(grep -m1 -o 'runtime error: .*' "$log" | head -1)
  if [ -n "$ub" ]; then res="$res; UBSAN: $(grep -m1 -B0 'runtime error' "$log" | sed 's|.*/\(codecs/[^ ]*\).*|\1|') $ub"; status=1; fi
  printf '%-8s %12s %8s %8s  %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$res"
done
exit $status
