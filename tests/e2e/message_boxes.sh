#!/usr/bin/env bash
# Message boxes as a person meets them in a real X server with a window manager:
# - a few files missing: one box per report, each no wider than the screen and without a caption,
#   and the window behind a box shows no remains of the boxes closed before it;
# - started from a folder that holds none of its files (`./build/lagoonview` from the checkout):
#   one box says where to start it, none follows it, and the window goes on and closes cleanly.
source "$(dirname "$0")/xsession.bash"
start_x
screen_width=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1] }')

# The top-level windows other than the viewer's: its boxes.
boxes() { wmctrl -l | awk '{ $1 = $1 } !/ Lagoonview$/ { print $1 }'; }
# x y width height of a window on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
        /^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print x, y, w, h}'
}

# start FOLDER: the viewer from that folder, its boxes shown (not printed).
start() {
    (cd "$1" && exec env -u LAGOONVIEW_MSGBOX "$build/lagoonview") >"$log" 2>&1 &
    viewer=$!
    pids+=($viewer)
}

# Waits for a box, checks it and prints its id.
next_box() {
    local box="" x y w h
    for _ in $(seq 150); do
        box=$(boxes | head -n 1)
        [ -n "$box" ] && break
        kill -0 "$viewer" 2>/dev/null || fail "the viewer ended before showing a box"
        sleep 0.1
    done
    [ -n "$box" ] || fail "no message box appeared"
    sleep 0.5
    [ "$(boxes | wc -l)" -eq 1 ] || fail "$(boxes | wc -l) boxes at once"
    read -r x y w h <<<"$(geometry "$box")"
    [ "$x" -ge 0 ] && [ $((x + w)) -le "$screen_width" ] || fail "a box runs off the screen: x $x, width $w of $screen_width"
    [ -z "$(xprop -id "$box" WM_NAME | sed -n 's/.*= *"\(.*\)"$/\1/p')" ] || fail "a box has a caption: $(xprop -id "$box" WM_NAME)"
    echo "$box"
}

# Closes the box as a person does: brought to the front, then Return (again if the window
# manager had not given it the focus yet).
close_box() {
    for _ in 1 2 3; do
        xdotool windowactivate --sync "$1" >/dev/null 2>&1 || true
        sleep 0.3
        xdotool key Return
        for _ in $(seq 20); do
            [ "$(boxes | head -n 1)" != "$1" ] && return 0
            sleep 0.1
        done
    done
    fail "the box did not close on Return"
}

# ---- a few files missing: boxes one after the other over a window with nothing drawn yet ----
mkdir "$work/partial"
cp -r "$build/assets/." "$work/partial/"
rm "$work/partial/wave0.dds" "$work/partial/floor_nmap.bmp" "$work/partial/NormalMap.fx"
start "$work/partial"
close_box "$(next_box)"
close_box "$(next_box)"
box=$(next_box)
sleep 0.5
# The window's client area, the box's rectangle blacked out: all black, as nothing is drawn yet.
wid=$(xdotool search --name "^Lagoonview$" | head -n 1)
[ -n "$wid" ] || fail "the viewer's window is gone"
read -r wx wy ww wh <<<"$(client_geometry)"
read -r bx by bw bh <<<"$(geometry "$box")"
shoot "$work/screen.png"
remains=$(convert "$work/screen.png" -fill black -draw "rectangle $((bx - 8)),$((by - 30)) $((bx + bw + 8)),$((by + bh + 8))" \
    -crop "${ww}x${wh}+${wx}+${wy}" +repage -threshold 5% -format "%[fx:round(mean*w*h)]" info:)
[ "$remains" -eq 0 ] || fail "the window behind the third box shows $remains pixels of the boxes before it"
close_box "$box"
# The effect's own error text follows its report.
for _ in $(seq 5); do
    sleep 1.5
    box=$(boxes | head -n 1)
    [ -z "$box" ] && break
    close_box "$box"
done
[ -z "$(boxes)" ] || fail "boxes keep coming"
close_viewer
echo "ok: boxes in turn, no remains of earlier ones on the window"

# ---- started from a folder without the program's files ----
mkdir "$work/elsewhere"
start "$work/elsewhere"
box=$(next_box)
read -r _ _ width _ <<<"$(geometry "$box")"
grep -q "holds none of them. Start it from $build/assets" "$log" || fail "the box's text is not on standard error"
close_box "$box"
sleep 2
[ -z "$(boxes)" ] || fail "another box followed the first"
[ "$(grep -c "DXTrace" "$log")" -ge 10 ] || fail "the missing files are not all reported on standard error"
wid=$(xdotool search --name "^Lagoonview$" | head -n 1)
[ -n "$wid" ] || fail "the viewer's window is gone"
close_viewer
echo "ok: from the wrong folder one box ($width of $screen_width pixels), then the window went on and closed cleanly"
