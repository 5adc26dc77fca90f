#!/usr/bin/env bash
# The real pomfi-translator as a native Wayland client: started in a session
# that has only WAYLAND_DISPLAY, under a headless Weston, its window must
# appear with its caption, its application id and its fixed size. The
# protocol is read from the client's own WAYLAND_DEBUG trace.
# Usage: wayland_smoke.sh PATH/TO/pomfi-translator
set -euo pipefail

program=$1
source "$(dirname "$0")/../../scripts/xsession.sh"


start_wayland_compositor || fail "Weston did not start: $(cat "$work/weston.log")"

WAYLAND_DEBUG=client "$program" >"$work/app.log" 2>&1 &
app=$!
trace=$work/app.log

# The requests the program sent to its toplevel windows, for the messages.
toplevel_requests() { grep -oE -- '-> xdg_toplevel@[0-9]+\.[a-z_]+\(.*\)' "$trace" || true; }
toplevel_with_title() {
    toplevel=$(grep -oE -- '-> xdg_toplevel@[0-9]+\.set_title\("The Pomfi Translator by Tobrek"\)' "$trace" |
        head -n1 | grep -oE 'xdg_toplevel@[0-9]+')
    [ -n "$toplevel" ]
}
toplevel=
ended() { ! kill -0 "$app" 2>/dev/null; }
await_title() { toplevel_with_title || ended; }
await await_title && [ -n "$toplevel" ] ||
    fail "no window with the caption; toplevel requests: $(toplevel_requests); log: $(grep -v '^\[' "$trace" | tail -n 20)"
echo "ok: $toplevel has the caption \"The Pomfi Translator by Tobrek\""

grep -qF -- "-> $toplevel.set_app_id(\"org.example.pomfi_translator\")" "$trace" ||
    fail "application id: $(toplevel_requests)"
for bound in min max; do
    grep -qF -- "-> $toplevel.set_${bound}_size(767, 325)" "$trace" || fail "$bound size: $(toplevel_requests)"
done
echo "ok: application id and a fixed size of 767 x 325"

# The window appears once its surface, configured by the compositor, has a
# buffer attached.
xdg_surface=$(grep -oE -- "-> xdg_surface@[0-9]+\.get_toplevel\(new id $toplevel\)" "$trace" |
    grep -oE '^-> xdg_surface@[0-9]+' | cut -c4- || true)
surface=$(grep -oE -- "get_xdg_surface\(new id $xdg_surface, wl_surface@[0-9]+\)" "$trace" |
    grep -oE 'wl_surface@[0-9]+' || true)
[ -n "$surface" ] || fail "no surface for $toplevel"
shown() { grep -qE -- "-> $surface\.attach\(wl_buffer@" "$trace"; }
await shown || fail "$surface never got a buffer"
grep -qE "^\[[0-9. ]+\] $xdg_surface\.configure\(" "$trace" || fail "$xdg_surface was never configured"
! ended || fail "the program ended: $(grep -v '^\[' "$trace" | tail -n 20)"
echo "ok: the window is shown on $surface"
