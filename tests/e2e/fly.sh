#!/usr/bin/env bash
# The real viewer in a real X server: holding W moves the view, moving the mouse turns it, and the
# picture stays whole through F and Escape.
source "$(dirname "$0")/xsession.bash"
start_x
start_viewer
wait_for_picture

# The water moves on its own: motion must change the picture far more than time alone does.
shoot "$work/still0.png"
sleep 0.5
shoot "$work/still1.png"
still=$(difference "$work/still0.png" "$work/still1.png")
still=${still%%.*}
threshold=$((3 * still + 5000))

# Held until the picture shows it, so that slow builds poll the key at least once.
xdotool keydown --window "$wid" w
moved=$(wait_for_change "$work/still1.png" "$work/moved.png" "$threshold")
xdotool keyup --window "$wid" w
[ "$moved" -gt "$threshold" ] || fail "holding W changed $moved pixels, time alone $still"

sleep 0.5
shoot "$work/moved.png"
xdotool mousemove_relative -- 120 0
turned=$(wait_for_change "$work/moved.png" "$work/turned.png" "$threshold")
[ "$turned" -gt "$threshold" ] || fail "turning changed $turned pixels, time alone $still"

xdotool key --window "$wid" f
sleep 1
xdotool key --window "$wid" Escape
sleep 1
kill -0 "$viewer" || fail "the viewer ended after F and Escape"
close_viewer
[ "$(marker_pixels)" -eq 0 ] || fail "the last picture has $(marker_pixels) pixels nothing drew"
echo "fly: moved $moved, turned $turned, still $still pixels"
