#!/usr/bin/env bash
# The programs keep nothing between runs: a run of each leaves the user's home as it found it.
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
left=$(cd "$home" && find . -path ./.cache/fontconfig -prune -o -type f -print)
[ -z "$left" ] || { echo "written into the home:"; echo "$left"; fail=1; }
exit $fail
