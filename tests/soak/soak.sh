#!/usr/bin/env bash
# The scene through 2 000 random window events and device losses in a real X server (the soak
# program checks itself and prints its figures), with real window-manager operations from the
# outside mixed in while it runs. Skipped (exit code 77) in a sanitizer build, where quarantined
# and shadow memory make the resident-size check meaningless.
if grep -q '^LV_SANITIZE:BOOL=ON$' "$1/CMakeCache.txt" 2>/dev/null; then
    echo "SKIPPED: $1 is a sanitizer build; its resident sizes say nothing about the program's own"
    exit 77
fi
source "$(dirname "$0")/../e2e/xsession.bash"
[ -x "$build/soak" ] || fail "no soak program in $build"
start_x
# No picture capture: the soak reads its last picture itself, and a capture after every frame
# would keep a buffer of the largest picture so far.
capture= start_viewer soak "^Lagoonview soak$"

# From the outside, as a user: resize and move through the window manager, minimise and bring
# back, F and Escape.
outside=0
while [ "$outside" -lt 150 ] && kill -0 "$viewer" 2>/dev/null; do
    case $((RANDOM % 6)) in
    0) xdotool windowsize "$wid" $((200 + RANDOM % 800)) $((150 + RANDOM % 600)) ;;
    1) xdotool windowmove "$wid" $((RANDOM % 400)) $((RANDOM % 300)) ;;
    2) xdotool windowminimize "$wid" ;;
    3) xdotool windowactivate "$wid" ;;
    4) xdotool key --window "$wid" f ;;
    5) xdotool key --window "$wid" Escape ;;
    esac >/dev/null 2>&1 || true
    outside=$((outside + 1))
    sleep 0.1
done
xdotool windowactivate "$wid" >/dev/null 2>&1 || true

code=0
wait "$viewer" || code=$?
grep "^soak:" "$log" | grep -Ev "^soak: (WM_[A-Z]+ |message 0x|d3d9: )" || true
echo "soak: $outside outside events through xdotool"
[ "$code" -eq 0 ] || fail "the soak program ended with exit code $code"
grep -q "0 failures" "$log" || fail "the soak program printed no clean summary"
