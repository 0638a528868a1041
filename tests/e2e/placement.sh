#!/usr/bin/env bash
# Leaving full screen puts the window back where the system places it: the frame's outer corner at
# (100, 100), wholly on the screen with its title bar, around a client area of the windowed size.
# Ten times in a row, and once after a maximise; the place is read from the window manager
# (_NET_FRAME_EXTENTS and the client area's geometry).
source "$(dirname "$0")/xsession.bash"
start_x
start_viewer
wait_for_picture

placed="100 100 792 569"

# expect_place WHAT: waits up to 3 s for the frame to settle at its windowed place.
expect_place() {
    local place="" left right top bottom x y w h
    for _ in $(seq 30); do
        place=$(frame_place)
        [ "$place" = "$placed" ] && break
        sleep 0.1
    done
    [ "$place" = "$placed" ] || fail "$1: the frame is at $place (x y width height), expected $placed"
    read -r left right top bottom <<<"$(frame_extents)"
    read -r x y w h <<<"$place"
    [ "${top:-0}" -gt 0 ] || fail "$1: no title bar (frame extents $(frame_extents))"
    [ $((x + left + w + right)) -le 1280 ] && [ $((y + top + h + bottom)) -le 1024 ] ||
        fail "$1: the frame reaches past the screen"
}

# full_screen_and_back WHAT: F, then Escape, each with its reset.
full_screen_and_back() {
    local before
    before=$(resets)
    xdotool key f
    expect_resets $((before + 1)) "$1: F"
    grep -q "full-screen" <<<"$(last_reset)" || fail "$1: F reset $(last_reset)"
    xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN || fail "$1: F left the window windowed"
    sleep 0.5
    xdotool key Escape
    expect_resets $((before + 2)) "$1: Escape"
    grep -q "Reset 792x569 windowed" <<<"$(last_reset)" || fail "$1: Escape reset $(last_reset)"
    expect_place "$1"
}

expect_place "at start"
for i in $(seq 10); do full_screen_and_back "run $i"; done

before=$(resets)
wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
expect_resets $((before + 1)) "maximise"
xdotool key f
for _ in $(seq 50); do
    grep -q "full-screen" <<<"$(last_reset)" && break
    sleep 0.1
done
grep -q "full-screen" <<<"$(last_reset)" || fail "maximised, F: $(last_reset)"
sleep 1
before=$(resets)
xdotool key Escape
expect_resets $((before + 1)) "maximised, F, Escape"
grep -q "Reset 792x569 windowed" <<<"$(last_reset)" || fail "maximised, F, Escape: $(last_reset)"
expect_place "maximised, F, Escape"
xprop -id "$wid" _NET_WM_STATE | grep -q MAXIMIZED && fail "maximised, F, Escape: the window is still maximised"

close_viewer
echo "placement: back at $placed after 10 full-screen round trips and after a maximise"
