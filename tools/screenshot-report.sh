#!/usr/bin/env bash
# Makes a small prompt list with the program's own tools (spoken
# placeholders, unpacked into recordings, one of them too loud, one cut at
# its start), reports it as HTML and saves a picture of the page's top
# with Debian's Chromium (headless).
#   bash tools/screenshot-report.sh [OUTPUT.png] [TAMBERLO-CLI]
set -euo pipefail
cd "$(dirname "$0")/.."

output=$(realpath -m "${1:-dist/report-screenshot.png}")
cli=$(realpath -m "${2:-build/default/cli/tamberlo-cli}")
command -v chromium > /dev/null || { echo "needs chromium (Debian: chromium)" >&2; exit 1; }
[[ -x $cli ]] || { echo "build it first: cmake --build --preset default --target tamberlo-cli" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > texts.csv <<'LIST'
number,name,english_text
1,GREETING,Hello and welcome
2,GOODBYE,Goodbye
3,LOW_BATTERY,"Battery low, please charge"
4,CHARGING,Charging
LIST
# The spoken texts as 8-bit recordings: once at their level, once at a gain
# that clips, once trimmed hard so that the first syllable starts at once.
"$cli" build texts.csv -o plain.tb --language english -q 2> /dev/null
"$cli" build texts.csv -o loud.tb --language english --gain 6 -q 2> /dev/null
"$cli" build texts.csv -o cut.tb --language english --trim=-10 --fade 0 -q 2> /dev/null
"$cli" unpack plain.tb plain > /dev/null
"$cli" unpack loud.tb loud > /dev/null
"$cli" unpack cut.tb cut > /dev/null
cat > prompts.csv <<'LIST'
number,name,english,english_text,chinese,chinese_text
1,GREETING,plain/1.wav,Hello and welcome,,你好，欢迎
2,GOODBYE,loud/2.wav,Goodbye,,再见
3,LOW_BATTERY,cut/3.wav,"Battery low, please charge",,
4,CHARGING,plain/4.wav,Charging,,正在充电
LIST
"$cli" report prompts.csv -o report.html --fail-on none > /dev/null
root=()
((EUID != 0)) || root=(--no-sandbox)
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" "${root[@]}" --hide-scrollbars \
  --window-size=1000,1250 --screenshot="$output" "file://$work/report.html" > /dev/null 2>&1
echo "$output"
