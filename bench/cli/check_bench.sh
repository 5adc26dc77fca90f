#!/usr/bin/env bash
# What looking for untranslatable characters costs pomfi: on 50 MB of English
# prose, of prose with 15 % accented German and French words, and of text half
# made of CJK words, each command reads a file and writes to /dev/null:
#   pomfi (with the check, as users run it), pomfi with POMFI_NO_CHECK=1, and
#   base64 -w0; then the same three decoding each one's own output.
#
#   bench/cli/check_bench.sh BUILD_DIR [RUNS] [MEGABYTES]
#
# The commands alternate RUNS times (default 5); the script prints the median
# time of each and the ratios check / no check and check / base64.
set -euo pipefail

build=${1:?usage: check_bench.sh BUILD_DIR [RUNS] [MEGABYTES]}
runs=${2:-5}
megabytes=${3:-50}
pomfi=$(cd "$build" && pwd)/cli/pomfi
[ -x "$pomfi" ] || { echo "no pomfi in $build/cli" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pomfi-check-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 1 MiB of text from a fixed-seed generator: English words, and with
# probability share/100 a word from the second list; lines wrap at 72 bytes.
generate() {
  local share=$1 others=$2
  awk -v target=$((1024 * 1024)) -v share="$share" -v others="$others" 'BEGIN {
    n = split("the of and to a in is it you that he was for on are with as his they be at one have this from or had by hot word but what some we can out other were all there when up use your how said an each she which do their time if will way about many then them write would like so these her long make thing see him two has look more day could go come did number sound no most people my over know water than call first who may down side been now find any new work part take get place made live where after back little only round man year came show every good", w, " ")
    m = split(others, o, " ")
    x = 20261213; size = 0; col = 0; line = ""
    while (size < target) {
      x = (x * 48271) % 2147483647
      if (x % 100 < share) word = o[1 + int(x / 100) % m]; else word = w[1 + int(x / 100) % n]
      x = (x * 48271) % 2147483647
      if (x % 17 == 0) word = word "."; else if (x % 23 == 0) word = word ","
      if (col + 1 + length(word) > 72) { print line; size += col + 1; line = word; col = length(word) }
      else if (col == 0) { line = word; col = length(word) }
      else { line = line " " word; col += 1 + length(word) }
    }
    if (col > 0) print line
  }'
}

accented="für größe Straße über Ärger déjà été garçon naïve où français Hôtel crème Öffnung Mädchen"
cjk="中文 日本語 翻訳 文字 漢字 東京 北京 学校 先生 電話 한국어 사랑 세계 你好 世界 謝謝"
generate 0 "x" > "$work/prose.1"
generate 15 "$accented" > "$work/accented.1"
generate 50 "$cjk" > "$work/cjk.1"
corpora=(prose accented cjk)
for c in "${corpora[@]}"; do
  for _ in $(seq "$megabytes"); do cat "$work/$c.1"; done > "$work/$c.txt"
  rm "$work/$c.1"
  base64 -w0 "$work/$c.txt" > "$work/$c.b64"
  POMFI_NO_CHECK=1 "$pomfi" "$work/$c.txt" > "$work/$c.pomfi"
done

seconds() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A times
for ((r = 1; r <= runs; r++)); do
  for c in "${corpora[@]}"; do
    times[$c.enc.check]+="$(seconds "$pomfi" "$work/$c.txt") "
    times[$c.enc.none]+="$(seconds env POMFI_NO_CHECK=1 "$pomfi" "$work/$c.txt") "
    times[$c.enc.base64]+="$(seconds base64 -w0 "$work/$c.txt") "
    times[$c.dec.check]+="$(seconds "$pomfi" -d "$work/$c.pomfi") "
    times[$c.dec.none]+="$(seconds env POMFI_NO_CHECK=1 "$pomfi" -d "$work/$c.pomfi") "
    times[$c.dec.base64]+="$(seconds base64 -d "$work/$c.b64") "
  done
done

printf '%-9s %-6s %9s %9s %9s %12s %13s\n' corpus way check/s none/s base64/s check/none check/base64
for c in "${corpora[@]}"; do
  for way in enc dec; do
    declare -A m=()
    for k in check none base64; do m[$k]=$(tr ' ' '\n' <<<"${times[$c.$way.$k]}" | grep . | median); done
    awk -v c="$c" -v w="$way" -v a="${m[check]}" -v b="${m[none]}" -v d="${m[base64]}" \
      'BEGIN { printf "%-9s %-6s %9.3f %9.3f %9.3f %12.3f %13.3f\n", c, w, a, b, d, a / b, a / d }'
  done
done
echo "input: $megabytes MiB per corpus; medians of $runs alternating runs"
