#!/usr/bin/env bash
# The programs keep nothing between runs: a run of each leaves the user's home as it found it.
# The test suite keeps its caches in the build folder.
# (Mesa's shader cache is the driver's own and is turned off here; fontconfig's cache is its own.)
set -u
build="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
fail=0
for prog in lagoonview terrainview clearpresent; do
  [ -x "$build/$prog" ] || continue
  (cd "$build/assets" && env -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_STATE_HOME \
    HOME="$home" MESA_SHADER_CACHE_DISABLE=true SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr \
    LAGOONVIEW_FRAMES=3 LAGOONVIEW_TIMING=1 timeout 60 "$build/$prog" >/dev/null 2>&1) ||
    { echo "$prog failed"; fail=1; }
done
# The suite's own tests keep the libraries' caches in the build folder, whatever cache folder the
# caller names: one that draws, run by ctest with Mesa's shader cache on, writes nothing into the
# cache folder it was given.
given=$(mktemp -d)
trap 'rm -rf "$home" "$given"' EXIT
if command -v ctest >/dev/null && [ -f "$build/CTestTestfile.cmake" ]; then
  env -u MESA_SHADER_CACHE_DIR XDG_CACHE_HOME="$given" MESA_SHADER_CACHE_DISABLE=false \
    ctest --test-dir "$build" -R '^DeviceTest\.BlendAndColorWriteStatesReachTheDraw$' --no-tests=error >/dev/null 2>&1 ||
    { echo "the drawing test run by ctest failed"; fail=1; }
  written=$(find "$given" -type f)
  [ -z "$written" ] || { echo "a test wrote into the cache folder its caller gave:"; echo "$written"; fail=1; }
fi
left=$(cd "$home" && find . -path ./.cache/fontconfig -prune -o -type f -print)
[ -z "$left" ] || { echo "written into the home:"; echo "$left"; fail=1; }
exit $fail
