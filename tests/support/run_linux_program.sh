#!/bin/sh
# Runs the Linux build's program named first with the rest of the
# arguments, or says plainly that it is not there.
#   run_linux_program.sh PROGRAM [ARGUMENT...]
program=$1
shift
if [ ! -x "$program" ]; then
  echo "The Linux build's \"$program\" is not there: build the ci preset first" \
    "(cmake --preset ci && cmake --build --preset ci), or name the program with -DTAMBERLO_LINUX_CLI_TESTS=PATH" >&2
  exit 1
fi
exec "$program" "$@"
