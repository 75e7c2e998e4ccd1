#!/usr/bin/env bash
# Starts the Windows window (tamberlo.exe) under Wine on a virtual screen
# and saves a picture of its client area at its designed place.
#   bash tools/screenshot-windows.sh [OUTPUT.png] [PROGRAM.exe]
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:-build/tamberlo-windows.png}
program=${2:-build/windows/app/win32/tamberlo.exe}
for tool in xvfb-run xdotool import wine; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: xvfb, xdotool, imagemagick, wine)" >&2; exit 1; }
done
[[ -f $program ]] || { echo "build it first: cmake --preset windows && cmake --build --preset windows" >&2; exit 1; }
export WINEPREFIX=${WINEPREFIX:-$PWD/build/windows/wineprefix} WINEDEBUG=-all LC_ALL=C.UTF-8

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  wine "$1" & pid=$!
  for _ in $(seq 1 120); do
    xdotool search --name "^TamberloTool V" >/dev/null 2>&1 && break
    sleep 0.25
  done
  sleep 0.5  # the first paint after the window appears
  import -window root -crop 383x512+787+214 +repage "$2"
  kill "$pid"; wineserver -k || true
' _ "$program" "$output"
echo "$output"
