#!/usr/bin/env bash
# Runs every benchmark group (bench/<name>/run.sh) beside its peer tools and prints ratios.
# `bench/run.sh --summary` runs only the throughput table of bench/summary.sh (a few minutes);
# a full run ends with that table too.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --summary ]; then
  shift
  export LUMIVEX_BUILD="${LUMIVEX_BUILD:-$PWD/build/release}"
  exec bash bench/summary.sh "$@"
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
export LUMIVEX_BUILD="$PWD/build/release"
for s in bench/*/run.sh; do
  [ -f "$s" ] || continue
  echo "== $(basename "$(dirname "$s")")"
  bash "$s" "$@"
done
echo "== summary"
bash bench/summary.sh
