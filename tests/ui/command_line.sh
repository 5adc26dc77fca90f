#!/usr/bin/env bash
# The window program's command line, as a process: --help and --version
# print to standard output and exit 0 with no display at all; any other
# argument, beside Qt's own options, is a one-line error with status 2.
# Usage: command_line.sh PROGRAM VERSION
set -uo pipefail
program=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME PLATFORM STATUS STDOUT STDERR -- ARGS...: PLATFORM is "none"
# for no display (X11 asked for, so that any window would fail) or a Qt
# platform. STDOUT ending in "..." is matched as a prefix.
check() {
    local name=$1 platform=$2 status=$3 out=$4 err=$5
    shift 6
    local env=(env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$work")
    if [ "$platform" = none ]; then env+=(QT_QPA_PLATFORM=xcb); else env+=(QT_QPA_PLATFORM="$platform"); fi
    "${env[@]}" timeout 20 "$program" "$@" >"$work/out" 2>"$work/err"
    local got=$?
    local gotOut gotErr
    gotOut=$(cat "$work/out"; echo x)
    gotOut=${gotOut%x}
    gotErr=$(cat "$work/err"; echo x)
    gotErr=${gotErr%x}
    if [[ "$out" == *... ]]; then gotOut=${gotOut:0:$((${#out} - 3))}...; fi
    if [ "$got" != "$status" ] || [ "$gotOut" != "$out" ] || [ "$gotErr" != "$err" ]; then
        echo "FAIL $name: $program $*"
        echo "  status $got, expected $status"
        echo "  stdout: $(printf '%q' "$gotOut"), expected $(printf '%q' "$out")"
        echo "  stderr: $(printf '%q' "$gotErr"), expected $(printf '%q' "$err")"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

usage=$'Usage: pomfi-translator [OPTION]...\n...'
versionLine="pomfi-translator (Pomfi Translator) $version"$'\n'
tryHelp=" Try 'pomfi-translator --help'."$'\n'

check help              none 0 "$usage" ""              -- --help
check h                 none 0 "$usage" ""              -- -h
check version           none 0 "$versionLine" ""        -- --version
check help_after_qt     none 0 "$usage" ""              -- -platform offscreen --help
check version_after_bad none 0 "$versionLine" ""        -- --bogus --version
check value_to_help     none 2 "" "pomfi-translator: Unexpected value after '--help'.$tryHelp" -- --help=yes
check unknown_long      offscreen 2 "" "pomfi-translator: Unknown option 'bogus'.$tryHelp" -- --bogus
check unknown_short     offscreen 2 "" "pomfi-translator: Unknown option 'x'.$tryHelp" -- -x
check operand           offscreen 2 "" "pomfi-translator: Unexpected argument 'notes.txt'.$tryHelp" -- notes.txt
check after_dashes      offscreen 2 "" "pomfi-translator: Unexpected argument '--help'.$tryHelp" -- -- --help
# Qt takes its own options before the check: only the unknown one is named.
check qt_options_pass   offscreen 2 "" "pomfi-translator: Unknown option 'bogus'.$tryHelp" \
    -- -platform offscreen -reverse -style fusion --bogus

# A failed write of the answer is an error.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$program" --version >/dev/full 2>"$work/err"
status=$?
if [ "$status" = 1 ] && [ "$(cat "$work/err")" = "pomfi-translator: write error: No space left on device" ]; then
    echo "ok   write_error"
else
    echo "FAIL write_error: status $status, stderr $(cat "$work/err")"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
