#!/usr/bin/env bash
# The viewer in a browser: scripts/web's page served on 127.0.0.1 and opened by headless Chromium
# (WebGL 2 on SwiftShader) shows the lagoon, moves while W is held, turns with the pointer, goes to
# full screen and back with F and Escape, logs no error, reports its frame times at the end of a
# timed run, and draws its third frame as the desktop build (BUILD) does but for the waves' time.
# First the platform's C++ library fallbacks, run under Node. The browser build goes to BUILD/web
# (its libraries are built there once), or to LV_WEB_BUILD.
set -euo pipefail
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in emcc chromium convert; do
  command -v "$tool" >/dev/null || { echo "browser: $tool is not installed (scripts/setup test web)"; exit 77; }
done
/usr/bin/python3 -c "import websocket" 2>/dev/null || { echo "browser: python3-websocket is missing"; exit 77; }
web=${LV_WEB_BUILD:-$build/web}
export PYTHONDONTWRITEBYTECODE=1  # nothing written into the source tree
if ! bash "$root/scripts/web" "$web" >"$build/web-build.log" 2>&1; then
  tail -n 30 "$build/web-build.log"
  echo "browser: scripts/web failed"
  exit 1
fi
# The C++ library fallbacks of the platform, compiled as the browser build compiles and run by Node.
export NODE_PATH=/usr/share/nodejs EM_CONFIG=$web/emscripten.config EM_CACHE=$web/emcache
em++ -std=c++20 -O2 -Wall -Wextra -Werror -fexceptions -I"$root/platform" "$root/tests/web/compat/compat_check.cpp" \
  -o "$web/compat_check.js"
node --no-experimental-fetch "$web/compat_check.js"
exec /usr/bin/python3 "$root/tests/web/browser_check.py" "$web" "$build"
