#!/usr/bin/env bash
# The viewer in a browser beside the desktop: frames per second and time to the first frame of
# the page (scripts/web's build, default build-web) in headless Chromium on SwiftShader, and of
# the desktop build's lagoonview (default build) offscreen on the same machine, alternately.
# Usage: bash bench/web.sh [web build dir] [desktop build dir]
#   environment: FRAMES (600), RUNS (5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
web=$(cd "${1:-build-web}" && pwd)
desktop=$(cd "${2:-build}" && pwd)
[ -f "$web/site/lagoonview.html" ] || { echo "web.sh: no page in $web/site (scripts/web $web)" >&2; exit 1; }
[ -x "$desktop/lagoonview" ] || { echo "web.sh: $desktop/lagoonview is missing" >&2; exit 1; }
export PYTHONDONTWRITEBYTECODE=1
exec /usr/bin/python3 "$root/bench/web.py" "$web" "$desktop" "${FRAMES:-600}" "${RUNS:-5}"
