#!/usr/bin/env bash
# The thumbnail view: layout of 100,000 entries and full-screen frames, beside plain QPainter.
set -euo pipefail
BUILD="${LUMIVEX_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build/release}"
QT_QPA_PLATFORM=offscreen "$BUILD/bench/mview/bench_mview"
"$BUILD/bench/mview/bench_snapshot"
