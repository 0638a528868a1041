#!/usr/bin/env bash
# Reports a person can act on. Each report is written once to standard error (no second line for
# its message box), begins with the program's name and names its source file relative to the
# project's root. A report that recurs every frame is written once, and at exit one line says how
# often it came again. Run offscreen: from a folder without assets, and with an effect file
# without techniques, whose calls fail in every frame.
set -u
build=$(cd "$1" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL $*"; fail=1; }

# run PROGRAM FOLDER FRAMES: standard error into $work/err; the exit code must be 0.
run() {
    local code=0
    (cd "$2" && SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_FRAMES=$3 timeout 120 "$build/$1") \
        >/dev/null 2>"$work/err" || code=$?
    [ "$code" -eq 0 ] || bad "$1 in $2: exit code $code"
}

# check_reports PROGRAM WHAT: the reports in $work/err, each once and well formed.
check_reports() {
    grep "DXTrace" "$work/err" | grep -v "DXTrace came " >"$work/reports" || true
    [ -s "$work/reports" ] || bad "$1, $2: no report"
    local line
    while read -r line; do
        bad "$1, $2: malformed report: $line"
    done < <(grep -Ev "^$1: DXTrace [a-z]+/[a-z_]+\.cpp\([0-9]+\): [A-Z0-9_]+ \(0x[0-9A-F]{8}\): " "$work/reports")
    while read -r line; do bad "$1, $2: written twice: $line"; done < <(sort "$work/reports" | uniq -d)
    # A message box that prints repeats its text on a line of its own.
    while read -r line; do
        [ "$(grep -v "DXTrace came " "$work/err" | grep -cF -- "$line")" -eq 1 ] ||
            bad "$1, $2: the report is on more than one line: $line"
    done < <(sed "s/^$1: DXTrace //" "$work/reports")
}

mkdir "$work/empty"
for program in lagoonview terrainview; do
    run "$program" "$work/empty" 3
    check_reports "$program" "no assets"
    # A missing asset's report says which file, where it was looked for, and why.
    grep -qF "(\"sky.fx\" in $work/empty: missing)" "$work/err" ||
        bad "$program, no assets: no report names sky.fx, its folder and the reason"
done

# Every call of the island's effect fails, frame after frame.
mkdir "$work/broken"
for f in "$build"/assets/*; do ln -s "$f" "$work/broken/"; done
rm "$work/broken/NormalMap.fx"
sed '/^technique/,$d' "$build/assets/NormalMap.fx" >"$work/broken/NormalMap.fx"
run lagoonview "$work/broken" 30
check_reports lagoonview "an effect without techniques"
n=$(wc -l <"$work/reports")
[ "$n" -le 20 ] || bad "an effect without techniques: $n reports in 30 frames"
grep -q "^lagoonview: DXTrace came 29 more times: scene/main.cpp([0-9]*): D3DERR_INVALIDCALL (0x8876086C): mFX->Begin(&numPasses, 0)$" \
    "$work/err" || bad "no count of the repeats of mFX->Begin: $(grep 'came' "$work/err")"
[ "$(grep "DXTrace" "$work/err" | tail -n 1 | grep -c "more times")" -eq 1 ] || bad "the counts are not written at exit"
[ "$fail" -eq 0 ] && echo "reports: each once, well formed, repeats counted at exit"
exit $fail
