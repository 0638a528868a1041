#!/usr/bin/env bash
# The real viewer in a real X server: F and Escape, minimise, restore, maximise, close.
source "$(dirname "$0")/xsession.bash"
start_x
start_viewer

n=$(resets)

xdotool key --window "$wid" f
expect_resets $((n + 1)) "F"
last_reset | grep -q "Reset 1280x1024 full-screen" || fail "F: $(last_reset)"
xdotool key --window "$wid" f
expect_resets $((n + 1)) "F again"

xdotool key --window "$wid" Escape
expect_resets $((n + 2)) "Escape"
last_reset | grep -Eq "Reset [0-9]+x[0-9]+ windowed" || fail "Escape: $(last_reset)"
size=$(last_reset | sed -E 's/.*Reset ([0-9]+)x([0-9]+).*/\1 \2/')
read -r w h <<<"$size"
[ "$w" -lt 800 ] && [ "$h" -lt 600 ] || fail "Escape: back buffer $w x $h is not the client area inside 800 x 600"
xdotool key --window "$wid" Escape
expect_resets $((n + 2)) "Escape again"
kill -0 "$viewer" || fail "Escape closed the viewer"

xdotool windowminimize --sync "$wid"
sleep 0.5
expect_resets $((n + 2)) "minimise"
wmctrl -i -a "$wid"
expect_resets $((n + 3)) "restore"

wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
expect_resets $((n + 4)) "maximise"
size=$(last_reset | sed -E 's/.*Reset ([0-9]+)x([0-9]+).*/\1 \2/')
read -r w h <<<"$size"
[ "$w" -gt 800 ] || fail "maximise: back buffer $w x $h"

close_viewer
echo "window modes: ok"
