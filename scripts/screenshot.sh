#!/usr/bin/env bash
# Photographs both windows of the real program under a virtual X server and
# writes docs/screenshot.png: the main window with a translation, and the
# help window below it; then docs/marks.png, the main window with marks on
# what "Speak Pomfi" could not translate and the tooltip of one of them.
# Builds the release preset first when needed.
#   scripts/screenshot.sh dark   docs/screenshot-dark.png, under the dark
#                                palette of Qt's GTK theme (qt6-gtk-platformtheme)
#   scripts/screenshot.sh 2x     docs/screenshot-2x.png, at twice the scale
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
look=${1:-}
scale=1
case $look in
    '') out=$root/docs/screenshot.png ;;
    dark)
        out=$root/docs/screenshot-dark.png
        export QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark
        dpkg-query -W qt6-gtk-platformtheme >/dev/null 2>&1 || { echo "$0: needs qt6-gtk-platformtheme" >&2; exit 1; }
        ;;
    2x)
        out=$root/docs/screenshot-2x.png
        scale=2
        export QT_SCALE_FACTOR=2
        ;;
    *) echo "usage: $0 [dark|2x]" >&2; exit 2 ;;
esac
marks=$root/docs/marks.png

program=${POMFI_TRANSLATOR:-$root/build/release/ui/pomfi-translator}  # or another build of it
if [ ! -x "$program" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release --target pomfi-translator
fi

source "$root/scripts/xsession.sh"
fail() {
    echo "screenshot.sh: $*" >&2
    exit 1
}

start_x_server $((1280 * scale))x$((800 * scale))x24 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

"$program" >"$work/app.log" 2>&1 &
app=$!
find_window() {  # name-pattern variable
    local id
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$id" ] && printf -v "$2" '%s' "$id"
}
main=
await find_window '^The Pomfi Translator by Tobrek$' main || fail "no main window: $(cat "$work/app.log")"
click() { xdotool mousemove --window "$1" $((($2 + $4 / 2) * scale)) $((($3 + $5 / 2) * scale)) click 1; }

# A translation to show: clear, type two lines, Speak Pomfi.
click "$main" 560 49 85 22
click "$main" 189 70 456 92
xdotool type --delay 15 'Hello, World!'
xdotool key Return
xdotool type --delay 15 'This is located on route 42.'
click "$main" 469 7 85 36
sleep 0.5
import -window "$main" "$work/main.png"

click "$main" 126 7 71 15
help=
await find_window '^Pomfi Says\.\.\.\.' help || fail "no help window"
sleep 0.5
import -window "$help" "$work/help.png"

# Both windows with soft shadows on a quiet background, the help window below
# and a little to the right of the main window.
shadowed() {
    convert "$1" \( +clone -background '#0B2E33' -shadow 45x$((10 * scale))+0+$((6 * scale)) \) +swap \
        -background none -layers merge +repage "$2"
}
shadowed "$work/main.png" "$work/main-shadow.png"
shadowed "$work/help.png" "$work/help-shadow.png"
mkdir -p "$(dirname "$out")"
backdrop='#E9F1F2'
[ "$look" = dark ] && backdrop='#2A3133'
convert -size $((860 * scale))x$((700 * scale)) xc:"$backdrop" \
    "$work/main-shadow.png" -geometry +$((20 * scale))+$((16 * scale)) -composite \
    "$work/help-shadow.png" -geometry +$((100 * scale))+$((372 * scale)) -composite \
    -strip "PNG24:$out"
echo "wrote $out"

[ -n "$look" ] && exit 0

# The marks: the help window out of the way, then clear, type a text with
# characters that have no code, Speak Pomfi, and hover the "é" of "Café" for
# its tooltip (the box's fixed font puts it at the fourth character cell).
xdotool windowunmap --sync "$help"
xdotool windowmove --sync "$main" 40 40
click "$main" 560 49 85 22
click "$main" 189 70 456 92
xdotool type --delay 15 'Café #1 costs 5 €, naïve <b> & 😀 ok.'
click "$main" 469 7 85 36
sleep 0.5
xdotool mousemove --window "$main" 231 84
sleep 2.5
eval "$(xdotool getwindowgeometry --shell "$main")"
import -window root -crop "767x325+${X}+${Y}" +repage "$work/marks.png"
convert "$work/marks.png" -strip "PNG24:$marks"
echo "wrote $marks"
