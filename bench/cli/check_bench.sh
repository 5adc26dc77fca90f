#!/usr/bin/env bash
# What looking for untranslatable characters costs pomfi, on each generated
# corpus (clean prose, text with characters that have no code, accented,
# CJK-heavy and source code; 50 MB each, LF line breaks). Each command reads
# a file and writes to /dev/null: pomfi (with the check, as users run it),
# pomfi with POMFI_NO_CHECK=1, and base64 -w0; then the same three decoding
# each one's own output.
#
#   bench/cli/check_bench.sh BUILD_DIR [RUNS] [CORPUS...]
#
# BUILD_DIR is a release build holding cli/pomfi and bench/make_corpus. The
# commands alternate RUNS times (default 5); the script prints the median
# time of each and the ratios check / no check and check / base64 (at most 1:
# pomfi with the check is as fast as base64).
set -euo pipefail

source "$(dirname "$0")/common.sh"

table=$(printf '%-9s %-6s %9s %9s %9s %12s %13s' corpus way check/s none/s base64/s check/none check/base64)
for c in "${corpora[@]}"; do
  "$make_corpus" "$c" 50000000 lf > "$work/$c.txt"
  base64 -w0 "$work/$c.txt" > "$work/$c.b64"
  POMFI_NO_CHECK=1 "$pomfi" "$work/$c.txt" > "$work/$c.pomfi"
  echo "== $c: load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  declare -A times=()
  for ((r = 1; r <= runs; r++)); do
    times[enc.check]+="$(seconds "$pomfi" "$work/$c.txt") "
    times[enc.none]+="$(seconds env POMFI_NO_CHECK=1 "$pomfi" "$work/$c.txt") "
    times[enc.base64]+="$(seconds base64 -w0 "$work/$c.txt") "
    times[dec.check]+="$(seconds "$pomfi" -d "$work/$c.pomfi") "
    times[dec.none]+="$(seconds env POMFI_NO_CHECK=1 "$pomfi" -d "$work/$c.pomfi") "
    times[dec.base64]+="$(seconds base64 -d "$work/$c.b64") "
  done
  for way in enc dec; do
    declare -A m=()
    for k in check none base64; do m[$k]=$(tr ' ' '\n' <<<"${times[$way.$k]}" | grep . | median); done
    table+=$'\n'$(awk -v c="$c" -v w="$way" -v a="${m[check]}" -v b="${m[none]}" -v d="${m[base64]}" \
      'BEGIN { printf "%-9s %-6s %9.3f %9.3f %9.3f %12.3f %13.3f", c, w, a, b, d, a / b, a / d }')
  done
  rm -f "$work/$c".*
done
echo "$table"
echo "input: 50 MB per corpus; medians of $runs alternating runs"
