#!/usr/bin/env bash
# Every test binary passes when run as one process, all its tests in a row, as a person runs it
# (./build/test_scene), and not only one test per process as ctest runs them: no test may lean on
# what a test before it left behind, or trip over it.
# Usage: binaries.sh <build dir>
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
cd "$build"
export SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr
logs=$(mktemp -d)
# Run by hand, the binaries keep their caches (Mesa's shaders) out of the home folder too.
export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$logs/cache}
trap 'rm -rf "$logs"' EXIT

binaries=()
for bin in test_*; do
  [ -f "$bin" ] && [ -x "$bin" ] && binaries+=("$bin")
done
if [ ${#binaries[@]} -eq 0 ]; then
  echo "no test binaries in $build"
  exit 1
fi

# Up to four at a time; each binary's own output is kept and shown only when it fails.
printf '%s\n' "${binaries[@]}" |
  xargs -P 4 -I{} sh -c './{} > "$1/{}.log" 2>&1; echo $? > "$1/{}.rc"' _ "$logs"

failed=0
for bin in "${binaries[@]}"; do
  rc=$(cat "$logs/$bin.rc" 2>/dev/null || echo missing)
  if [ "$rc" != 0 ]; then
    echo "=== $bin as one process: exit status $rc; its output ends:"
    tail -n 40 "$logs/$bin.log"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "${#binaries[@]} test binaries pass as one process each"
exit $failed
