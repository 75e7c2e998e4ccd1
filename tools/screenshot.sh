#!/usr/bin/env bash
# Starts the real program on a virtual screen and saves a picture of its
# window (the window's client area at its designed place, 787,214).
#   bash tools/screenshot.sh [OUTPUT.png] [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:-build/tamberlo-window.png}
program=${2:-build/default/app/tamberlo}
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb, imagemagick)" >&2; exit 1; }
done
[[ -x $program ]] || { echo "build the program first: bash tools/dev.sh run" >&2; exit 1; }

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  sleep 3
  import -window root -crop 383x512+787+214 +repage "$2"
  kill "$pid"
' _ "$program" "$output"
echo "$output"
