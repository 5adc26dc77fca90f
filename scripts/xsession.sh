# Sourced by the scripts that run the real program under a virtual X server or
# Wayland compositor (scripts/screenshot.sh, tests/ui/end_to_end.sh,
# tests/ui/wayland_smoke.sh and the other end-to-end tests). Sets `work` to a scratch folder; the caller puts
# the program's pid in `app`. On exit the program and the server are stopped
# and the folder removed.
work=$(mktemp -d)
server=
app=
stop_x_session() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop_x_session EXIT

# Says what failed and stops the script. With a display and an output folder
# `out`, a picture of the screen goes there first, named after the script.
fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ] && [ -n "${out:-}" ]; then
        import -window root "$out/$(basename "$0" .sh)-failure.png" 2>/dev/null || true
    fi
    exit 1
}

# Polls "${@:2}" every 0.1 s for up to $1 seconds until it succeeds.
await_for() {
    local tenths=$(($1 * 10))
    shift
    for _ in $(seq "$tenths"); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Polls "$@" every 0.1 s for up to 10 s until it succeeds.
await() { await_for 10 "$@"; }

# Starts Xvfb with a screen of $1 (WIDTHxHEIGHTxDEPTH) on a display it picks
# itself, and points X clients and Qt at it. Returns 1 when the server does
# not come up; its log is then in $work/xvfb.log. With -noreset the server
# stays up when its last client leaves: a helper that connects and goes
# (the accessibility bus's launcher sets a property on the root window)
# would otherwise make it reset while the program starts to connect.
start_x_server() {
    exec 3> >(cat >"$work/display")
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    server=$!
    exec 3>&-
    await test -s "$work/display" || return 1
    export DISPLAY=:$(head -n1 "$work/display")
    unset WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work"
}

# Starts a headless Weston compositor on a socket in $work, which becomes the
# private XDG_RUNTIME_DIR, and points Wayland clients and nothing else at it:
# DISPLAY and QT_QPA_PLATFORM are unset, as in a Wayland session without
# Xwayland. Returns 1 when the compositor does not come up; its log is then in
# $work/weston.log.
start_wayland_compositor() {
    chmod 700 "$work"
    export XDG_RUNTIME_DIR="$work"
    unset DISPLAY QT_QPA_PLATFORM
    # The backend's name lost its file suffix in Weston 11.
    local backend=headless-backend.so
    weston --version 2>/dev/null | grep -qE ' (10|[0-9])\.' || backend=headless
    weston --backend="$backend" --no-config --idle-time=0 --socket=pomfi-wayland \
        >"$work/weston.log" 2>&1 &
    server=$!
    await test -S "$work/pomfi-wayland" || return 1
    export WAYLAND_DISPLAY=pomfi-wayland
}
