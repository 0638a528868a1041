#!/usr/bin/env bash
# The whole scene's frame, where a person looks at it: in a window, and offscreen beside it.
# Usage: bash bench/frame.sh [build dir]
#   environment: FRAMES (600), RUNS (5), CACHE (warm), WHERE ("window offscreen"), BASE (none)
# Runs lagoonview and clearpresent (the floor: the same window, device and frame loop, a frame that
# only clears and presents) alternately, RUNS times each for FRAMES frames, in a window (a private
# X server with a window manager, one for all runs; the window at its default size) and offscreen
# (SDL's offscreen driver at the window's size). BASE names a second build folder whose lagoonview
# runs in turn with this one's, so that two builds are compared in the same hour and X server.
# Per run and as medians over the runs it prints: the frame's median and 99th percentile, the
# processor time per frame (the process's user and system time, all threads, from its first
# present to its exit, over the frames) and start-up (process start to the first present, with the
# first picture complete, and its parts: window and device, loading, first frame).
# Every program sees the same state of the caches a start-up reads, Mesa's shader cache and
# fontconfig's: CACHE=warm (private caches, filled by one untimed run of each program first) or
# CACHE=cold (no shader cache: every start-up compiles its programs).
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
frames=${FRAMES:-600}
runs=${RUNS:-5}
wheres=${WHERE:-window offscreen}
base=""
[ -n "${BASE:-}" ] && base=$(cd "$BASE" && pwd)
programs=("$build/lagoonview")
[ -n "$base" ] && programs+=("$base/lagoonview")
programs+=("$build/clearpresent")
for prog in "${programs[@]}"; do
  [ -x "$prog" ] || { echo "frame.sh: $prog is missing (ninja -C $(dirname "$prog") $(basename "$prog"))" >&2; exit 1; }
done
for where in $wheres; do
  case $where in
    window | offscreen) ;;
    *) echo "frame.sh: WHERE holds window and/or offscreen, not $where" >&2; exit 1 ;;
  esac
done

export LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_TIMING=1 LAGOONVIEW_FRAMES=$frames
out=$(mktemp -d)
xpids=()
finish() {
  for p in "${xpids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$out"
}
trap finish EXIT
cache=${CACHE:-warm}
case $cache in
  warm) export MESA_SHADER_CACHE_DIR=$out/cache MESA_SHADER_CACHE_DISABLE=false XDG_CACHE_HOME=$out/xdg ;;
  cold) export MESA_SHADER_CACHE_DISABLE=true ;;
  *) echo "frame.sh: CACHE is warm or cold, not $cache" >&2; exit 1 ;;
esac

# The private X server and its window manager, as the end-to-end tests start them.
source "$(dirname "$0")/../scripts/xserver.bash"
start_x() {
  for tool in Xvfb openbox xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "frame.sh: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
  done
  start_private_x "$out" || { echo "frame.sh: the private X server did not start" >&2; cat "$out/xvfb.log" >&2; exit 1; }
  xpids+=("${x_pids[@]}")
}

ticks=$(getconf CLK_TCK)
exec {pause}<> <(:)  # read -t on an empty pipe: a pause without a process
# Sets children_ms to the user and system time of this shell's ended children so far, in
# milliseconds (the second line of `times`, read in this shell: a subshell's counts only its own).
children() {
  times >"$out/times"
  children_ms=$(awk 'NR == 2 {
    for (i = 1; i <= NF; i++) { split($i, p, "m"); sub("s", "", p[2]); s += p[1] * 60 + p[2] }
    printf "%.0f\n", s * 1000 }' "$out/times")
}

# One run of PROGRAM WHERE: prints start-up, median, p99 and processor time per frame in
# milliseconds, then the three parts of start-up.
measure() {
  local prog=$1 where=$2 log=$out/log driver=offscreen
  [ "$where" = window ] && driver=x11
  : >"$out/samples"
  local before start pid f
  children
  before=$children_ms
  start=$EPOCHREALTIME
  (cd "$(dirname "$prog")/assets" && SDL_VIDEODRIVER=$driver exec "$prog") 2>"$log" >/dev/null &
  pid=$!
  # The process's processor time (all its threads, in clock ticks) against the wall time, every
  # 20 ms, to read off what it had spent by its first present.
  while { read -r -a f <"/proc/$pid/stat"; } 2>/dev/null && [ "${f[2]}" != Z ]; do
    echo "$EPOCHREALTIME ${f[13]} ${f[14]}" >>"$out/samples"
    read -r -t 0.02 -u "$pause" || true
  done
  if ! wait "$pid"; then
    echo "frame.sh: $prog failed ($where):" >&2; cat "$log" >&2; exit 1
  fi
  children
  local total=$((children_ms - before))
  awk -v start="$start" -v total="$total" -v tick="$((1000 / ticks))" -v samples="$out/samples" '
    /d3d9: start-up/ {
      for (i = 1; i <= NF; i++) {
        if ($i == "start-up") s = $(i + 1)
        if ($i == "ready") r = $(i + 2)
        if ($i == "scene") b = $(i + 2)
        if ($i == "median") m = $(i + 1)
        if ($i == "p99") p = $(i + 1)
        if ($i == "frames)") n = substr($(i - 1), 2)
      }
      found = 1
    }
    END {
      if (!found || n < 1) exit 1
      # Processor time at the first present, between the samples around it.
      at = start + s / 1000; cpu = -1; pt = start; pc = 0
      while ((getline line < samples) > 0) {
        split(line, v, " ")
        c = (v[2] + v[3]) * tick
        if (v[1] >= at) { cpu = (v[1] > pt) ? pc + (c - pc) * (at - pt) / (v[1] - pt) : c; break }
        pt = v[1]; pc = c
      }
      if (cpu < 0) exit 1
      printf "%.1f %.3f %.3f %.2f %.1f %.1f %.1f\n", s, m, p, (total - cpu) / n, r, b - r, s - b
    }' "$log" ||
    { echo "frame.sh: no timing line (or too short a run) from $prog ($where)" >&2; cat "$log" >&2; exit 1; }
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
col() { awk -v c="$2" '{ print $c }' "$out/$1" | median; }
steal() { awk '/^cpu / { t = 0; for (i = 2; i <= NF; i++) t += $i; print $9, t }' /proc/stat; }

label() {
  case $1 in
    "$build/lagoonview") echo scene ;;
    "$build/clearpresent") echo floor ;;
    *) echo base ;;
  esac
}

