#!/usr/bin/env bash
# Times the pomfi filter against base64 on each generated corpus (clean
# prose, text with characters that have no code, accented, CJK-heavy and
# source code; 50 MB each, LF line breaks) and measures pomfi's peak memory
# on a 1 GiB input.
#
#   bench/cli/cli_bench.sh BUILD_DIR [RUNS] [CORPUS...]
#
# BUILD_DIR is a release build holding cli/pomfi and bench/make_corpus. For
# each corpus the four commands read a file and write to /dev/null, taking
# turns RUNS times (default 5); the script prints the median time of each and
# two ratios:
#   encode: pomfi       / base64 -w0   (both on the corpus)
#   decode: pomfi -d    / base64 -d    (each on its own encoding of the corpus)
# A ratio of at most 1 means pomfi is as fast as base64. The machine's load
# is printed with each corpus: the ratios, taken in alternating runs, are
# what to compare on a busy machine.
set -euo pipefail

source "$(dirname "$0")/common.sh"

summary=""
for corpus in "${corpora[@]}"; do
  "$make_corpus" "$corpus" 50000000 lf > "$work/$corpus.txt"
  base64 -w0 "$work/$corpus.txt" > "$work/$corpus.b64"
  "$pomfi" "$work/$corpus.txt" > "$work/$corpus.pomfi"
  echo "== $corpus: $(stat -c %s "$work/$corpus.txt") bytes, $(stat -c %s "$work/$corpus.pomfi") of Pomfi text," \
       "$(stat -c %s "$work/$corpus.b64") of base64; load $(cut -d' ' -f1-3 /proc/loadavg)"
  unset times m
  declare -A times m
  for ((r = 1; r <= runs; r++)); do
    times[enc_pomfi]+="$(seconds "$pomfi" "$work/$corpus.txt") "
    times[enc_base64]+="$(seconds base64 -w0 "$work/$corpus.txt") "
    times[dec_pomfi]+="$(seconds "$pomfi" -d "$work/$corpus.pomfi") "
    times[dec_base64]+="$(seconds base64 -d "$work/$corpus.b64") "
  done
  for k in enc_pomfi enc_base64 dec_pomfi dec_base64; do
    m[$k]=$(tr ' ' '\n' <<<"${times[$k]}" | grep . | median)
    printf '%-11s median %6.3f s   (runs: %s)\n' "$k" "${m[$k]}" "${times[$k]% }"
  done
  enc=$(awk -v a="${m[enc_pomfi]}" -v b="${m[enc_base64]}" 'BEGIN { printf "%.2f", a / b }')
  dec=$(awk -v a="${m[dec_pomfi]}" -v b="${m[dec_base64]}" 'BEGIN { printf "%.2f", a / b }')
  echo "encode ratio pomfi / base64 -w0: $enc"
  echo "decode ratio pomfi -d / base64 -d: $dec"
  summary+=$(printf '%-9s %6s %6s' "$corpus" "$enc" "$dec")$'\n'
  rm -f "$work/$corpus".*
done
echo
echo "corpus    encode decode   (pomfi / base64, medians of $runs alternating runs)"
printf '%s' "$summary"

# Peak memory on 1 GiB of prose streamed through a pipe.
rss() {
  local label=$1; shift
  local kb
  kb=$( { for _ in $(seq 256); do cat "$work/chunk.txt"; done | /usr/bin/time -f '%M' "$@" > /dev/null; } 2>&1 | tail -1)
  echo "peak RSS of $label on 1 GiB: $((kb / 1024)) MiB ($kb KiB)"
}
[ "${POMFI_BENCH_RSS:-1}" = 1 ] || exit 0
"$make_corpus" prose $((4 * 1024 * 1024)) lf > "$work/chunk.txt"
rss "pomfi" "$pomfi"
rss "pomfi -d" "$pomfi" -d

# A file is read in place, a window of it at a time: its pages count too.
for _ in $(seq 64); do cat "$work/chunk.txt"; done > "$work/file.txt"
kb=$( { /usr/bin/time -f '%M' "$pomfi" "$work/file.txt" > /dev/null; } 2>&1 | tail -1)
echo "peak RSS of pomfi on a 256 MiB file: $((kb / 1024)) MiB ($kb KiB)"
rm -f "$work/file.txt"
