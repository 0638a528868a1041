#!/usr/bin/env bash
# Without a display the viewer says why it cannot open its window and ends with exit code 0.
set -u
build="$1"
cd "$build/assets" || exit 1
err=$(SDL_VIDEODRIVER=no-such-driver LAGOONVIEW_MSGBOX=stderr timeout 20 "$build/lagoonview" 2>&1 >/dev/null)
code=$?
fail=0
[ "$code" -eq 0 ] || { echo "exit code $code, expected 0"; fail=1; }
for text in "no display" "CreateWindow FAILED"; do
  grep -q "$text" <<<"$err" || { echo "missing \"$text\" in:"; echo "$err"; fail=1; }
done
exit $fail
