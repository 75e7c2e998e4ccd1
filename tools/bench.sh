#!/usr/bin/env bash
# Builds Release, makes a folder of 256 recordings (0.wav ... 255.wav, 16,375
# sample bytes each: just under the 4 MiB image), measures the peak memory
# of tamberlo-cli pack on it and runs the benchmarks. The last lines are
# the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/dev.sh deps
install_time=()
command -v /usr/bin/time >/dev/null || install_time=(time)
if ((${#install_time[@]})); then
  bash tools/dev.sh deps "${install_time[@]}"
fi

cmake --preset release >/dev/null
cmake --build --preset release

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/bench/tamberlo_bench --make-fixture "$work/recordings"

(cd "$work" && /usr/bin/time -v "$OLDPWD/build/release/cli/tamberlo-cli" pack recordings -o bank.tb --quiet) \
  2> "$work/time.txt"
peak_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
echo "tamberlo-cli pack, 256 recordings: peak memory $((peak_kib / 1024)) MiB (${peak_kib} KiB); fixed buffers 8 MiB"

# The whole pack process against cat of the same files into one file, in
# turn, 21 times each, in a folder in memory where one exists: there a
# flush costs nothing, so both are their own work (on a disk the pack also
# waits for its flush, which cat does not do). The median of the ratios.
memory=$work
[[ -d /dev/shm && -w /dev/shm ]] && memory=$(mktemp -d /dev/shm/tamberlo-bench.XXXXXX)
[[ $memory == "$work" ]] || trap 'rm -rf "$work" "$memory"' EXIT
cp -r "$work/recordings" "$memory/whole"
rm -f "$memory/whole/Record-wav.txt"
cli=$PWD/build/release/cli/tamberlo-cli
nanoseconds() {
  local start end
  start=$(date +%s%N)
  "$@"
  end=$(date +%s%N)
  echo $((end - start))
}
cat_into() {
  local out=$1
  shift
  cat "$@" > "$out"
}
ratios=()
for _ in $(seq 21); do
  # Its warnings (the gain clips these recordings) into a file, as cat's nothing.
  ours=$(cd "$memory" && nanoseconds "$cli" pack whole -o whole.tb --quiet 2> pack.err)
  theirs=$(cd "$memory" && nanoseconds cat_into cat.out whole/*.wav)
  ratios+=("$(awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%.3f", a / b}')")
done
echo "ratio tamberlo-cli pack / cat of the same files, whole processes ($([[ $memory == "$work" ]] && echo "on disk" || echo "in memory")): $(printf '%s\n' "${ratios[@]}" | sort -g | sed -n 11p) (median of 21)"

# Warm the cache, then measure.
cat "$work"/recordings/*.wav > /dev/null
TAMBERLO_BENCH_FOLDER="$work/recordings" build/release/bench/tamberlo_bench \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"

# Preparation: speed against sox run once per file under xargs -P on as
# many processors, and on 8 processors against 1; peak memory against sox's.
command -v sox >/dev/null && command -v taskset >/dev/null || bash tools/dev.sh deps sox
bash tools/bench-prepare.sh build/release/cli/tamberlo-cli

# Placeholders: builds against the pipeline a script would be, a rebuild
# against the first build, and a placeholder's cost in a process.
command -v espeak-ng >/dev/null && command -v flite >/dev/null || bash tools/dev.sh deps espeak-ng flite
bash tools/bench-placeholders.sh build/release/cli/tamberlo-cli build/release/bench/tamberlo_speech_bench
