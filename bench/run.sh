#!/usr/bin/env bash
# Runs every benchmark group (bench/<name>/run.sh) beside its peer tools and prints ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
export LUMIVEX_BUILD="$PWD/build/release"
for s in bench/*/run.sh; do
  [ -f "$s" ] || continue
  echo "== $(basename "$(dirname "$s")")"
  bash "$s" "$@"
done
