#!/bin/sh
# Runs a test binary on a virtual X server with openbox as the window manager; exit 77 (skip)
# when the tools are missing.
command -v xvfb-run >/dev/null 2>&1 && command -v openbox >/dev/null 2>&1 || exit 77
exec xvfb-run -a -s "-screen 0 1024x600x24" sh -c 'openbox >/dev/null 2>&1 & sleep 0.5; QT_QPA_PLATFORM=xcb "$0"; rc=$?; kill $! 2>/dev/null; exit $rc' "$1"
