#!/usr/bin/env bash
# The programs' entry: --help and --version are answered with exit code 0; any other argument is
# ignored with one line saying so; any malformed LAGOONVIEW_ setting stops the program at start with
# one line and exit code 2, before a window opens or a frame runs. A capture that cannot be written
# fails the run; started from the wrong folder, the program says once where to start it.
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL $*"; fail=1; }

# run PROGRAM ARGS...: exit code, standard output and error into $work/code, out and err.
run() {
    local program=$1
    shift
    local code=0
    (cd "$build/assets" && SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr timeout 60 "$build/$program" "$@") \
        >"$work/out" 2>"$work/err" || code=$?
    echo "$code" >"$work/code"
}
code() { cat "$work/code"; }

for program in lagoonview terrainview; do
    run "$program" --help
    [ "$(code)" -eq 0 ] || bad "$program --help: exit code $(code)"
    for text in "^Usage: $program " "W, S" mouse Escape "working folder" LAGOONVIEW_FRAMES=N LAGOONVIEW_CAPTURE \
        LAGOONVIEW_TIMING LAGOONVIEW_MSGBOX LAGOONVIEW_LOG SDL_VIDEODRIVER=offscreen; do
        grep -q -- "$text" "$work/out" || bad "$program --help: no \"$text\""
    done
    [ -s "$work/err" ] && bad "$program --help wrote to standard error: $(cat "$work/err")"

    run "$program" --version
    [ "$(code)" -eq 0 ] || bad "$program --version: exit code $(code)"
    grep -Eq "^$program [0-9]+\.[0-9]+" "$work/out" || bad "$program --version: $(cat "$work/out")"

    # Wherever they stand, --help and --version are answered.
    run "$program" --frobnicate --help
    [ "$(code)" -eq 0 ] && grep -q "^Usage: $program " "$work/out" || bad "$program --frobnicate --help: $(code)"

    # Anything else is ignored, with one line saying so, and the program runs as without it.
    for args in "--frobnicate" "-x scene.x" "--help=1" "--version2 two words"; do
        # shellcheck disable=SC2086  # the words are separate arguments
        LAGOONVIEW_FRAMES=2 run "$program" $args
        [ "$(code)" -eq 0 ] || bad "$program $args: exit code $(code), expected 0"
        [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q "^$program: the command line is ignored: \"" "$work/err" ||
            bad "$program $args: $(cat "$work/err")"
    done
done

# Each setting with values it does not accept; the run would otherwise go on for ever or ignore it.
settings=(
    "LAGOONVIEW_FRAMES=abc" "LAGOONVIEW_FRAMES=-1" "LAGOONVIEW_FRAMES=0" "LAGOONVIEW_FRAMES=3x"
    "LAGOONVIEW_CAPTURE=$work/missing/last.png" "LAGOONVIEW_CAPTURE=$work/last.bmp"
    "LAGOONVIEW_TIMING=yes" "LAGOONVIEW_MSGBOX=dialog" "LAGOONVIEW_LOG=2"
)
for program in lagoonview terrainview; do
    for setting in "${settings[@]}"; do
        code=0
        (cd "$build/assets" && env SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_LOG=1 "$setting" \
            timeout 60 "$build/$program") >"$work/out" 2>"$work/err" || code=$?
        [ "$code" -eq 2 ] || bad "$program with $setting: exit code $code, expected 2"
        if [ "$(wc -l <"$work/err")" -ne 1 ] || ! grep -qF "$program: $setting is not understood: it accepts " "$work/err"; then
            bad "$program with $setting: $(head -c 600 "$work/err")"
        fi
    done
done

# Accepted values run as before.
(cd "$build/assets" && SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_FRAMES=2 LAGOONVIEW_TIMING=0 \
    LAGOONVIEW_LOG=0 LAGOONVIEW_CAPTURE="$work/last.png" timeout 60 "$build/lagoonview") >/dev/null 2>"$work/err" ||
    bad "accepted settings: exit code $?: $(cat "$work/err")"
[ -s "$work/last.png" ] || bad "accepted settings: no capture written"
# A capture that cannot be written says why and fails the run, so that a script does not take it
# for a success.
code=0
(cd "$build/assets" && SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_FRAMES=2 \
    LAGOONVIEW_CAPTURE=/proc/x.png timeout 60 "$build/lagoonview") >/dev/null 2>"$work/err" || code=$?
[ "$code" -eq 1 ] || bad "unwritable capture: exit code $code, expected 1"
grep -q "cannot write the capture /proc/x.png: cannot open: ." "$work/err" || bad "unwritable capture: $(cat "$work/err")"

# Started from a folder without the program's files: one line says where to start it, and the
# program goes on; the build's launcher starts it from any folder, with no report at all.
mkdir "$work/elsewhere"
for program in lagoonview terrainview; do
    code=0
    (cd "$work/elsewhere" && SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_FRAMES=2 \
        timeout 60 "$build/$program") >/dev/null 2>"$work/err" || code=$?
    [ "$code" -eq 0 ] || bad "$program from elsewhere: exit code $code"
    [ "$(grep -cF "holds none of them. Start it from $build/assets (cd $build/assets && ../$program), or from any folder with $build/bin/$program" "$work/err")" -eq 1 ] ||
        bad "$program from elsewhere: $(head -c 1500 "$work/err")"
    code=0
    (cd "$work/elsewhere" && SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_FRAMES=2 \
        LAGOONVIEW_CAPTURE=shot.png timeout 60 "$build/bin/$program") >/dev/null 2>"$work/err" || code=$?
    [ "$code" -eq 0 ] && [ ! -s "$work/err" ] && [ -s "$work/elsewhere/shot.png" ] ||
        bad "$build/bin/$program from elsewhere: exit code $code: $(head -c 600 "$work/err")"
    rm -f "$work/elsewhere/shot.png"
done

[ "$fail" -eq 0 ] && echo "command line and settings: every case answered as expected"
exit $fail
