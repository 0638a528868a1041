#!/usr/bin/env bash
# Installing: `cmake --install` into a temporary prefix, and with DESTDIR; the installed programs
# started from other folders (by path, through a link, and as their menu entry starts them), then
# again after the installed tree is moved; the menu entries validate; the Debian package holds
# the same files, names the libraries the programs need, and runs where it is unpacked; the
# install manifest lists every file, for uninstalling, even after the package is made; the usage
# text fits the installed launcher.
# Usage: install.sh <build dir>
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
# `cmake --install` rewrites the build folder's install_manifest.txt: keep the one a person's own
# install left there, which is what uninstalling reads.
manifest=$build/install_manifest.txt
[ -f "$manifest" ] && cp "$manifest" "$work/manifest.saved"
restore() {
  if [ -f "$work/manifest.saved" ]; then cp "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate convert identify; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

export SDL_VIDEODRIVER=offscreen LAGOONVIEW_MSGBOX=stderr LAGOONVIEW_FRAMES=3
# In a sanitizer build, LeakSanitizer lists the suppressions it used; only a report counts.
export LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0
runs=0
# run <command>: runs it in a new empty folder that is also the home, with a capture path relative
# to that folder. It must end with 0 and report nothing (a missing file is reported and the
# program goes on), and its last frame must be a picture: many colours, and no pixel of the
# marker colour (magenta) that the device fills a back buffer with before anything is drawn.
run() {
  runs=$((runs + 1))
  local dir=$work/run$runs
  mkdir "$dir"
  local status=0
  (cd "$dir" && HOME=$dir XDG_CACHE_HOME=$dir/.cache LAGOONVIEW_CAPTURE=shot.png sh -c "$1" >out.txt 2>&1) ||
    status=$?
  [ $status -eq 0 ] || fail "'$1' ended with $status: $(cat "$dir/out.txt")"
  [ ! -s "$dir/out.txt" ] || fail "'$1' reported: $(cat "$dir/out.txt")"
  [ -f "$dir/shot.png" ] || fail "'$1' wrote no capture into the folder it was started from"
  local colours marker
  colours=$(identify -format '%k' "$dir/shot.png")
  marker=$(convert "$dir/shot.png" -alpha off -fill black +opaque '#FF00FF' -fill white -opaque '#FF00FF' \
    -format '%[fx:round(mean*w*h)]' info:)
  [ "$colours" -gt 1000 ] && [ "$marker" -eq 0 ] ||
    fail "'$1' drew no scene: $colours colours, $marker marker pixels"
  echo "ok: $1 ($colours colours)"
}

# ---- cmake --install into a prefix, and into /usr under DESTDIR ----
cmake --install "$build" --prefix "$work/prefix" >/dev/null
DESTDIR=$work/stage cmake --install "$build" --prefix /usr >/dev/null
files() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); }
files "$work/prefix" >"$work/prefix.list"
files "$work/stage/usr" >"$work/stage.list"
diff "$work/prefix.list" "$work/stage.list" >/dev/null || fail "DESTDIR install differs: $(diff "$work/prefix.list" "$work/stage.list")"
[ "$(files "$work/stage")" = "$(sed 's|^|usr/|' "$work/stage.list")" ] || fail "DESTDIR install wrote outside the prefix"

# Only the two user programs, with their launchers on the PATH; the data, menu entries, icons and docs.
[ "$(ls "$work/prefix/bin")" = "$(printf 'lagoonview\nterrainview')" ] || fail "bin holds: $(ls "$work/prefix/bin")"
[ "$(ls "$work/prefix/libexec/lagoonview")" = "$(printf 'lagoonview\nterrainview')" ] ||
  fail "libexec/lagoonview holds: $(ls "$work/prefix/libexec/lagoonview")"
for f in share/lagoonview/NormalMap.fx share/lagoonview/chestonland.x share/lagoonview/heightmap257.raw \
  share/applications/lagoonview.desktop share/applications/terrainview.desktop \
  share/icons/hicolor/scalable/apps/lagoonview.svg share/doc/lagoonview/README.md share/doc/lagoonview/LICENSE; do
  grep -qx "$f" "$work/prefix.list" || fail "$f is not installed"
done
for size in 16 32 48 64 128 256; do
  png=$work/prefix/share/icons/hicolor/${size}x${size}/apps/lagoonview.png
  [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x${size}" ] || fail "no ${size}x${size} PNG icon"
done
if grep -q 'icons/\|\.stamp\|\.png$' <(grep '^share/lagoonview/' "$work/prefix.list"); then
  fail "the data folder holds more than the programs read"
fi

# ---- menu entries: valid, naming an installed icon, starting the launcher on the PATH ----
for desktop in "$work"/prefix/share/applications/*.desktop; do
  desktop-file-validate "$desktop" || fail "$desktop does not validate"
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -f "$work/prefix/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "$desktop: no icon $icon"
  command=$(sed -n 's/^Exec=//p' "$desktop")
  [ -x "$work/prefix/bin/$command" ] || fail "$desktop: Exec=$command is not an installed launcher"
done

# ---- the installed usage text names the launcher and the data folder, not the build tree ----
"$work/prefix/bin/lagoonview" --help >"$work/help.txt" || fail "the installed --help ended with $?"
grep -q "$work/prefix/bin/lagoonview" "$work/help.txt" && grep -q "$work/prefix/share/lagoonview" "$work/help.txt" &&
  ! grep -q "asset folder\|\.\./lagoonview" "$work/help.txt" || fail "the installed --help says: $(head -n 5 "$work/help.txt")"

# ---- the installed programs, started from elsewhere ----
run "'$work/prefix/bin/lagoonview'"
run "'$work/prefix/bin/terrainview'"

# ---- moved as a whole: by path, through a link, and as the menu starts them ----
mv "$work/prefix" "$work/moved"
mkdir "$work/links"
ln -s "$work/moved/bin/lagoonview" "$work/links/lagoonview"
run "'$work/moved/bin/terrainview'"
run "'$work/links/lagoonview'"
for desktop in "$work"/moved/share/applications/*.desktop; do
  run "PATH='$work/moved/bin':\$PATH $(sed -n 's/^Exec=//p' "$desktop")"
done

# ---- the Debian package ----
start=$(date +%s)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
deb=$(ls "$work"/package/*.deb)
echo "ok: $(basename "$deb") built in $(($(date +%s) - start)) s"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | LC_ALL=C sort >"$work/deb.list"
diff "$work/stage.list" "$work/deb.list" >/dev/null ||
  fail "the package's files differ from the install's: $(diff "$work/stage.list" "$work/deb.list")"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2-2.0-0 libepoxy0 libegl1 libgl1 libfreetype6 libfontconfig1; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
echo "ok: Depends: $depends"
dpkg-deb -x "$deb" "$work/unpacked"
run "'$work/unpacked/usr/bin/lagoonview'"
run "'$work/unpacked/usr/bin/terrainview'"

# ---- uninstalling as the README says: every file the last install wrote is listed, and making
# the package afterwards (as the README goes on) leaves that list alone ----
cmake --install "$build" --prefix "$work/again" >/dev/null
(cd "$build" && cpack -G DEB -B "$work/package-again" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
xargs -d '\n' rm -f <"$manifest"
[ -z "$(find "$work/again" -type f -o -type l)" ] || fail "left after uninstalling: $(find "$work/again" -type f)"
echo "ok: uninstalled"
