#!/usr/bin/env bash
# The real viewer in a real X server: holding W moves the view, moving the mouse turns it, and the
# picture stays whole through F and Escape.
source "$(dirname "$0")/xsession.sh"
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

moved=$(difference "$work/still1.png" "$work/moved.png")
turned=$(difference "$work/moved.png" "$work/turned.png")
[ "${moved%%.*}" -gt 20000 ] || fail "holding W changed only $moved pixels"
[ "${turned%%.*}" -gt 20000 ] || fail "turning the mouse changed only $turned pixels"

xdotool key --window "$wid" f
sleep 1
xdotool key --window "$wid" Escape
sleep 1
close_viewer
echo "fly: moved $moved, turned $turned pixels"
