#!/usr/bin/env bash
# The start-up heap: a first start records how much heap loading took, the next start has that much
# faulted in ahead of loading, a damaged record is replaced, and LAGOONVIEW_STARTUP_HEAP=0 leaves
# no record behind. Every start draws its frames and ends with exit code 0.
set -u
build=$(cd "$1" && pwd)
# The sanitizers bring an allocator of their own, which the start-up heap does not steer.
if grep -q '^LV_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "SKIPPED: $build is a sanitizer build, whose allocator is not glibc's"
  exit 77
fi
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
cd "$build/assets" || exit 1
fail=0

run() {
  local out
  out=$(XDG_CACHE_HOME=$cache SDL_VIDEODRIVER=offscreen LAGOONVIEW_FRAMES=2 LAGOONVIEW_LOG=1 \
        LAGOONVIEW_MSGBOX=stderr timeout 60 "$@" "$build/lagoonview" 2>&1 >/dev/null)
  local code=$?
  [ "$code" -eq 0 ] || { echo "exit code $code:"; echo "$out" | tail -n 20; fail=1; }
  printf '%s\n' "$out"
}
record() { cat "$cache"/lagoonview/startup-heap-* 2>/dev/null; }
records() { ls "$cache"/lagoonview 2>/dev/null | wc -l; }

out=$(run env LAGOONVIEW_STARTUP_HEAP=0)
[ "$(records)" -eq 0 ] || { echo "LAGOONVIEW_STARTUP_HEAP=0 left a record"; fail=1; }

out=$(run env)
grep -q "faulted in" <<<"$out" && { echo "a first start found a record"; fail=1; }
bytes=$(record)
# The scene's textures alone take more than 64 MiB of the driver's memory.
if ! [[ "$bytes" =~ ^[0-9]+$ ]] || [ "$bytes" -lt $((64 << 20)) ] || [ "$bytes" -gt $((1 << 30)) ]; then
  echo "first start recorded \"$bytes\""; fail=1
fi

out=$(run env)
grep -q "start-up heap: $((bytes >> 20)) MiB faulted in" <<<"$out" || { echo "second start: no block of the recorded size:"; echo "$out" | grep "start-up heap"; fail=1; }
[ "$(record)" = "$bytes" ] || { echo "second start rewrote a record that still held ($(record) after $bytes)"; fail=1; }

file=$(ls "$cache"/lagoonview/startup-heap-* 2>/dev/null | head -n 1)
[ -n "$file" ] || { echo "no record to damage"; exit 1; }
for damaged in "garbage" "99999999999999999999999" "-5"; do
  printf '%s\n' "$damaged" >"$file"
  out=$(run env)
  grep -q "faulted in" <<<"$out" && { echo "record \"$damaged\" was believed"; fail=1; }
  [[ "$(record)" =~ ^[0-9]+$ ]] && [ "$(record)" -ge $((64 << 20)) ] || { echo "record \"$damaged\" not replaced: $(record)"; fail=1; }
done
[ "$(records)" -eq 1 ] || { echo "$(records) files in the record folder"; ls "$cache"/lagoonview; fail=1; }
exit $fail
