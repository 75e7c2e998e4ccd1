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

# Warm the cache, then measure.
cat "$work"/recordings/*.wav > /dev/null
TAMBERLO_BENCH_FOLDER="$work/recordings" build/release/bench/tamberlo_bench \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
