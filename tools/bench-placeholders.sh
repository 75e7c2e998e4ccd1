#!/usr/bin/env bash
# bash tools/bench-placeholders.sh TAMBERLO-CLI [SPEECH-BENCH]
#
# Builds of 200 placeholders against the shell pipeline a user would
# script without this tool (Debian's espeak-ng, or flite, for each prompt,
# sox to 8-bit 8000 Hz, tamberlo-cli pack) run under xargs -P with as many
# processes as there are processors, in English, Mandarin and Flite; and a
# rebuild after one prompt's text changed against the first build. Each
# pair runs in turn, five times, on the same machine in one run: the ratio
# is the median of the five pairs' ratios. Then what one placeholder costs
# to speak in a child of an engine readied once against a child readying
# its own (SPEECH-BENCH, Google Benchmark).
set -euo pipefail
cli=$(realpath "$1")
speech_bench=${2:-}
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 200 prompts of 3 to 7 words, the same every run.
words=(battery low please charge the device now press button to start recording stop play next previous volume up
       down menu settings language welcome goodbye error try again later connected disconnected power off on)
zh=(电 量 低 请 充 电 按 下 按 钮 开 始 录 音 停 止 播 放 下 一 个 上 音 量 菜 单 设 置 语 言 欢 迎 再 见 错 误)
RANDOM=7
{
  echo "number,name,english_text,chinese_text"
  for n in $(seq 0 199); do
    english=() chinese=""
    for _ in $(seq $((3 + RANDOM % 5))); do english+=("${words[RANDOM % ${#words[@]}]}"); done
    for _ in $(seq $((3 + RANDOM % 6))); do chinese+="${zh[RANDOM % ${#zh[@]}]}"; done
    echo "$n,P$n,\"${english[*]^}\",$chinese"
  done
} > "$work/list.csv"
awk -F, 'NR > 1 {gsub(/"/, "", $3); print $1 "\t" $3}' "$work/list.csv" > "$work/english.txt"
awk -F, 'NR > 1 {print $1 "\t" $4}' "$work/list.csv" > "$work/chinese.txt"

cat > "$work/pipeline.sh" <<'PIPELINE'
#!/usr/bin/env bash
# pipeline.sh TEXTS VOICE OUT CLI CORES: speech per prompt, sox, pack.
set -euo pipefail
texts=$1 voice=$2 out=$3 cli=$4 cores=$5
rm -rf "$out" && mkdir -p "$out/spoken" "$out/ready"
export voice out
one() {
  local n=${1%%$'\t'*} text=${1#*$'\t'}
  if [[ $voice == flite/* ]]; then
    flite -voice "${voice#flite/}" -t "$text" -o "$out/spoken/$n.wav"
  else
    espeak-ng -v "$voice" -w "$out/spoken/$n.wav" "$text"
  fi
  sox "$out/spoken/$n.wav" -r 8000 -c 1 -b 8 -e unsigned-integer "$out/ready/$n.wav"
}
export -f one
tr '\n' '\0' < "$texts" | xargs -0 -P "$cores" -I{} bash -c 'one "$1"' _ {}
"$cli" pack "$out/ready" -o "$out/bank.tb" --quiet 2> /dev/null
PIPELINE

seconds() {  # runs "$@", prints its wall time
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.4f\n", b - a}'
}
# compare NAME PREPARE-A A PREPARE-B B: medians of five pairs and of their ratios A / B.
compare() {
  local name=$1 prepare_a=$2 a=$3 prepare_b=$4 b=$5 as=() bs=() ratios=()
  for _ in 1 2 3 4 5; do
    $prepare_a
    local ta; ta=$(seconds $a)
    $prepare_b
    local tb; tb=$(seconds $b)
    as+=("$ta") bs+=("$tb") ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN {printf "%.3f", a / b}')")
  done
  median() { printf '%s\n' "$@" | sort -g | sed -n 3p; }
  echo "$name: $(median "${as[@]}") s against $(median "${bs[@]}") s, ratio $(median "${ratios[@]}") (of $(printf '%s\n' "${ratios[@]}" | sort -g | sed -n '1p;5p' | paste -sd- -))"
}
none() { :; }

build() {  # build LANGUAGE VOICE CACHE
  XDG_CACHE_HOME=$3 "$cli" build "$work/list.csv" -o "$work/built.tb" --language "$1" --voice "$1=$2" -q
}
cold_cache() { rm -rf "$work/cache"; }
changed=0
one_prompt_changed() {  # the first build's cache, one text changed
  changed=$((changed + 1))
  sed -i "2s/^0,P0,\"[^\"]*\"/0,P0,\"Changed text number $changed\"/" "$work/list.csv"
}

echo "Placeholders, 200 prompts, $cores processors: tamberlo-cli build against the pipeline under xargs -P $cores"
for row in "english en english.txt" "chinese cmn chinese.txt" "english flite/slt english.txt"; do
  read -r language voice texts <<< "$row"
  compare "build, $voice" cold_cache "build $language $voice $work/cache" \
    none "bash $work/pipeline.sh $work/$texts $voice $work/pipeline $cli $cores"
done
build english en "$work/cache" 2> /dev/null
compare "rebuild after one prompt changed, against the first build" one_prompt_changed \
  "build english en $work/cache" cold_cache "build english en $work/cache"

if [[ -n $speech_bench ]]; then
  echo "One placeholder in a process of its own, one at a time:"
  "$speech_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>&1 | grep -E "_median"
fi
