#!/usr/bin/env bash
# Started from a folder that holds none of its files, as `./build/lagoonview` from the checkout
# starts it: one message box, no wider than the screen, says where to start it; once it is closed
# no other box follows, the window goes on and closes with exit code 0.
source "$(dirname "$0")/xsession.bash"
start_x
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && exec env -u LAGOONVIEW_MSGBOX LAGOONVIEW_LOG=1 "$build/lagoonview") >"$log" 2>&1 &
viewer=$!
pids+=($viewer)

# The top-level windows the window manager manages other than the viewer's: the boxes.
boxes() {
    wmctrl -l | awk '{ $1 = $1 } !/ Lagoonview$/ { print $1 }'
}
box=""
for _ in $(seq 150); do
    box=$(boxes | head -n 1)
    [ -n "$box" ] && break
    kill -0 "$viewer" 2>/dev/null || fail "the viewer ended before showing a box"
    sleep 0.1
done
[ -n "$box" ] || fail "no message box appeared"
sleep 0.5
[ "$(boxes | wc -l)" -eq 1 ] || fail "$(boxes | wc -l) boxes at once"
screen_width=$(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1] }')
read -r x _ w _ <<<"$(xwininfo -id "$box" | awk '/Absolute upper-left X/ {x = $4} /^ *Width:/ {w = $2}
    /Absolute upper-left Y/ {y = $4} /^ *Height:/ {h = $2} END {print x, y, w, h}')"
[ "$x" -ge 0 ] && [ $((x + w)) -le "$screen_width" ] || fail "the box runs off the screen: x $x, width $w of $screen_width"
[ -z "$(xprop -id "$box" WM_NAME | sed -n 's/.*= *"\(.*\)"$/\1/p')" ] || fail "the box has a caption: $(xprop -id "$box" WM_NAME)"
grep -q "holds none of them. Start it from $build/assets" "$log" || fail "the box's text is not on standard error"

# Closed as a person closes it: in front, then Return.
xdotool windowactivate --sync "$box" >/dev/null 2>&1 || true
xdotool key Return
for _ in $(seq 50); do
    [ -z "$(boxes)" ] && break
    sleep 0.1
done
[ -z "$(boxes)" ] || fail "the box did not close on Return"
sleep 2
[ -z "$(boxes)" ] || fail "another box followed the first"
[ "$(grep -c "DXTrace" "$log")" -ge 10 ] || fail "the missing files are not all reported on standard error"
wid=$(xdotool search --name "^Lagoonview$" | head -n 1)
[ -n "$wid" ] || fail "the viewer's window is gone"
close_viewer
echo "wrong folder: one box of ${w} pixels on a ${screen_width}-pixel screen, then the window went on and closed cleanly"
