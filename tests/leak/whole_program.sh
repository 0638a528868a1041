#!/usr/bin/env bash
# The whole viewer, offscreen for 100 frames and closed, leaks nothing: LeakSanitizer checks the heap
# at exit. Needs a sanitizer build (LV_SANITIZE=ON); any other build reports the test as skipped
# (exit code 77, which ctest shows as "Skipped", never as "Passed").
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if ! grep -q '^LV_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "SKIPPED: $build is not a sanitizer build (LV_SANITIZE=ON); the leak check runs in build-asan (.ci/run)"
    exit 77
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
cd "$build/assets" || exit 1
# Leak checking stays on whatever the caller's options say (a later option wins).
SDL_VIDEODRIVER=offscreen LAGOONVIEW_FRAMES=100 LAGOONVIEW_MSGBOX=stderr \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1" \
    LSAN_OPTIONS="${LSAN_OPTIONS:-}:suppressions=$source_dir/scripts/lsan.supp:print_suppressions=1" \
    timeout 240 "$build/lagoonview" >"$out" 2>&1
code=$?
if [ "$code" -ne 0 ] || grep -q "ERROR: LeakSanitizer\|ERROR: AddressSanitizer\|runtime error" "$out"; then
    echo "FAIL: exit code $code after 100 frames"
    grep -A30 "ERROR:\|runtime error" "$out" | head -n 120
    exit 1
fi
echo "no leak after 100 frames (exit code 0)"
grep -A8 "Suppressions used" "$out" || true
