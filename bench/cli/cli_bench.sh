#!/usr/bin/env bash
# Times the pomfi filter against base64 on 100 MB of generated English prose
# and measures pomfi's peak memory on a 1 GiB input.
#
#   bench/cli/cli_bench.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a release build holding cli/pomfi. Each command reads a file
# and writes to /dev/null; the commands alternate RUNS times (default 5) and
# the script prints the median time of each and two ratios:
#   encode: pomfi       / base64 -w0   (both on the prose)
#   decode: pomfi -d    / base64 -d    (each on its own encoding of the prose)
# A ratio of at most 1 means pomfi is as fast as base64.
set -euo pipefail

build=${1:?usage: cli_bench.sh BUILD_DIR [RUNS]}
runs=${2:-5}
pomfi=$(cd "$build" && pwd)/cli/pomfi
[ -x "$pomfi" ] || { echo "no pomfi in $build/cli" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pomfi-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 4 MiB of prose from a fixed word list and a fixed-seed generator (integer
# arithmetic only, so every awk gives the same text); lines wrap at 72
# columns, paragraphs end in a blank line.
awk -v target=$((4 * 1024 * 1024)) 'BEGIN {
  n = split("the of and to a in is it you that he was for on are with as his they be at one have this from or had by hot word but what some we can out other were all there when up use your how said an each she which do their time if will way about many then them write would like so these her long make thing see him two has look more day could go come did number sound no most people my over know water than call first who may down side been now find any new work part take get place made live where after back little only round man year came show every good me give our under name very through just form sentence great think say help low line differ turn cause much mean before move right boy old too same tell does set three want air well also play small end put home read hand port large spell add even land here must big high such follow act why ask men change went light kind off need house picture try us again animal point mother world near build self earth father head stand own page should country found answer school grow study still learn plant cover food sun four between state keep eye never last let thought city tree cross farm hard start might story saw far sea draw left late run while press close night real life few north", w, " ")
  x = 20240601; size = 0; col = 0; line = ""; para = 0
  while (size < target) {
    x = (x * 48271) % 2147483647; len = 6 + x % 14
    for (i = 0; i < len; i++) {
      x = (x * 48271) % 2147483647; word = w[1 + x % n]
      if (i == 0) word = toupper(substr(word, 1, 1)) substr(word, 2)
      x = (x * 48271) % 2147483647
      if (x % 40 == 0) word = word " " (x % 1000)
      if (i == len - 1) { x = (x * 48271) % 2147483647; word = word ((x % 9 == 0) ? "?" : (x % 13 == 0) ? "!" : ".") }
      else if (x % 11 == 0) word = word ","
      if (col + 1 + length(word) > 72) { print line; size += col + 1; line = word; col = length(word) }
      else if (col == 0) { line = word; col = length(word) }
      else { line = line " " word; col += 1 + length(word) }
    }
    x = (x * 48271) % 2147483647
    if (x % 6 == 0) { print line; print ""; size += col + 2; line = ""; col = 0 }
  }
  if (col > 0) print line
}' > "$work/chunk.txt"

for _ in $(seq 25); do cat "$work/chunk.txt"; done > "$work/prose.txt"
base64 -w0 "$work/prose.txt" > "$work/prose.b64"
"$pomfi" "$work/prose.txt" > "$work/prose.pomfi"
"$pomfi" -d "$work/prose.pomfi" | cmp -s - "$work/prose.txt" || { echo "pomfi -d does not give the prose back" >&2; exit 1; }
echo "input: $(stat -c %s "$work/prose.txt") bytes of prose, $(stat -c %s "$work/prose.pomfi") bytes of Pomfi text, $(stat -c %s "$work/prose.b64") of base64"

# Seconds taken by one run of the command, to the millisecond.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000000 ))" | awk '{ printf "%.3f\n", $1 / 1000 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times
for ((r = 1; r <= runs; r++)); do
  times[enc_pomfi]+="$(seconds "$pomfi" "$work/prose.txt") "
  times[enc_base64]+="$(seconds base64 -w0 "$work/prose.txt") "
  times[dec_pomfi]+="$(seconds "$pomfi" -d "$work/prose.pomfi") "
  times[dec_base64]+="$(seconds base64 -d "$work/prose.b64") "
done
declare -A m
for k in enc_pomfi enc_base64 dec_pomfi dec_base64; do
  m[$k]=$(tr ' ' '\n' <<<"${times[$k]}" | grep . | median)
  printf '%-11s median %6.3f s   (runs: %s)\n' "$k" "${m[$k]}" "${times[$k]% }"
done
awk -v a="${m[enc_pomfi]}" -v b="${m[enc_base64]}" 'BEGIN { printf "encode ratio pomfi / base64 -w0: %.3f\n", a / b }'
awk -v a="${m[dec_pomfi]}" -v b="${m[dec_base64]}" 'BEGIN { printf "decode ratio pomfi -d / base64 -d: %.3f\n", a / b }'

# Peak memory on 1 GiB of prose streamed through a pipe.
rss() {
  local label=$1; shift
  local kb
  kb=$( { for _ in $(seq 256); do cat "$work/chunk.txt"; done | /usr/bin/time -f '%M' "$@" > /dev/null; } 2>&1 | tail -1)
  echo "peak RSS of $label on 1 GiB: $((kb / 1024)) MiB ($kb KiB)"
}
rss "pomfi" "$pomfi"
rss "pomfi -d" "$pomfi" -d
