#!/usr/bin/env bash
# Starts the studio on a virtual screen, with a private sound server for
# its input and a small list whose first prompt has two takes, and saves a
# picture of its window.
#   bash tools/screenshot-studio.sh [OUTPUT.png] [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."

output=$(realpath -m "${1:-build/tamberlo-studio.png}")
program=$(realpath -m "${2:-build/default/studio/tamberlo-studio}")
for tool in xvfb-run import pulseaudio; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb, imagemagick, pulseaudio)" >&2; exit 1; }
done
[[ -x $program ]] || { echo "build the studio first: bash tools/dev.sh studio" >&2; exit 1; }

work=$(mktemp -d)
trap 'sh tests/support/sound_server.sh stop "$work/sound"; rm -rf "$work"' EXIT
mkdir -p "$work/sound" "$work/list/takes/english" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
cat > "$work/list/prompts.csv" <<'CSV'
number,name,english,english_text
1,GREETING,takes/english/GREETING-2.wav,Hello
2,GOODBYE,,Goodbye
3,LOW_BATTERY,,"Battery low, please charge"
CSV

# A take as the studio writes it: 16-bit mono PCM at 48000 Hz, half a
# second of room, then 0.6 s of a tone at HZ.
take() {
  LC_ALL=C awk -v hz="$2" 'function le(v, n) { for (i = 0; i < n; i++) { printf "%c", v % 256; v = int(v / 256) } }
    BEGIN {
      count = 24000 + 28800; printf "RIFF"; le(36 + 2 * count, 4); printf "WAVEfmt "; le(16, 4); le(1, 2); le(1, 2)
      le(48000, 4); le(96000, 4); le(2, 2); le(16, 2); printf "data"; le(2 * count, 4)
      for (s = 0; s < count; s++) {
        v = s < 24000 ? 0 : int(16000 * sin(2 * 3.14159265 * hz * (s - 24000) / 48000))
        le(v < 0 ? v + 65536 : v, 2)
      }
    }' > "$work/list/takes/english/$1"
}
take GREETING-1.wav 440
take GREETING-2.wav 523

sh tests/support/sound_server.sh start "$work/sound"
PULSE_SERVER=$(cat "$work/sound/address") XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime \
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" "$2" & pid=$!
  sleep 5
  import -window root -crop 1100x700+0+0 +repage "$3"
  kill "$pid"
' _ "$program" "$work/list/prompts.csv" "$output"
echo "$output"
