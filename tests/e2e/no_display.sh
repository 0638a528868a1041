#!/usr/bin/env bash
# Offscreen rendering happens only when SDL_VIDEODRIVER=offscreen asks for it. Without a display
# both programs write one line naming the variables they looked at and how to render without a
# window, and end by themselves with exit code 1; with the private X server they open a window.
source "$(dirname "$0")/xsession.bash"
start_x
display=$DISPLAY
missing=":$((${DISPLAY#:} + 50))"

# run PROGRAM ENV...: the program from the asset folder with only this display setting; its exit
# code, standard output and error land in $work/code, out and err.
run() {
    local program=$1
    shift
    local code=0
    # In a sanitizer build, the leak checker's list of the libraries' leaks it was told to ignore
    # is not the program's output.
    (cd "$build/assets" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LAGOONVIEW_MSGBOX=stderr \
        LSAN_OPTIONS="${LSAN_OPTIONS:-}:print_suppressions=0" "$@" timeout 20 "$build/$program") \
        >"$work/out" 2>"$work/err" || code=$?
    echo "$code" >"$work/code"
}

cases=(
    "DISPLAY and WAYLAND_DISPLAY unset|"
    "a display that does not exist|DISPLAY=$missing"
    "a Wayland display that does not exist|WAYLAND_DISPLAY=lagoonview-test-none XDG_RUNTIME_DIR=$work"
    "a video driver that does not exist|SDL_VIDEODRIVER=no-such-driver"
)
for program in lagoonview terrainview; do
    for c in "${cases[@]}"; do
        what=${c%%|*}
        setting=${c#*|}
        # shellcheck disable=SC2086
        run "$program" $setting
        code=$(cat "$work/code")
        [ "$code" -eq 1 ] || fail "$program, $what: exit code $code, expected 1 (124: it ran until killed)"
        [ "$(wc -l <"$work/err")" -eq 1 ] || { cat "$work/err" >&2; fail "$program, $what: not one line"; }
        line=$(cat "$work/err")
        for text in "^$program: no display could be opened" DISPLAY WAYLAND_DISPLAY "SDL_VIDEODRIVER=offscreen renders without a window"; do
            grep -q -- "$text" <<<"$line" || fail "$program, $what: no \"$text\" in: $line"
        done
        [ -s "$work/out" ] && fail "$program, $what: wrote to standard output"
    done
done

# Asked for, offscreen rendering works without a display; with one, the window is a real one.
for program in lagoonview terrainview; do
    rm -f "$work/shot.png"
    run "$program" SDL_VIDEODRIVER=offscreen LAGOONVIEW_FRAMES=3 LAGOONVIEW_CAPTURE="$work/shot.png"
    [ "$(cat "$work/code")" -eq 0 ] || { cat "$work/err" >&2; fail "$program offscreen: exit code $(cat "$work/code")"; }
    [ -s "$work/shot.png" ] || fail "$program offscreen: no picture written"
    run "$program" DISPLAY="$display" LAGOONVIEW_FRAMES=3 LAGOONVIEW_LOG=1
    [ "$(cat "$work/code")" -eq 0 ] || { cat "$work/err" >&2; fail "$program on $display: exit code $(cat "$work/code")"; }
    grep -q "WM_ACTIVATE" "$work/err" || fail "$program on $display: no window was activated"
done
echo "no display: one line and exit code 1 in every case, for both programs"
