#!/bin/sh
# Runs the command up to three times, until it passes. For tests that play
# under Wine: its sound driver, started late on a loaded machine, can drop a
# few samples now and then, while a fault of the program loses them on
# every try.
#   up_to_three_tries.sh COMMAND [ARGUMENT...]
for try in 1 2 3; do
  "$@" && exit 0
  echo "(try $try of 3 failed)" >&2
done
exit 1
