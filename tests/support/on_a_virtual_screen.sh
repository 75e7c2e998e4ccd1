#!/bin/sh
# Runs a Wine program on a virtual X server of its own, with a screen of the
# size given. The Wine server of the program before stays up a few seconds
# after it, and a program started meanwhile joins it and its desktop, which
# has no screen: its windows never show, and the tests that look at them
# fail. So that server is waited for first.
#   on_a_virtual_screen.sh XVFB_RUN WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
xvfb_run=$1
screen=$2
shift 2
wineserver -w
exec "$xvfb_run" -a -s "-screen 0 $screen" "$@"
