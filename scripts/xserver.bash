# A private X server with a window manager, for the end-to-end tests and the frame benchmark.
# Sourced. start_private_x DIR starts Xvfb (it picks a free display itself, so parallel runs never
# share one) and openbox, with their logs in DIR; exports DISPLAY, and XDG_CACHE_HOME as DIR/cache
# where the caller set none, so that nothing run in it writes into the user's home; appends both
# processes to x_pids. On failure it says why on standard error and returns 1.
x_pids=()
start_private_x() {
    local dir=$1 n=""
    export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$dir/cache}
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    x_pids+=($!)
    for _ in $(seq 100); do
        n=$(cat "$dir/display" 2>/dev/null || true)
        [ -n "$n" ] && break
        sleep 0.1
    done
    [ -n "$n" ] || { echo "no X server could be started" >&2; return 1; }
    export DISPLAY=":$n"
    for _ in $(seq 50); do
        xdpyinfo >/dev/null 2>&1 && break
        sleep 0.1
    done
    xdpyinfo >/dev/null 2>&1 || { echo "the X server on :$n does not answer" >&2; return 1; }
    openbox >"$dir/openbox.log" 2>&1 &
    x_pids+=($!)
    sleep 0.5
}
