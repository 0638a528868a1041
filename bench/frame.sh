#!/usr/bin/env bash
# The whole scene's frame time against the floor of the stack.
# Usage: bash bench/frame.sh [build dir]   (environment: FRAMES, RUNS, CACHE; default 300, 5, warm)
# Runs lagoonview and clearpresent offscreen at the window's size, alternately, RUNS times each for
# FRAMES frames, and prints per run and as medians over the runs: start-up (process start to first
# present, and its parts: window and device, loading, first frame), median and 99th-percentile
# frame time, and the scene's median frame over the floor's.
# Both programs see the same state of the caches a start-up reads, Mesa's shader cache and
# fontconfig's: CACHE=warm (private caches, filled by one untimed run of each program first) or
# CACHE=cold (no shader cache: every start-up compiles its programs).
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
frames=${FRAMES:-300}
runs=${RUNS:-5}
for prog in lagoonview clearpresent; do
  [ -x "$build/$prog" ] || { echo "frame.sh: $build/$prog is missing (ninja -C $build $prog)" >&2; exit 1; }
done

export SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_TIMING=1 LAGOONVIEW_FRAMES=$frames
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cache=${CACHE:-warm}
case $cache in
  warm) export MESA_SHADER_CACHE_DIR=$out/cache MESA_SHADER_CACHE_DISABLE=false XDG_CACHE_HOME=$out/xdg ;;
  cold) export MESA_SHADER_CACHE_DISABLE=true ;;
  *) echo "frame.sh: CACHE is warm or cold, not $cache" >&2; exit 1 ;;
esac

# One run: the timing line's start-up, median and p99 in milliseconds.
measure() {
  local prog=$1 log=$out/log
  if ! (cd "$build/assets" && "$build/$prog") 2>"$log" >/dev/null; then
    echo "frame.sh: $prog failed:" >&2; cat "$log" >&2; exit 1
  fi
  awk '/d3d9: start-up/ {
         for (i = 1; i <= NF; i++) {
           if ($i == "start-up") s = $(i + 1)
           if ($i == "ready") r = $(i + 2)
           if ($i == "scene") b = $(i + 2)
           if ($i == "median") m = $(i + 1)
           if ($i == "p99") p = $(i + 1)
         }
         found = 1
       }
       END { if (!found) exit 1; printf "%.1f %.3f %.3f %.1f %.1f %.1f\n", s, m, p, r, b - r, s - b }' "$log" ||
    { echo "frame.sh: no timing line from $prog" >&2; cat "$log" >&2; exit 1; }
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "frame.sh: $runs runs of $frames frames, $cache shader cache; load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
if [ "$cache" = warm ]; then
  measure lagoonview >/dev/null
  measure clearpresent >/dev/null
fi
: >"$out/scene"; : >"$out/floor"
for ((r = 1; r <= runs; r++)); do
  measure lagoonview >>"$out/scene"
  measure clearpresent >>"$out/floor"
  read -r ss sm sp _ < <(tail -n1 "$out/scene")
  read -r fs fm fp _ < <(tail -n1 "$out/floor")
  printf "run %d: scene start-up %7.1f ms, median %8.3f ms, p99 %8.3f ms | floor start-up %7.1f ms, median %7.3f ms, p99 %7.3f ms\n" \
    "$r" "$ss" "$sm" "$sp" "$fs" "$fm" "$fp"
done

col() { awk -v c="$2" '{ print $c }' "$out/$1" | median; }
ss=$(col scene 1); sm=$(col scene 2); sp=$(col scene 3)
fs=$(col floor 1); fm=$(col floor 2); fp=$(col floor 3)
printf "scene (lagoonview):   start-up %.1f ms, frame median %.3f ms, p99 %.3f ms\n" "$ss" "$sm" "$sp"
printf "floor (clearpresent): start-up %.1f ms, frame median %.3f ms, p99 %.3f ms\n" "$fs" "$fm" "$fp"
# The start-up in three parts: window and device, what the program loads, its first frame.
for who in scene floor; do
  printf "%-21s start-up parts (medians): window and device %.1f ms, loading %.1f ms, first frame %.1f ms\n" \
    "$who:" "$(col $who 4)" "$(col $who 5)" "$(col $who 6)"
done
awk -v s="$sm" -v f="$fm" 'BEGIN { printf "ratio scene/floor (median frame): %.1f\n", s / f }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
