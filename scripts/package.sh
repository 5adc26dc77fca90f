#!/usr/bin/env bash
# Makes the Debian package pomfi-translator_VERSION_ARCH.deb: installs what
# is missing, builds the release preset (the one the tests use) and packs its
# install rules with CPack. Prints the package's path as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
out=$PWD/build/package
rm -f "$out"/*.deb
cpack --config build/release/CPackConfig.cmake -B "$out"
packages=("$out"/*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || { echo "package.sh: no single package in $out" >&2; exit 1; }
echo "${packages[0]}"