echo "frame.sh: $runs runs of $frames frames ($wheres), $cache caches; $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "  scene: $build/lagoonview${base:+; base: $base/lagoonview}; floor: $build/clearpresent"
case " $wheres " in *" window "*) start_x ;; esac
if [ "$cache" = warm ]; then
  for prog in "${programs[@]}"; do measure "$prog" "${wheres%% *}" >/dev/null; done
fi
read -r steal0 all0 < <(steal)
for where in $wheres; do for prog in "${programs[@]}"; do : >"$out/$(label "$prog").$where"; done; done
for ((r = 1; r <= runs; r++)); do
  # With a base, the two builds take turns at going first.
  order=("${programs[@]}")
  if [ -n "$base" ] && ((r % 2 == 0)); then order=("${programs[1]}" "${programs[0]}" "${programs[2]}"); fi
  for where in $wheres; do
    for prog in "${order[@]}"; do
      who=$(label "$prog")
      measure "$prog" "$where" >>"$out/$who.$where"
      read -r s m p c _ < <(tail -n 1 "$out/$who.$where")
      printf "run %d %-9s %-5s: start-up %7.1f ms, median %7.3f ms, p99 %7.3f ms, processor %7.2f ms/frame\n" \
        "$r" "$where" "$who" "$s" "$m" "$p" "$c"
    done
  done
done
read -r steal1 all1 < <(steal)

echo "medians over $runs runs:"
printf "  %-6s %-10s %10s %10s %10s %10s %14s\n" "" "" start-up median p99 p99/median "processor/frame"
for where in $wheres; do
  for prog in "${programs[@]}"; do
    who=$(label "$prog")
    s=$(col "$who.$where" 1); m=$(col "$who.$where" 2); p=$(col "$who.$where" 3); c=$(col "$who.$where" 4)
    printf "  %-6s %-10s %7.1f ms %7.3f ms %7.3f ms %10.2f %11.2f ms\n" "$who" "$where" "$s" "$m" "$p" \
      "$(awk -v p="$p" -v m="$m" 'BEGIN { print p / m }')" "$c"
  done
done
for where in $wheres; do
  sm=$(col "scene.$where" 2)
  printf "  %-9s scene over floor (median frame): %.1f\n" "$where" "$(awk -v s="$sm" -v f="$(col "floor.$where" 2)" 'BEGIN { print s / f }')"
  if [ -n "$base" ]; then
    awk -v w="$where" -v sm="$sm" -v bm="$(col "base.$where" 2)" -v sc="$(col "scene.$where" 4)" \
      -v bc="$(col "base.$where" 4)" -v ss="$(col "scene.$where" 1)" -v bs="$(col "base.$where" 1)" \
      'BEGIN { printf "  %-9s scene over base: median frame %.2f, processor per frame %.2f, start-up %.2f\n", w, sm / bm, sc / bc, ss / bs }'
  fi
done
# The start-up in three parts: window and device, what the program loads, its first frame.
for where in $wheres; do
  for prog in "${programs[@]}"; do
    who=$(label "$prog")
    printf "  %-6s %-10s start-up parts: window and device %.1f ms, loading %.1f ms, first frame %.1f ms\n" \
      "$who" "$where" "$(col "$who.$where" 5)" "$(col "$who.$where" 6)" "$(col "$who.$where" 7)"
  done
done
awk -v s="$((steal1 - steal0))" -v a="$((all1 - all0))" -v l="$(cut -d' ' -f1-3 /proc/loadavg)" \
  'BEGIN { printf "load after: %s; the host took %.1f %% of the processors'"'"' time (steal) during the runs\n", l, a ? 100 * s / a : 0 }'
