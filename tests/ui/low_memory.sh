#!/usr/bin/env bash
# The real pomfi-translator under its own X server with its address space
# limited (RLIMIT_AS, as ulimit -v sets it): large texts pasted through xclip, the buttons clicked
# with xdotool. A command that cannot have the memory it needs shows a
# message box; the program goes on and the input box keeps its text.
# Usage: low_memory.sh PATH/TO/pomfi-translator OUTPUT-DIRECTORY
set -euo pipefail

program=$1
out=$2
mkdir -p "$out"
source "$(dirname "$0")/../../scripts/xsession.sh"


# A text of $2 megabytes in lines of about 400 characters, LF line breaks.
make_text() {
    local line
    line=$(printf 'Mmm mfp, this is located on route 42. %.0s' $(seq 10))
    yes "$line" | head -c "$(($2 * 1024 * 1024))" >"$1" || true
}

# The address space the program has beyond what it takes at start: room to
# paste the small text, too little to translate it or to take the large one
# from the clipboard at all. The limit is lifted (prlimit) to copy the input
# box back with the keys, which is Qt's own work and takes its own memory.
small_mb=${LOW_MEMORY_SMALL_MB:-8}
large_mb=${LOW_MEMORY_LARGE_MB:-48}
room_mb=${LOW_MEMORY_ROOM_MB:-128}

start_x_server 1024x768x24 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
make_text "$work/small.txt" $small_mb
make_text "$work/large.txt" $large_mb

# ---------------------------------------------------------------- program
"$program" >"$work/app.log" 2>&1 &
app=$!
windows() { xdotool search --onlyvisible --name '^The Pomfi Translator by Tobrek$' 2>/dev/null || true; }
window=
find_window() { window=$(windows | head -n1); [ -n "$window" ]; }
await find_window || fail "no main window: $(cat "$work/app.log")"
# Limited once it has started (as ulimit -v would, for the running program),
# to what it then takes and the room above.
start_kb=$(awk '/^VmSize:/ { print $2 }' "/proc/$app/status")
limit_kb=$((start_kb + room_mb * 1024))
limit() { prlimit --pid "$app" --as="$1": || fail "prlimit could not set the limit"; }
limit $((limit_kb * 1024))
echo "address space limited to $((limit_kb / 1024)) MB, $room_mb MB over what the program takes at start"

click() { xdotool mousemove --window "$window" $(($1 + $3 / 2)) $(($2 + $4 / 2)) click 1; }
speak_pomfi() { click 469 7 85 36; }
paste() { click 469 49 85 22; }
copy() { click 560 175 85 22; }
into_input_box() { click 189 70 456 92; }

alive() { kill -0 "$app" 2>/dev/null || fail "the program ended: $(tail -n 40 "$work/app.log")"; }
set_clipboard_file() {
    # xclip stays in the background to serve the text until someone else owns the clipboard.
    timeout 60 xclip -selection clipboard -i <"$1"
}
clipboard_sum() { timeout 60 xclip -selection clipboard -o 2>/dev/null | md5sum | cut -d' ' -f1; }

# The message box: a second window with the main window's title. Closes it
# with Enter, as a user would.
message_shown() { [ "$(windows | wc -l)" -ge 2 ]; }
expect_message() {
    local what=$1
    await_long message_shown || { alive; fail "$what: no message box"; }
    import -window root "$out/low_memory-$2.png"
    local box
    box=$(windows | grep -vx "$window" | head -n1)
    xdotool windowactivate --sync "$box" key Return 2>/dev/null || xdotool key Return
    message_gone() { ! message_shown; }
    await message_gone || fail "$what: the message box did not close"
    alive
    echo "ok: $what shows a message box and the program goes on ($SECONDS s)"
}

# The commands here take seconds.
await_long() { await_for 40 "$@"; }

# Copies the input box with the keys and checks it holds `file`, with the
# limit lifted.
expect_input() {
    local file=$1 what=$2
    limit unlimited
    printf 'stale' | timeout 5 xclip -selection clipboard -i
    into_input_box
    xdotool key ctrl+a ctrl+c
    local want
    want=$(md5sum <"$file" | cut -d' ' -f1)
    input_is() { [ "$(clipboard_sum)" = "$want" ]; }
    await_long input_is || { alive; fail "$what: the input box does not hold the pasted text"; }
    limit $((limit_kb * 1024))
    echo "ok: $what ($SECONDS s)"
}

xdotool windowfocus --sync "$window" 2>/dev/null || true

# ---------------------------------------------------------------- Paste, Speak Pomfi
# A small text's translation first, for the output box to keep.
printf 'Mmm' | timeout 5 xclip -selection clipboard -i
paste
speak_pomfi
output_is() {
    printf 'stale' | timeout 5 xclip -selection clipboard -i
    copy
    [ "$(timeout 5 xclip -selection clipboard -o 2>/dev/null | head -c 40)" = "$1" ]
}
await output_is 'Ppmppmppm' || fail "Speak Pomfi on a small text"

set_clipboard_file "$work/small.txt"
paste
speak_pomfi
expect_message "Speak Pomfi on $small_mb MB without the memory for it" speak-pomfi
expect_input "$work/small.txt" "the input box holds the pasted text after Speak Pomfi"
await output_is 'Ppmppmppm' || fail "after Speak Pomfi the output box holds '$(timeout 5 xclip -selection clipboard -o | head -c 40)'"
echo "ok: the output box is as it was after Speak Pomfi"

# ---------------------------------------------------------------- Paste of too much
set_clipboard_file "$work/large.txt"
paste
expect_message "Paste of $large_mb MB without the memory for it" paste
expect_input "$work/small.txt" "the input box keeps its text after Paste"

# ---------------------------------------------------------------- with the memory
# The same command works once the memory is there: the output box fills.
limit unlimited
set_clipboard_file "$work/small.txt"
speak_pomfi
translated() {
    printf 'stale' | timeout 5 xclip -selection clipboard -i
    copy
    [ "$(timeout 60 xclip -selection clipboard -o 2>/dev/null | head -c 19)" = 'Ppmppmppm ppmmpfpfm' ]
}
await_long translated || { alive; fail "Speak Pomfi did not work once the memory was there"; }
echo "ok: Speak Pomfi works once the memory is there"
