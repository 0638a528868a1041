#!/usr/bin/env bash
# The real viewer in a real X server: holding W moves the view, moving the mouse turns it, and the
# picture stays whole through F and Escape.
source "$(dirname "$0")/xsession.bash"
start_x
start_viewer
sleep 1

shoot "$work/still0.png"
sleep 0.3
shoot "$work/still1.png"

xdotool keydown --window "$wid" w
sleep 1.0
xdotool keyup --window "$wid" w
sleep 0.3
shoot "$work/moved.png"

xdotool mousemove_relative -- 120 0
sleep 0.5
shoot "$work/turned.png"

# The water moves on its own: motion must change the picture far more than time alone does.
still=$(difference "$work/still0.png" "$work/still1.png")
moved=$(difference "$work/still1.png" "$work/moved.png")
turned=$(difference "$work/moved.png" "$work/turned.png")
still=${still%%.*}; moved=${moved%%.*}; turned=${turned%%.*}
[ "$moved" -gt $((3 * still + 5000)) ] || fail "holding W changed $moved pixels, time alone $still"
[ "$turned" -gt $((3 * still + 5000)) ] || fail "turning changed $turned pixels, time alone $still"

xdotool key --window "$wid" f
sleep 1
xdotool key --window "$wid" Escape
sleep 1
close_viewer
echo "fly: moved $moved, turned $turned, still $still pixels"
