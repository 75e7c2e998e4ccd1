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

# Preparation: 256 recordings of 2 s, 44.1 kHz 16-bit stereo, converted to
# 8-bit mono at 8000 Hz by tamberlo-cli prepare and by the sox program run
# once per file, as a script without this tool would do it.
command -v sox >/dev/null || bash tools/dev.sh deps sox
if [[ -x build/release/cli/tamberlo-cli ]] && build/release/cli/tamberlo-cli prepare --help >/dev/null 2>&1; then
  mkdir -p "$work/sources"
  sox -n -r 44100 -c 2 -b 16 "$work/sources/0.wav" synth 2 sine 300-3000 vol 0.5
  for i in $(seq 1 255); do cp "$work/sources/0.wav" "$work/sources/$i.wav"; done

  median_seconds() {  # runs "$@" five times, prints the median wall time
    local times=()
    for _ in 1 2 3 4 5; do
      local start end
      start=$(date +%s.%N)
      "$@" >/dev/null 2>&1
      end=$(date +%s.%N)
      times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
    done
    printf '%s\n' "${times[@]}" | sort -g | sed -n 3p
  }
  prepare_with_tamberlo() {
    rm -rf "$work/prepared" && build/release/cli/tamberlo-cli prepare "$work/sources" -o "$work/prepared"
  }
  prepare_with_sox() {
    rm -rf "$work/sox" && mkdir "$work/sox"
    for f in "$work"/sources/*.wav; do
      sox "$f" -r 8000 -c 1 -b 8 -e unsigned-integer "$work/sox/$(basename "$f")" rate -h || return 1
    done
  }
  cat "$work"/sources/*.wav > /dev/null
  ours=$(median_seconds prepare_with_tamberlo)
  theirs=$(median_seconds prepare_with_sox)
  echo "prepare, 256 recordings of 2 s: tamberlo-cli ${ours} s, sox per file ${theirs} s (medians of 5)"
  echo "ratio sox / tamberlo-cli prepare: $(awk -v a="$theirs" -v b="$ours" 'BEGIN {printf "%.1f", a / b}')"

  # 30 minutes in one file: the conversion stops once the output passes one
  # recording's limit, and memory stays bounded on the way.
  sox -n -r 44100 -c 2 -b 16 "$work/long.flac" synth 1800 sine 440 vol 0.3
  /usr/bin/time -v build/release/cli/tamberlo-cli prepare "$work/long.flac" -o "$work/long-out" \
    > /dev/null 2> "$work/long-time.txt" || true
  long_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/long-time.txt")
  echo "tamberlo-cli prepare, one 30-minute recording: peak memory $((long_kib / 1024)) MiB ($(grep -o 'too long[^.]*' "$work/long-time.txt" | head -1))"
fi

# Placeholders: builds against the pipeline a script would be, a rebuild
# against the first build, and a placeholder's cost in a process.
command -v espeak-ng >/dev/null && command -v flite >/dev/null || bash tools/dev.sh deps espeak-ng flite
bash tools/bench-placeholders.sh build/release/cli/tamberlo-cli build/release/bench/tamberlo_speech_bench
