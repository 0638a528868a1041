#!/usr/bin/env bash
# The Windows programs on a real Direct3D 9: Debian's Wine, a fresh prefix inside the Windows build
# folder, a private X server with a window manager. Each program is started as a person would
# start it (from its folder), its message boxes are dismissed with Enter, it draws frames, and its
# window is closed with the window manager's close: the exit code must be 0.
#
# Wine 8 lacks parts of D3DX 9 that the programs use, and reports them as failures: it cannot
# compile effect text (D3DXCreateEffectFromFile: E_FAIL, with a box of compile messages) and has
# no vertex-cache optimisation (Optimize, OptimizeInplace: E_NOTIMPL). Those reports are expected;
# any other report fails the test. docs/windows.md lists what Wine lacks.
#
#   bash tests/windows/wine.bash [FOLDER]     (default build-windows; scripts/build-windows first)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(cd "${1:-build-windows}" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in "$wine" "$wineserver" Xvfb openbox xdotool wmctrl xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "wine: $tool is missing (scripts/setup windows)" >&2; exit 1; }
done
for program in lagoonview terrainview; do
    [ -f "$dir/bin/$program.exe" ] || { echo "wine: no $dir/bin/$program.exe (scripts/build-windows)" >&2; exit 1; }
done

work=$dir/wine-test
rm -rf "$work"
mkdir -p "$work"
# Nothing goes into the user's home: the prefix, Wine's and Mesa's caches and anything else that
# follows HOME stay in the build folder.
export HOME=$work/home WINEPREFIX=$work/prefix WINEARCH=win64
mkdir -p "$HOME"
# No Mono or Gecko installer at the prefix's creation (nothing here needs .NET or HTML), and no menu
# entries or file associations made for the desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
pids=()
# Seconds since $1 (a time from now_ms), with one decimal.
now_ms() { echo $(($(date +%s%N) / 1000000)); }
since() { local ms=$(($(now_ms) - $1)); printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100)); }
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/program.log" ] && { echo "--- program log (last 30 lines) ---" >&2; tail -n 30 "$work/program.log" >&2; }
    exit 1
}

source "$root/scripts/xserver.bash"
start_private_x "$work" || fail "the private X server did not start"
pids+=("${x_pids[@]}")

start=$(now_ms)
WINEDEBUG=-all "$wine" wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot could not make the prefix"
"$wineserver" -w
echo "wine: fresh prefix in $(since "$start") s"

# The reports Wine's missing parts cause (the call's text as the trace gives it).
expected='E_FAIL \(0x80004005\): D3DXCreateEffectFromFile\(|E_NOTIMPL \(0x80004001\): [a-zA-Z]+->Optimize(Inplace)?\('

# The programs' message boxes: DXTrace's, and those with no caption, which Windows titles "Error".
boxes='^(DXTrace|Error)$'
# The top-level windows as "id title" lines.
# A window that closes while wmctrl reads the list makes it fail: that list is taken as it came.
windows() { { wmctrl -l 2>/dev/null || true; } | awk '{ t = $4; for (i = 5; i <= NF; i++) t = t " " $i; print $1, t }'; }

# run_program NAME: starts NAME.exe, dismisses its boxes, waits for frames, closes its window.
run_program() {
    local name=$1 log=$work/program.log main="" dismissed=0 frames=0
    # debugstr: the trace reports (OutputDebugString); fps: one line per second of presented frames.
    (cd "$dir/bin" && exec env WINEDEBUG=-all,warn+debugstr,trace+fps "$wine" "./$name.exe") >"$log" 2>&1 &
    local program=$!
    local started
    started=$(now_ms)
    for _ in $(seq 600); do
        kill -0 "$program" 2>/dev/null || fail "$name.exe ended before its window was closed"
        # A message box is answered as a person would: Enter is its OK.
        local box
        box=$(windows | awk -v b="$boxes" '{ t = substr($0, length($1) + 2); if (t ~ b) print $1 }' | head -n 1)
        if [ -n "$box" ]; then
            xdotool windowactivate --sync "$box" key Return >/dev/null 2>&1 || true
            dismissed=$((dismissed + 1))
            continue
        fi
        main=$(windows | awk -v b="$boxes" '{ t = substr($0, length($1) + 2); if (t !~ b) print $1 }' | head -n 1)
        # Wine's first frame-rate line comes with the first frame (0 fps); a rate above 0 means
        # frames have gone on being presented for a second.
        frames=$(grep -cE 'trace:fps:.* @ approx ([1-9][0-9]*\.[0-9]+|0\.[0-9]*[1-9][0-9]*)fps' "$log" || true)
        [ -n "$main" ] && [ "$frames" -ge 1 ] && break
        sleep 0.1
    done
    [ -n "$main" ] || fail "$name.exe: no window"
    [ "$frames" -ge 1 ] || fail "$name.exe: no frames were presented"
    wmctrl -i -c "$main"
    local code=""
    for _ in $(seq 100); do
        kill -0 "$program" 2>/dev/null || { wait "$program" && code=0 || code=$?; break; }
        sleep 0.1
    done
    [ -n "$code" ] || fail "$name.exe did not end within 10 s of its window's close"
    [ "$code" -eq 0 ] || fail "$name.exe ended with exit code $code"

    local reports unexpected
    reports=$(grep -c 'OutputDebugStringA' "$log" || true)
    unexpected=$(grep 'OutputDebugStringA' "$log" | grep -Ev "$expected" || true)
    [ -z "$unexpected" ] || fail "$name.exe: reports that Wine's gaps do not explain:
$unexpected"
    local rate
    rate=$(grep -oE 'trace:fps:.* @ approx [0-9.]+fps' "$log" | tail -n 1 | sed 's/.*approx //')
    echo "wine: $name.exe: $dismissed boxes dismissed, $reports reports (all of Wine's gaps), frames presented" \
        "(last rate $rate), closed with exit code 0 in $(since "$started") s"
}

run_program terrainview
run_program lagoonview
echo "wine: both programs ran and closed cleanly in $(since "$start") s"
