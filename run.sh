#!/usr/bin/env bash
# Installs what is missing, builds (Release) and starts the application.
# Without a display it runs on a virtual X server and saves a screenshot of the window.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "${JOBS:-$(nproc)}"
APP=build/release/app/lumivexmview
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$APP" "$@"
fi
SHOT="${LUMIVEX_SCREENSHOT:-$PWD/build/release/screenshot.png}"
echo "No display: starting on a virtual X server; the screenshot goes to $SHOT"
xvfb-run -a -s "-screen 0 1600x1000x24" "$APP" --screenshot "$SHOT" "$@"
echo "Screenshot written: $SHOT"
