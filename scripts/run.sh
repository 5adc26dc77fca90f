#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the Pomfi
# Translator. It needs a graphical desktop; without one, run it under a
# virtual X server: scripts/deps.sh && xvfb-run -a scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset); run it on a desktop, or on a" \
         "virtual X server: scripts/deps.sh && xvfb-run -a scripts/run.sh" >&2
    exit 1
fi

scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec build/release/ui/pomfi-translator
