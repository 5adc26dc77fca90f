#!/usr/bin/env bash
# The real pomfi-translator under its own X server and its own D-Bus session
# with the AT-SPI accessibility bus: the keyboard shortcuts pressed with
# xdotool, and the windows as a screen reader finds them (atspi_probe.py).
# Usage: access_end_to_end.sh PATH/TO/pomfi-translator OUTPUT-DIRECTORY
set -euo pipefail

# A session bus of our own, which starts the accessibility bus on demand.
if [ -z "${POMFI_OWN_SESSION_BUS:-}" ]; then
    POMFI_OWN_SESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

program=$1
out=$2
here=$(dirname "$0")
mkdir -p "$out"
source "$here/../../scripts/xsession.sh"
probe() { timeout 30 /usr/bin/python3 "$here/atspi_probe.py" "$@"; }


start_x_server 1024x768x24 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
# The accessibility bus is up before the program looks for it, its socket in
# this run's own folder, and Qt serves it without waiting for a screen reader
# to announce itself.
dbus-update-activation-environment DISPLAY XDG_RUNTIME_DIR || fail "could not pass the environment to D-Bus"
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
    fail "no accessibility bus"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

"$program" >"$work/app.log" 2>&1 &
app=$!
window=
find_window() { window=$(xdotool search --onlyvisible --name '^The Pomfi Translator by Tobrek$' 2>/dev/null | head -n1); [ -n "$window" ]; }
await find_window || fail "no main window: $(cat "$work/app.log")"
xdotool windowfocus --sync "$window" 2>/dev/null || true

box_is() {  # NAME EXPECTED: the box's text as AT-SPI reads it
    [ "$(probe text "$1")" = "$(printf '%b' "$2")" ]
}
expect_box() {  # NAME EXPECTED WHAT
    await box_is "$1" "$2" || fail "$3: the box '$1' holds '$(probe text "$1")', expected '$(printf '%b' "$2")'"
    echo "ok: $3"
}
clipboard_is() { [ "$(timeout 5 xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }

# ---------------------------------------------------------------- screen reader
probe main || fail "main window through AT-SPI"

# Operated through AT-SPI alone: the input box written, Speak Pomfi pressed.
probe set 'Type Message Here' 'Hi 2' || fail "could not set the input box through AT-SPI"
probe press 'Speak Pomfi' || fail "could not press Speak Pomfi through AT-SPI"
expect_box 'Translation' 'Mfpmff 2' 'Speak Pomfi pressed through AT-SPI'

# ---------------------------------------------------------------- shortcuts
# The focus is in the input box, which takes none of these keys.
xdotool key ctrl+shift+Delete
expect_box 'Type Message Here' '' 'Ctrl+Shift+Delete clears the input box'
expect_box 'Translation' '' 'Ctrl+Shift+Delete clears the output box'

xdotool type --delay 20 'Hi 2'
xdotool key ctrl+Return
expect_box 'Translation' 'Mfpmff 2' 'Ctrl+Return speaks Pomfi'
expect_box 'Type Message Here' 'Hi 2' 'Ctrl+Return leaves the input box as typed'

xdotool key ctrl+shift+c
await clipboard_is 'Mfpmff 2' || fail "Ctrl+Shift+C: the clipboard holds '$(xclip -selection clipboard -o 2>/dev/null)'"
echo "ok: Ctrl+Shift+C copies the output box"

xdotool key ctrl+shift+Delete
xdotool key ctrl+shift+v
expect_box 'Type Message Here' 'Mfpmff 2' 'Ctrl+Shift+V pastes into the input box'
xdotool key ctrl+shift+Return
expect_box 'Translation' 'Hi 2' 'Ctrl+Shift+Return speaks English'

# Return on a focused button presses it: Tab, Tab leads to Speak Pomfi.
xdotool key ctrl+shift+Delete
xdotool type --delay 20 'Hi 2'
xdotool key Tab Tab Return
expect_box 'Translation' 'Mfpmff 2' 'Return on the focused Speak Pomfi presses it'
import -window "$window" "$out/access_end_to_end-focus.png"

# ---------------------------------------------------------------- help window
help=
find_help() { help=$(xdotool search --onlyvisible --name '^Pomfi Says\.\.\.\.' 2>/dev/null | head -n1); [ -n "$help" ]; }
no_help() { ! xdotool search --onlyvisible --name '^Pomfi Says\.\.\.\.' >/dev/null 2>&1; }
xdotool key F1
await find_help || fail "F1 shows no help window"
echo "ok: F1 shows the help window"
probe help || fail "help window through AT-SPI"
# Opened by a key, it shows the ring around Close, which has the focus: the
# pixel just above its top edge is dark on the white window.
ring_above_close() {
    import -window "$help" "$work/help.png" 2>/dev/null &&
        [ "$(convert "$work/help.png" -colorspace Gray -format '%[fx:int(255*p{669,222})]' info:)" -lt 64 ]
}
await ring_above_close || fail "no focus ring around Close after F1"
echo "ok: the help window opened by F1 rings Close"
xdotool windowfocus --sync "$help" 2>/dev/null || true
xdotool key Escape
await no_help || fail "Escape left the help window shown"
echo "ok: Escape hides the help window"
