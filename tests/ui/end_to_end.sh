#!/usr/bin/env bash
# The real pomfi-translator under its own X server: typed and clicked with
# xdotool, its clipboard read and set with xclip.
# Usage: end_to_end.sh PATH/TO/pomfi-translator PATH/TO/close_window OUTPUT-DIRECTORY
set -euo pipefail

program=$1
close_window=$2
out=$3
mkdir -p "$out"
source "$(dirname "$0")/../../scripts/xsession.sh"


# ---------------------------------------------------------------- X server
# A server of our own, on a display it picks itself.
start_x_server 1024x768x24 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

# ---------------------------------------------------------------- program
"$program" >"$work/app.log" 2>&1 &
app=$!
window=
find_window() { window=$(xdotool search --onlyvisible --name '^The Pomfi Translator by Tobrek$' 2>/dev/null | head -n1); [ -n "$window" ]; }
await find_window || fail "no main window: $(cat "$work/app.log")"

geometry=$(xdotool getwindowgeometry "$window")
grep -q 'Geometry: 767x325' <<<"$geometry" || fail "main window geometry: $geometry"

# The window icon in every size a desktop asks for.
icons=$(xprop -len 4000000 -id "$window" _NET_WM_ICON | grep -oE 'Icon \([0-9]+ x [0-9]+\)' | grep -oE '^Icon \([0-9]+' |
    grep -oE '[0-9]+$' | sort -n | tr '\n' ' ')
[ "$icons" = '16 22 24 32 48 64 128 256 ' ] || fail "window icon sizes: $icons"
echo "ok: window icon in sizes $icons"

# Clicks the centre of the control at the given client rectangle (left top width height).
click() {
    xdotool mousemove --window "$window" $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1
}
speak_pomfi() { click 469 7 85 36; }
speak_english() { click 560 7 85 36; }
copy() { click 560 175 85 22; }
paste() { click 469 49 85 22; }
clear_boxes() { click 560 49 85 22; }
into_input_box() { click 189 70 456 92; }

clipboard() { timeout 5 xclip -selection clipboard -o 2>/dev/null; }
set_clipboard() {
    # xclip stays in the background to serve the text until someone else owns the clipboard.
    printf '%b' "$1" | timeout 5 xclip -selection clipboard -i
    await test "$(clipboard | od -An -c)" = "$(printf '%b' "$1" | od -An -c)" || fail "could not set the clipboard"
}

# Copies the output box and waits until the clipboard holds what it copied.
copy_and_expect() {
    local expected=$1 what=$2
    set_clipboard 'stale'
    copy
    clipboard_is() { [ "$(clipboard | od -An -c)" = "$(printf '%b' "$expected" | od -An -c)" ]; }
    await clipboard_is || fail "$what: clipboard holds '$(clipboard)', expected '$(printf '%b' "$expected")'"
    echo "ok: $what"
}

# ---------------------------------------------------------------- Speak Pomfi, Copy
xdotool windowfocus --sync "$window" 2>/dev/null || true
clear_boxes
into_input_box
xdotool type --delay 20 'Hello, World!'
xdotool key Return
xdotool type --delay 20 'Hi 2'
speak_pomfi
copy_and_expect 'Mfpmpppmfpmfppf, Fppppfpffpmfmpm!\nMfpmff 2' 'Speak Pomfi then Copy, with LF line breaks'

# ---------------------------------------------------------------- Paste, Speak English, Copy
set_clipboard 'Fmpmfpmfffmm mfffmm\r\npmfppfmmfmmmfmpmppmpm\rppfppp\npffppffmffmpmpp 42.'
paste
speak_english
copy_and_expect 'This is\nlocated\non\nroute 42.' 'Paste (CR LF, CR, LF) then Speak English then Copy'

# The input box still holds the pasted text: select it all and copy it with the keys.
set_clipboard 'stale'
into_input_box
xdotool key ctrl+a ctrl+c
input_is() { [ "$(clipboard)" = "$(printf 'Fmpmfpmfffmm mfffmm\npmfppfmmfmmmfmpmppmpm\nppfppp\npffppffmffmpmpp 42.')" ]; }
await input_is || fail "after Speak English the input box holds '$(clipboard)'"
echo "ok: Speak English left the input box as pasted"
import -window root "$out/end_to_end-main.png"

# Copy of an empty output box leaves an empty clipboard.
clear_boxes
set_clipboard 'stale'
copy
await test -z "$(clipboard)" || fail "Copy of nothing left '$(clipboard)'"
echo "ok: Copy of an empty output box"

# ---------------------------------------------------------------- Help, screenshot
click 126 7 71 15
help=
find_help() { help=$(xdotool search --onlyvisible --name '^Pomfi Says\.\.\.\.' 2>/dev/null | head -n1); [ -n "$help" ]; }
await find_help || fail "no help window"
grep -q 'Geometry: 720x264' <<<"$(xdotool getwindowgeometry "$help")" || fail "help window geometry"
echo "ok: Help shows the help window"
import -window root "$out/end_to_end-help.png"

# ---------------------------------------------------------------- closing
# Closing the main window hides the help window and ends the program.
"$close_window" "$window" || fail "could not ask the main window to close"
ended() { ! kill -0 "$app" 2>/dev/null; }
await ended || fail "the program did not end when its window closed"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(tail -n 60 "$work/app.log")"
app=
echo "ok: closing the main window ends the program"
