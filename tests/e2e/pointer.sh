#!/usr/bin/env bash
# The viewer shares the pointer with the desktop. With the viewer in front, and with real pointer
# actions only: the pointer goes onto the title bar and stays there; dragging the title bar moves
# the window and ends in one reset; moving across the client area turns the camera; F and Escape
# leave the pointer where it is; clicking the frame's close button ends the program with exit code 0.
source "$(dirname "$0")/xsession.bash"
start_x
start_viewer
wait_for_picture

read -r cx cy cw ch <<<"$(client_geometry)"
read -r left right top bottom <<<"$(frame_extents)"
[ "${top:-0}" -gt 0 ] || fail "the window manager drew no title bar (frame extents: $(frame_extents))"

# A grabbing or confining mouse keeps the pointer inside the client area or warps it back.
tx=$((cx + cw / 3))
ty=$((cy - top / 2))
xdotool mousemove "$tx" "$ty"
sleep 0.5
[ "$(pointer)" = "$tx $ty" ] || fail "the pointer is at $(pointer), not on the title bar at $tx $ty"

before=$(resets)
xdotool mousedown 1
for _ in $(seq 12); do
    xdotool mousemove_relative -- 10 5
    sleep 0.03
done
xdotool mouseup 1
expect_resets $((before + 1)) "dragging the title bar"
read -r nx ny nw nh <<<"$(client_geometry)"
[ "$nx $ny" = "$((cx + 120)) $((cy + 60))" ] ||
    fail "after a drag by 120 60 the client area is at $nx $ny, it was at $cx $cy"
[ "$nw $nh" = "$cw $ch" ] || fail "the drag changed the client area from $cw x $ch to $nw x $nh"
grep -q "Reset ${cw}x${ch} windowed" <<<"$(last_reset)" || fail "the drag's reset: $(last_reset)"

# The camera turns with the pointer's motion over the client area. The water moves on its own:
# the turn must change the picture far more than time alone does.
xdotool mousemove $((nx + 150)) $((ny + nh / 2))
sleep 0.5
shoot "$work/still0.png"
sleep 0.5
shoot "$work/still1.png"
still=$(difference "$work/still0.png" "$work/still1.png")
still=${still%%.*}
threshold=$((3 * still + 5000))
for _ in $(seq 20); do
    xdotool mousemove_relative -- 20 0
    sleep 0.02
done
turned=$(wait_for_change "$work/still1.png" "$work/turned.png" "$threshold")
[ "$turned" -gt "$threshold" ] || fail "moving the pointer across the window changed $turned pixels, time alone $still"

# Full screen and back move the window under the pointer, never the pointer itself.
read -r nx ny nw nh <<<"$(client_geometry)"
px=$((nx + nw / 2 + 37))
py=$((ny + nh / 2 + 29))
xdotool mousemove "$px" "$py"
sleep 0.5
before=$(resets)
xdotool key f
expect_resets $((before + 1)) "F"
grep -q "full-screen: D3D_OK" <<<"$(last_reset)" || fail "F's reset: $(last_reset)"
[ "$(pointer)" = "$px $py" ] || fail "F moved the pointer from $px $py to $(pointer)"
xdotool key Escape
expect_resets $((before + 2)) "Escape"
grep -q "windowed: D3D_OK" <<<"$(last_reset)" || fail "Escape's reset: $(last_reset)"
[ "$(pointer)" = "$px $py" ] || fail "F and Escape moved the pointer from $px $py to $(pointer)"

# The close button sits at the right end of the title bar.
read -r nx ny nw nh <<<"$(client_geometry)"
xdotool mousemove $((nx + nw + right - 12)) $((ny - top / 2)) click 1
expect_clean_exit "clicking the close button"
echo "pointer: dragged by 120 60 with one reset, turned $turned pixels (time alone $still), F and Escape left it at $px $py"
