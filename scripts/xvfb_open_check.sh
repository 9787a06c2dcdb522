#!/usr/bin/env bash
# Real use of the main window under Xvfb: the Open drop-down lists the recent files, Open brings
# the file dialog, a 3-page TIFF typed into it fills the grid and the preview. Screenshots go to
# OUT for review.
#   xvfb-run -a -s "-screen 0 1280x800x24" scripts/xvfb_open_check.sh build/test/app/lumivexmview OUT
set -u
APP=$1; OUT=$2
# Window positions of the Open button's arrow and of its main part at the design size.
ARROW_X=107 ARROW_Y=43 OPEN_X=75 OPEN_Y=43
W=$OUT/work; rm -rf "$W"; mkdir -p "$W/home" "$W/config/KDW/LumivexMIO"
export HOME=$W/home XDG_CONFIG_HOME=$W/config
convert -size 160x120 -depth 8 xc:red xc:lime xc:blue "$W/three.tif"
printf '[MostRecentFiles]\n1=%s\n2=/tmp/not-there.png\n' "$W/three.tif" > "$W/config/KDW/LumivexMIO/LumivexMIO.ini"
"$APP" & PID=$!
sleep 3
import -window root "$OUT/1-start.png"
WID=$(xdotool search --name "LumivexMView From A To Z" | head -1)
echo "window $WID"
eval "$(xdotool getwindowgeometry --shell "$WID")"
echo "geometry $X $Y $WIDTH $HEIGHT"
xdotool mousemove --window "$WID" $ARROW_X $ARROW_Y click 1
sleep 1
import -window root "$OUT/2-open-dropdown.png"
xdotool key Escape; sleep 0.5
xdotool mousemove --window "$WID" $OPEN_X $OPEN_Y click 1
sleep 2
import -window root "$OUT/3-open-dialog.png"
xdotool type --delay 20 "$W/three.tif"; sleep 0.5
xdotool key Return
sleep 3
import -window root "$OUT/4-loaded.png"
kill $PID; wait $PID 2>/dev/null
