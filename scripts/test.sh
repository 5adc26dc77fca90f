#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a release build,
# the Debian package made from it, an AddressSanitizer +
# UndefinedBehaviorSanitizer build, and the fuzzers for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

for preset in release asan; do
  echo "=== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  echo "=== $preset tests"
  ctest --preset "$preset"
  if [ "$preset" = release ]; then
    echo "=== package"
    scripts/package.sh | tee build/package.log
    tests/package/check.sh "$(tail -n1 build/package.log)"
  fi
done

if [ -f fuzz/CMakeLists.txt ]; then
  echo "=== fuzzing"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  scripts/fuzz.sh "${POMFI_FUZZ_SECONDS:-60}"
fi
