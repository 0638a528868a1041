# Helpers for end-to-end tests: a private X server with a window manager, and the viewer in it.
# Sourced by the tests; $1 of the test is the build folder.

set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
log=$work/viewer.log
pids=()

cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- viewer log (last 40 lines) ---" >&2
    tail -n 40 "$log" >&2 || true
    exit 1
}

for tool in Xvfb openbox xdotool wmctrl xdpyinfo xwininfo xprop import compare; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xserver.bash"

start_x() {
    start_private_x "$work" || fail "the private X server did not start"
    pids+=("${x_pids[@]}")
}

# Starts a program of the build (default lagoonview) from the asset folder with window logging on,
# capturing its last picture to $work/last.png (or to $capture when set; set empty for none).
start_viewer() {
    local program=${1:-lagoonview}
    (cd "$build/assets" && exec env LAGOONVIEW_LOG=1 LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_CAPTURE="${capture-$work/last.png}" \
        "$build/$program") >"$log" 2>&1 &
    viewer=$!
    pids+=($viewer)
    wid=""
    for _ in $(seq 150); do
        wid=$(xdotool search --name "${2:-^Lagoonview$}" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && break
        sleep 0.1
    done
    [ -n "$wid" ] || fail "the viewer's window did not appear"
    wait_for_log "WM_ACTIVATE" 100
    xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
    sleep 0.5
}

# wait_for_log PATTERN [tenths of a second]
wait_for_log() {
    local tries=${2:-100}
    for _ in $(seq "$tries"); do
        grep -Eq "$1" "$log" && return 0
        kill -0 "$viewer" 2>/dev/null || fail "the viewer ended while waiting for /$1/"
        sleep 0.1
    done
    fail "no /$1/ in the log"
}

resets() { grep -c "Reset [0-9]" "$log" || true; }

# Waits until the number of resets is N (and stays so for a moment).
expect_resets() {
    local want=$1 what=$2
    for _ in $(seq 60); do
        [ "$(resets)" -ge "$want" ] && break
        sleep 0.1
    done
    sleep 0.4
    [ "$(resets)" -eq "$want" ] || fail "$what: $(resets) resets, expected $want"
}

last_reset() { grep "Reset [0-9]" "$log" | tail -n 1; }

shoot() { import -window root "$1" 2>/dev/null || fail "cannot capture the screen"; }

# Waits until the viewer's window shows a picture (slow builds take a while to present).
wait_for_picture() {
    local mean
    for _ in $(seq 240); do
        mean=$(import -window "$wid" png:- 2>/dev/null | identify -format "%[fx:mean]" - 2>/dev/null || echo 0)
        awk -v m="$mean" 'BEGIN { exit !(m > 0.15) }' && return 0
        kill -0 "$viewer" 2>/dev/null || fail "the viewer ended before showing a picture"
        sleep 0.25
    done
    fail "the window shows no picture"
}

# wait_for_change REFERENCE OUT THRESHOLD: captures into OUT until it differs from REFERENCE in
# more than THRESHOLD pixels; prints the count.
wait_for_change() {
    local d=0
    for _ in $(seq 120); do
        sleep 0.25
        shoot "$2"
        d=$(difference "$1" "$2")
        d=${d%%.*}
        [ "$d" -gt "$3" ] && break
    done
    echo "$d"
}

# Pixels that differ between two captures.
difference() { compare -fuzz 15% -metric AE "$1" "$2" null: 2>&1 || true; }

# Pixels of the last presented frame (written at exit) that still hold the back buffer's marker.
marker_pixels() {
    [ -f "$work/last.png" ] || fail "the viewer wrote no capture"
    convert "$work/last.png" -alpha off -fx "(r>0.99&&g<0.01&&b>0.99)?1:0" -format "%[fx:round(mean*w*h)]" info:
}

# Waits up to 10 s for the viewer to end and checks that its exit code is 0.
expect_clean_exit() {
    local code=0
    for _ in $(seq 100); do
        kill -0 "$viewer" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$viewer" 2>/dev/null && fail "the viewer did not end after $1"
    wait "$viewer" || code=$?
    [ "$code" -eq 0 ] || fail "exit code $code after $1"
}

close_viewer() {
    wmctrl -i -c "$wid" || fail "cannot close the window"
    expect_clean_exit "closing the window"
}

# The client area on the screen, as the X server has it: x y width height.
client_geometry() {
    xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
        /^ *Width:/ {w = $2} /^ *Height:/ {h = $2} END {print x, y, w, h}'
}

# The frame the window manager draws around it (_NET_FRAME_EXTENTS): left right top bottom.
frame_extents() {
    xprop -id "$wid" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ','
}

# The frame's outer top-left corner and the client area's size: x y width height.
frame_place() {
    local x y w h left right top bottom
    read -r x y w h <<<"$(client_geometry)"
    read -r left right top bottom <<<"$(frame_extents)"
    echo "$((x - ${left:-0})) $((y - ${top:-0})) $w $h"
}

# The pointer's position on the screen: x y.
pointer() { xdotool getmouselocation | sed -E 's/x:([0-9-]+) y:([0-9-]+).*/\1 \2/'; }
