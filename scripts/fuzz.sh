#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds (default 60) with AddressSanitizer
# and UndefinedBehaviorSanitizer, after replaying its regression inputs.
#
#   scripts/fuzz.sh [SECONDS] [BUILD_DIR]
#
# BUILD_DIR (default build/fuzz) is a build of the fuzz preset. The corpus of
# each target grows in BUILD_DIR/corpus/TARGET; it starts from seeds written
# afresh into BUILD_DIR/seeds by make_fuzz_seeds (the benchmarks' texts) and
# the mutations use fuzz/pomfi.dict. An input that fails is copied to
# fuzz/regressions/TARGET/ (keep it there: it is replayed on every run) and
# the script exits with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${2:-build/fuzz}
targets=(to_pomfi to_english untranslatable)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# A failed run's report: what went wrong and where, then how the run ended.
report() {
  grep -m1 -A 30 -E '==ERROR|runtime error|MISMATCH|^Sink:' "$1" >&2 || true
  tail -n 12 "$1" >&2
}

seeds=$build/seeds
[ -x "$build/fuzz/make_fuzz_seeds" ] || { echo "fuzz.sh: $build/fuzz/make_fuzz_seeds is missing; build the fuzz preset first" >&2; exit 1; }
rm -rf "$seeds"
"$build/fuzz/make_fuzz_seeds" "$seeds"

failed=()
for t in "${targets[@]}"; do
  bin=$build/fuzz/fuzz_$t
  regressions=fuzz/regressions/$t
  corpus=$build/corpus/$t
  artifacts=$build/artifacts/$t
  [ -x "$bin" ] || { echo "fuzz.sh: $bin is missing; build the fuzz preset first" >&2; exit 1; }
  mkdir -p "$regressions" "$corpus" "$artifacts"
  rm -f "$artifacts"/*

  echo "=== $t: replaying $(find "$regressions" -type f | wc -l) regression inputs"
  if ! "$bin" -runs=0 -artifact_prefix="$artifacts/" "$regressions" > "$artifacts/replay.log" 2>&1; then
    report "$artifacts/replay.log"
    echo "fuzz.sh: $t fails on a regression input" >&2
    failed+=("$t")
    continue
  fi

  echo "=== $t: fuzzing for $seconds s"
  if ! "$bin" -max_total_time="$seconds" -max_len=4096 -timeout=30 -print_final_stats=1 -dict=fuzz/pomfi.dict \
      -artifact_prefix="$artifacts/" "$corpus" "$seeds" "$regressions" > "$artifacts/fuzz.log" 2>&1; then
    report "$artifacts/fuzz.log"
    for f in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*; do
      [ -f "$f" ] || continue
      cp "$f" "$regressions/"
      echo "fuzz.sh: kept $regressions/$(basename "$f")" >&2
    done
    failed+=("$t")
    continue
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added|^texts:' "$artifacts/fuzz.log" | sed "s/^/  /" || true
  grep -E '^#[0-9]+.*DONE' "$artifacts/fuzz.log" | sed "s/^/  /" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz.sh: failures in: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: all targets clean"
