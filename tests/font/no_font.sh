#!/usr/bin/env bash
# Without a font that fontconfig can match (an empty configuration) the viewer reports the font
# once, draws the scene without its overlay and ends with exit code 0 when closed.
set -u
build=$(cd "$1" && pwd) || exit 1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL $*"; fail=1; }
cat >"$work/fonts.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig></fontconfig>
CONF

# run NAME ENV...: 5 frames offscreen; the last picture in $work/NAME.png, errors in $work/NAME.err.
run() {
    local name=$1 code=0
    shift
    (cd "$build/assets" && env SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_FRAMES=5 \
        LAGOONVIEW_CAPTURE="$work/$name.png" "$@" timeout 120 "$build/lagoonview") >/dev/null 2>"$work/$name.err" ||
        code=$?
    [ "$code" -eq 0 ] || bad "$name: exit code $code: $(cat "$work/$name.err")"
    [ -s "$work/$name.png" ] || bad "$name: no picture"
}
# Near-black pixels where the overlay's four lines stand.
overlay_pixels() {
    convert "$work/$1.png" -crop 260x80+0+0 +repage -alpha off -colorspace gray -threshold 15% -negate \
        -format "%[fx:round(mean*w*h)]" info:
}
marker_pixels() {
    convert "$work/$1.png" -alpha off -fx "(r>0.99&&g<0.01&&b>0.99)?1:0" -format "%[fx:round(mean*w*h)]" info:
}

run fonts
run nofont FONTCONFIG_FILE="$work/fonts.conf"
[ "$fail" -eq 0 ] || exit 1
[ "$(grep -c . "$work/nofont.err")" -eq 1 ] || bad "not one line on standard error: $(cat "$work/nofont.err")"
grep -q "^lagoonview: DXTrace stats/gfxstats.cpp([0-9]*): E_FAIL (0x80004005): D3DXCreateFontIndirect(gd3dDevice, &fontDesc, &mFont) (font \"Times New Roman\": fontconfig matches no font" \
    "$work/nofont.err" || bad "the report: $(cat "$work/nofont.err")"
with=$(overlay_pixels fonts)
without=$(overlay_pixels nofont)
[ "$with" -gt 300 ] || bad "with fonts the overlay has only $with dark pixels"
[ "$without" -eq 0 ] || bad "without a font $without dark pixels where the overlay stands"
[ "$(marker_pixels nofont)" -eq 0 ] || bad "without a font $(marker_pixels nofont) pixels were not drawn"
[ "$fail" -eq 0 ] && echo "no font: one report, no overlay ($with dark pixels with it), the scene drawn"
exit $fail
