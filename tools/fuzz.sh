#!/usr/bin/env bash
# Builds the libFuzzer targets (in the sanitizer tree, which holds them)
# and runs each for a bounded time, starting from the seeds in
# fuzz/corpus. Fails on any crash or sanitizer report.
#   bash tools/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
targets=(recording gain_text recording_number order inspect prepare)
cmake --preset asan >/dev/null
cmake --build --preset asan --target "${targets[@]/%/_fuzz}"

work=build/asan/fuzz-run
mkdir -p "$work/artifacts"

fuzz_one() {
  local target=$1
  mkdir -p "$work/corpus/$target"
  # New inputs go to the first folder, so the seeds in the repository stay as they are.
  if ! "build/asan/fuzz/${target}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/${target}-" "$work/corpus/$target" "fuzz/corpus/$target" \
      > "$work/$target.log" 2>&1; then
    tail -50 "$work/$target.log"
    echo "fuzzer $target failed; the input is in $work/artifacts" >&2
    return 1
  fi
  echo "$target: $(grep -E "stat::number_of_executed_units" "$work/$target.log" | tail -1)"
}

# One target per core at a time: each still has its whole time on a core of its own.
jobs=$(nproc)
echo "== fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
pids=()
failed=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  pids+=($!)
  if ((${#pids[@]} >= jobs)); then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
((failed == 0)) || exit 1
echo "fuzzing: ${#targets[@]} targets, no crash"
