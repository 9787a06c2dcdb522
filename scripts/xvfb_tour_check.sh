#!/usr/bin/env bash
# Real use of the property tour under Xvfb: three pictures appended, the Display menu's
# BackgroundStyle form turns the grid into a chessboard, SetChessboardStyle makes its squares
# smaller, SelectSeek moves the selection to the last image, the Thumbnails form (Lock Preview
# on) rounds the corners and draws diagonals live and Ok gives them to the main view, and the
# preset-frame form puts film-strip frames around the thumbnails. Screenshots go to OUT.
#   xvfb-run -a -s "-screen 0 1280x800x24" scripts/xvfb_tour_check.sh build/test/app/lumivexmview OUT
# Positions are window coordinates at the design size (fonts-dejavu-core).
set -u
APP=$1; OUT=$2
W=$OUT/work; rm -rf "$W"; mkdir -p "$W/home" "$W/config"
export HOME=$W/home XDG_CONFIG_HOME=$W/config
convert -size 200x150 gradient:yellow-navy "$W/grad.png"
convert -size 120x160 plasma:fractal "$W/plasma.png"
convert -size 150x150 pattern:checkerboard "$W/checker.png"
"$APP" & PID=$!
sleep 5
WID=$(xdotool search --name "LumivexMView From A To Z" | head -1)
eval "$(xdotool getwindowgeometry --shell "$WID")"
at() { local x=$1 y=$2; shift 2; xdotool mousemove $((X + x)) $((Y + y)) "$@"; }
shot() { sleep "${2:-1}"; import -window root "$OUT/$1.png"; }
xdotool key Return; sleep 1                        # the no-device warning
echo "window $WID at $X,$Y"
at 145 43 click 1; sleep 2                          # Append
xdotool type --delay 10 "\"$W/grad.png\" \"$W/plasma.png\" \"$W/checker.png\""; xdotool key Return
at 177 419 mousedown 1 sleep 0.3; at 360 419; sleep 0.3; at 508 419 mouseup 1   # a wider grid
shot 1-appended 2
at 36 72 click 1; shot 2-display-menu
at 82 -17 click 1; sleep 1.5                        # BackgroundStyle
at 486 281 click 1; sleep 0.7; at 469 325 click 1; sleep 0.5   # "(Chessboard) ..."
at 506 334 click 1; shot 3-chessboard 1.5           # Ok
at 36 72 click 1; sleep 1; at 91 555 click 1; shot 4-small-squares 1.5   # SetChessboardStyle
at 71 289 click 1; sleep 0.5                        # the first image
at 108 101 click 1; sleep 1; at 129 584 click 1; shot 5-selectseek 1.5   # Selections / SelectSeek
at 387 72 click 1; sleep 2                          # Thumbnails
at 16 598 click 1; sleep 0.3                        # Lock Preview
at 808 408 click --repeat 3 1; xdotool type 4; xdotool key Tab
at 808 332 click --repeat 3 1; xdotool type 6; xdotool key Tab
at 816 279 click 1; sleep 0.7; at 714 456 click 1   # Diagonals
shot 6-properties-live 1.5
at 752 598 click 1; shot 7-taken-back 1.5           # Ok
at 36 72 click 1; sleep 1; at 110 577 click 1; sleep 1.5   # SetPresetThumbnailFrame
at 542 230 click 1; sleep 0.7; xdotool key Up Up Up Return
shot 8-filmstrip 1.5
xdotool key Escape
kill $PID; wait $PID 2>/dev/null
