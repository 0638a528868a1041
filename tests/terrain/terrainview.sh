#!/usr/bin/env bash
# terrainview renders offscreen without a single report, ends with exit code 0, and its last frame
# shows the sky above the ground: bluish at the top; at the bottom the near ground, darker, not
# blue, and textured (its spread is several times that of the smooth ground painted in the sky).
set -u
build=$(cd "$1" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$build/assets" || exit 1
SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_FRAMES=5 LAGOONVIEW_CAPTURE="$work/last.png" \
  timeout 60 "$build/terrainview" 2>"$work/err" >/dev/null
code=$?
fail=0
[ "$code" -eq 0 ] || { echo "exit code $code, expected 0"; fail=1; }
if grep -Eq "^(terrainview|lagoonview):" "$work/err"; then echo "reports:"; grep -E "^(terrainview|lagoonview):" "$work/err"; fail=1; fi
[ -s "$work/last.png" ] || { echo "no capture"; exit 1; }

# Mean red, green and blue (0..1) and the spread of the top fifth and the bottom fifth of the frame.
read -r w h < <(identify -format "%w %h\n" "$work/last.png")
band() { convert "$work/last.png" -crop "${w}x$((h / 5))+0+$1" +repage -format "%[fx:mean.r] %[fx:mean.g] %[fx:mean.b] %[fx:standard_deviation]\n" info:; }
read -r sr sg sb _ < <(band 0)
read -r gr gg gb gs < <(band $((h - h / 5)))
awk -v sr="$sr" -v sb="$sb" 'BEGIN { exit !(sb > sr + 0.1) }' || { echo "top not sky: $sr $sg $sb"; fail=1; }
awk -v gr="$gr" -v gg="$gg" -v gb="$gb" -v gs="$gs" -v sb="$sb" \
  'BEGIN { exit !(gg > gb && gr > gb && gb < sb - 0.3 && gs > 0.02) }' ||
  { echo "bottom not near ground: $gr $gg $gb spread $gs"; fail=1; }
exit $fail
