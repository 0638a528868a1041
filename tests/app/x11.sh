#!/usr/bin/env bash
# The viewer in a real X server with a window manager, driven as a user would: the mode keys,
# minimise, restore, maximise, a resize, a move and closing the window. Resets are read from the
# layer's log (LAGOONVIEW_LOG=1).
set -u
build="$1"
for tool in Xvfb openbox xdotool wmctrl; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup installs it)"; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/../../scripts/xserver.bash"
start_private_x "$work" || exit 1
pids+=("${x_pids[@]}")
sleep 0.5

log="$work/log"
(cd "$build/assets" && LAGOONVIEW_LOG=1 LAGOONVIEW_MSGBOX=stderr SDL_VIDEODRIVER=x11 exec "$build/lagoonview") 2>"$log" &
app=$!
pids+=($app)

fail=0
check() {  # check <what> <condition...>
  local what=$1; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}
resets() { grep -c "d3d9: Reset" "$log"; }
# Waits up to 5 s until the log holds at least $1 resets, then lets the window settle.
wait_resets() {
  for _ in $(seq 50); do [ "$(resets)" -ge "$1" ] && break; sleep 0.1; done
  sleep 0.5
}
geometry() { xdotool getwindowgeometry "$win" | awk '/Geometry/ {print $2}'; }
last_reset() { grep "d3d9: Reset" "$log" | tail -1; }

win=$(timeout 20 xdotool search --sync --name '^Lagoonview$' | head -1)
[ -n "$win" ] || { echo "no window"; cat "$log"; exit 1; }
sleep 1
xdotool windowactivate --sync "$win" 2>/dev/null
sleep 0.5
check "starts with a 792x569 client area" [ "$(geometry)" = "792x569" ]
check "no reset at start" [ "$(resets)" -eq 0 ]

xdotool key --clearmodifiers f
wait_resets 1
check "F: one full-screen reset at the screen's size" grep -q "Reset 1280x1024 full-screen" <<<"$(last_reset)"
check "F: the window fills the screen" [ "$(geometry)" = "1280x1024" ]
xdotool key --clearmodifiers f
sleep 1
check "F again: nothing" [ "$(resets)" -eq 1 ]

xdotool key Escape
wait_resets 2
check "Escape: one windowed reset at the client size" grep -q "Reset 792x569 windowed" <<<"$(last_reset)"
check "Escape: the window is back" [ "$(geometry)" = "792x569" ]
xdotool key Escape
sleep 1
check "Escape again: nothing, and the program runs on" [ "$(resets)" -eq 2 ] && kill -0 "$app"

xdotool windowminimize "$win"
sleep 1
check "minimise: no reset" [ "$(resets)" -eq 2 ]
check "minimise: a 0x0 size message" grep -q "WM_SIZE 0x0005 hwnd=0x[0-9a-f]* wParam=0x1 lParam=0x0$" "$log"
wmctrl -i -a "$win"
wait_resets 3
check "restore: one reset at the client size" grep -q "Reset 792x569 windowed" <<<"$(last_reset)"

wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
wait_resets 4
sleep 0.5
check "maximise: one reset" [ "$(resets)" -eq 4 ]
check "maximise: at the maximised size" grep -q "Reset $(geometry) windowed" <<<"$(last_reset)"
wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
wait_resets 5
sleep 0.5
check "restore after maximise: one reset" [ "$(resets)" -eq 5 ]

for w in 600 640 680 700; do xdotool windowsize "$win" "$w" 500; sleep 0.02; done
wait_resets 6
sleep 0.5
check "resize: one reset when it ends, at the new size" [ "$(resets)" -eq 6 ] && grep -q "Reset 700x500 windowed" <<<"$(last_reset)"

xdotool windowmove "$win" 200 150
wait_resets 7
sleep 0.5
check "move: one reset" [ "$(resets)" -eq 7 ]

wmctrl -i -c "$win"
code=124
for _ in $(seq 100); do
  if ! kill -0 "$app" 2>/dev/null; then wait "$app"; code=$?; break; fi
  sleep 0.1
done
check "close: exit code 0" [ "$code" -eq 0 ]
check "no trace reports or message boxes" [ "$(grep -c -E 'DXTrace|FAILED' "$log")" -eq 0 ]
[ "$fail" -eq 0 ] || { echo "--- log"; grep -v -E "WM_(KEY|PAINT|MOVE )" "$log" | tail -60; }
exit $fail
