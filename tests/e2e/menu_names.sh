#!/usr/bin/env bash
# Each program's window is captioned as its menu entry names it, so that a person finds in the
# task bar what they chose in the menu.
source "$(dirname "$0")/xsession.bash"
start_x
for program in lagoonview terrainview; do
    name=$(sed -n 's/^Name=//p' "$(dirname "$0")/../../packaging/$program.desktop")
    [ -n "$name" ] || fail "no Name in packaging/$program.desktop"
    capture="" start_viewer "$program" "^$name\$"
    close_viewer
    echo "ok: $program's window is captioned \"$name\""
done
