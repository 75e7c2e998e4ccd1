#!/usr/bin/env bash
# The preparation's figures, each a ratio against its anchor measured in
# the same run:
#   - speed: 256 recordings of 2 s (44.1 kHz 16-bit stereo) to 8-bit mono
#     at 8000 Hz by tamberlo-cli prepare, on 1, 2, 4 and 8 processors
#     (taskset), against the sox program run once per file under
#     xargs -P of the same width on the same processors, as a script
#     without this tool would do it; and prepare on 8 processors against
#     prepare on 1. Rounds take every command in turn, so that a machine
#     that slows down slows all; the medians of the rounds' ratios.
#   - memory: the peak of tamberlo-cli prepare against sox's on the same
#     input: a 10-minute 192 kHz 6-channel recording prepared at 3000 Hz
#     (plain, and trimmed to a loudness), and prompts of 2 and 15 s.
#
#   bash tools/bench-prepare.sh TAMBERLO_CLI [ROUNDS]
set -euo pipefail

cli=$(realpath "$1")
rounds=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }
seconds() {  # the wall time of "$@", output thrown away
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f", (b - a) / 1e9}'
}
peak_kib() {  # the peak resident memory of "$@", in KiB
  /usr/bin/time -f '%M' -o "$work/peak" "$@" > /dev/null 2>&1 || true
  tail -1 "$work/peak"
}

# The first processors this shell may use, as many as asked for.
mapfile -t usable < <(taskset -c -p $$ | sed 's/.*: //' | tr ',' '\n' |
  awk -F- '{for (i = $1; i <= ($2 == "" ? $1 : $2); ++i) print i}')
first() { local n=$1; local IFS=,; echo "${usable[*]:0:n}"; }

mkdir -p "$work/sources"
sox -n -r 44100 -c 2 -b 16 "$work/sources/0.wav" synth 2 sine 300-3000 vol 0.5
for i in $(seq 1 255); do cp "$work/sources/0.wav" "$work/sources/$i.wav"; done
cat "$work"/sources/*.wav > /dev/null

ours() {  # ours WIDTH
  taskset -c "$(first "$1")" "$cli" prepare "$work/sources" -o "$work/ours" -q
}
theirs() {  # theirs WIDTH
  printf '%s\n' "$work"/sources/*.wav | taskset -c "$(first "$1")" xargs -P "$1" -I{} \
    sh -c 'exec sox "$1" -r 8000 -c 1 -b 8 -e unsigned-integer "$2/${1##*/}" rate -h' sh {} "$work/sox"
}
# Before each run, untimed: the last run's files taken away, and what the
# disk still had to write written (prepare flushes its own files, sox
# none, and a flush takes what others left too).
afresh() { rm -rf "$work/ours" "$work/sox" && mkdir "$work/sox" && sync; }

widths=()
for width in 1 2 4 8; do ((width <= ${#usable[@]})) && widths+=("$width"); done
declare -A against one
for _ in $(seq "$rounds"); do
  declare -A took=()
  for width in "${widths[@]}"; do
    afresh
    took[ours$width]=$(seconds ours "$width")
    afresh
    took[sox$width]=$(seconds theirs "$width")
    against[$width]+="$(ratio "${took[ours$width]}" "${took[sox$width]}") "
  done
  for width in "${widths[@]}"; do one[$width]+="$(ratio "${took[ours1]}" "${took[ours$width]}") "; done
done
for width in "${widths[@]}"; do
  echo "prepare of 256 recordings on $width processors / sox per file under xargs -P $width:" \
    "$(tr ' ' '\n' <<< "${against[$width]}" | grep . | median) (median of $rounds rounds)"
done
for width in "${widths[@]:1}"; do
  echo "speed-up of prepare from 1 to $width processors:" \
    "$(tr ' ' '\n' <<< "${one[$width]}" | grep . | median) (median of $rounds rounds)"
done

# Memory: each input prepared by both, three times; the medians of the peaks.
sox -n -r 192000 -c 6 -b 16 "$work/long.wav" synth 600 sine 300-3000 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$work/15s.wav" synth 15 sine 300-3000 vol 0.5
memory() {  # memory LABEL INPUT RATE [PREPARE OPTION...]
  local label=$1 input=$2 rate=$3
  shift 3
  local a=() b=()
  for _ in 1 2 3; do
    rm -rf "$work/out"
    a+=("$(peak_kib "$cli" prepare "$input" -o "$work/out" --rate "$rate" -q "$@")")
    b+=("$(peak_kib sox "$input" -r "$rate" -c 1 -b 8 -e unsigned-integer "$work/sox.wav" rate -h)")
  done
  local mine sox
  mine=$(printf '%s\n' "${a[@]}" | median)
  sox=$(printf '%s\n' "${b[@]}" | median)
  echo "peak memory of prepare / sox, $label: $(ratio "$mine" "$sox") ($((mine / 1024)) MiB, sox $((sox / 1024)) MiB)"
}
memory "10 minutes at 192 kHz, 6 channels, to 3000 Hz" "$work/long.wav" 3000
memory "the same trimmed and at -16 LUFS" "$work/long.wav" 3000 --trim --loudness -16
memory "15 s at 44.1 kHz stereo to 8000 Hz" "$work/15s.wav" 8000
memory "2 s at 44.1 kHz stereo to 8000 Hz" "$work/sources/0.wav" 8000
