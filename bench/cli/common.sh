# What the pomfi benchmark scripts share, sourced by them: their arguments
# (BUILD_DIR [RUNS] [CORPUS...]), the programs, a scratch folder that goes
# when the script ends, and the timing helpers.

build=${1:?usage: $(basename "$0") BUILD_DIR [RUNS] [CORPUS...]}
runs=${2:-5}
shift $(( $# >= 2 ? 2 : 1 ))
corpora=("$@")
[ ${#corpora[@]} -gt 0 ] || corpora=(prose nocode accented cjk source)
pomfi=$(cd "$build" && pwd)/cli/pomfi
make_corpus=$(cd "$build" && pwd)/bench/make_corpus
[ -x "$pomfi" ] || { echo "no pomfi in $build/cli" >&2; exit 1; }
[ -x "$make_corpus" ] || { echo "no make_corpus in $build/bench" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/pomfi-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Seconds taken by one run of the command, to the millisecond; its output
# (and pomfi's line about untranslatable characters) goes nowhere.
seconds() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
