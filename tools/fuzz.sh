#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time, starting
# from the seeds in fuzz/corpus. Fails on any crash or sanitizer report.
#   bash tools/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=build/fuzz/run
mkdir -p "$work/artifacts"
for target in recording gain_text recording_number order inspect prepare; do
  mkdir -p "$work/corpus/$target"
  echo "== fuzzing $target for ${seconds}s"
  # New inputs go to the first folder, so the seeds in the repository stay as they are.
  if ! build/fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/${target}-" "$work/corpus/$target" "fuzz/corpus/$target" \
      > "$work/$target.log" 2>&1; then
    tail -50 "$work/$target.log"
    echo "fuzzer $target failed; the input is in $work/artifacts" >&2
    exit 1
  fi
  grep -E "stat::number_of_executed_units|Done" "$work/$target.log" | tail -2
done
echo "fuzzing: 6 targets, no crash"
