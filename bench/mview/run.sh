#!/usr/bin/env bash
# The thumbnail view: layout of 100,000 entries and full-screen frames, beside plain QPainter;
# snapshots; folder filling and background loading beside ls and vipsthumbnail.
set -euo pipefail
BUILD="${LUMIVEX_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build/release}"
QT_QPA_PLATFORM=offscreen "$BUILD/bench/mview/bench_mview"
"$BUILD/bench/mview/bench_snapshot"

# Background loading and folder filling on generated JPEGs (made here, never checked in), two
# cores for us and for the peers; the page cache is warm in every figure.
DATA="${LUMIVEX_BENCH_DATA:-/tmp/lumivex_bench_loading}"
if [ ! -f "$DATA/ready" ]; then
  mkdir -p "$DATA/base" "$DATA/k10" "$DATA/s60" "$DATA/x60" "$DATA/h200" "$DATA/out"
  for i in $(seq 0 9); do
    # 12 MP of blurred noise at Q90: a hard case for entropy decoding.
    vips gaussnoise "$DATA/base/n.v" 1000 750 --mean $((60 + i * 15)) --sigma 60 --seed "$i"
    vips resize "$DATA/base/n.v" "$DATA/base/r.v" 4 --kernel linear
    vips cast "$DATA/base/r.v" "$DATA/base/c.v" uchar
    vips colourspace "$DATA/base/c.v" "$DATA/base/s.v" srgb
    vips jpegsave "$DATA/base/s.v" "$DATA/base/b$i.jpg" --Q 90
    vips thumbnail "$DATA/base/b$i.jpg" "$DATA/base/t$i.jpg" 160
    cp "$DATA/base/b$i.jpg" "$DATA/base/e$i.jpg"
    exiftool -q -overwrite_original "-ThumbnailImage<=$DATA/base/t$i.jpg" "$DATA/base/e$i.jpg"
  done
  rm -f "$DATA"/base/*.v
  for i in $(seq 0 9999); do ln -f "$DATA/base/b$((i % 10)).jpg" "$DATA/k10/photo_$i.jpg"; done
  # Distinct files for the screenful and throughput rows (no two share an inode).
  for i in $(seq 0 59); do cp "$DATA/base/b$((i % 10)).jpg" "$DATA/s60/p$i.jpg"; cp "$DATA/base/e$((i % 10)).jpg" "$DATA/x60/p$i.jpg"; done
  for i in $(seq 0 199); do ln -f "$DATA/s60/p$((i % 60)).jpg" "$DATA/h200/p$i.jpg"; done
  mkdir -p "$DATA/k10s"
  vips thumbnail "$DATA/base/b0.jpg" "$DATA/base/vga.jpg" 640
  for i in $(seq 0 9999); do ln -f "$DATA/base/vga.jpg" "$DATA/k10s/photo_$i.jpg"; done
  touch "$DATA/ready"
fi
CPUS="0,1"
echo "-- background loading (2 cores: taskset -c $CPUS; warm page cache)"
taskset -c "$CPUS" "$BUILD/bench/mview/bench_loading" "$DATA/k10" "$DATA/s60" "$DATA/x60" "$DATA/h200" "$DATA/k10s"
t0=$(date +%s.%N); ls -l "$DATA/k10" > /dev/null; t1=$(date +%s.%N)
echo "peer G1: ls -l of 10,000 files: $(echo "($t1 - $t0) * 1000" | bc -l | cut -c1-6) ms"
rm -rf "$DATA/out"/*
t0=$(date +%s.%N)
ls "$DATA"/s60/*.jpg | taskset -c "$CPUS" xargs -P2 -n 30 vipsthumbnail --size 100 -o "$DATA/out/%s.jpg"
t1=$(date +%s.%N)
echo "peer G2: vipsthumbnail of the 60 screenful files (xargs -P2): $(echo "($t1 - $t0) * 1000" | bc -l | cut -c1-6) ms"
rm -rf "$DATA/out"/*
t0=$(date +%s.%N)
ls "$DATA"/h200/*.jpg | taskset -c "$CPUS" xargs -P2 -n 20 vipsthumbnail --size 100 -o "$DATA/out/%s.jpg"
t1=$(date +%s.%N)
echo "peer G3: xargs -P2 vipsthumbnail of 200 files: $(echo "200 / ($t1 - $t0)" | bc -l | cut -c1-6) thumbnails/s"
