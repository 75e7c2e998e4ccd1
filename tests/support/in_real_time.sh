#!/bin/sh
# Runs a Wine program that plays sound, and all it starts (its Wine server,
# the test sound server, the virtual screen), at the lowest real-time
# priority, as Windows runs the threads that feed its sound output. Wine's
# sound driver keeps only 25 ms ahead of the sound server, topped up every
# 10 ms by threads at normal priority: on a loaded machine that keeps them
# off a processor for longer, the server plays a gap of silence, and the
# driver then writes zero bytes, which 8-bit sound hears as full scale.
# Where the system gives no real-time priority (not root, no RLIMIT_RTPRIO),
# the command runs as it is.
#   in_real_time.sh COMMAND [ARGUMENT...]
# The Wine server of the program before may still be up, at the priority it
# started with, and this program would join it: it is waited for.
wineserver -w
if chrt --rr 1 true 2>/dev/null; then
  exec chrt --rr 1 "$@"
fi
echo "in_real_time.sh: no real-time priority here; on a loaded machine Wine's sound driver may leave gaps" >&2
exec "$@"
