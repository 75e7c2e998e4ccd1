#!/bin/sh
# A private PulseAudio server for a test, all of it inside the test's own
# folder: a null sink that plays 8-bit mono at 8000 Hz, with parec
# recording its monitor in the same format, and as the default source a
# microphone that records what is written into the pipe FOLDER/microphone
# (16-bit little-endian mono at 48000 Hz; it hands on what is written as it
# is written, and nothing while nothing is).
#
#   sound_server.sh start FOLDER   starts both; FOLDER/ready once they run
#   sound_server.sh stop FOLDER    stops both by their process ids
#   sound_server.sh hang FOLDER    stops the server without ending it (a
#                                  server that hangs); wake FOLDER goes on
#   sound_server.sh around CMD...  runs CMD with a server of its own in a
#                                  new temporary folder, named to it by
#                                  PULSE_SERVER and TAMBERLO_SOUND_SERVER_FOLDER
#                                  (for Windows programs under Wine, which
#                                  take PULSE_SERVER from the environment
#                                  Wine started in, not from their parent)
#
# Programs find the server at the address in FOLDER/address (for
# PULSE_SERVER); what the sink played is in FOLDER/recording.u8, appended
# as it plays.
set -eu

action=$1
if [ "$action" = around ]; then
  shift
  around=$(mktemp -d)
  sh "$0" start "$around" || { cat "$around/server.log" >&2; sh "$0" stop "$around"; rm -rf "$around"; exit 1; }
  status=0
  PULSE_SERVER=$(cat "$around/address") TAMBERLO_SOUND_SERVER_FOLDER=$(cd "$around" && pwd -P) "$@" || status=$?
  sh "$0" stop "$around"
  rm -rf "$around"
  exit $status
fi
# Links resolved: a socket's path may hold 107 bytes at most, and Wine's
# view of its drive C: is a long way round.
folder=$(cd "$2" && pwd -P)
socket=$folder/pulse.sock

# Asked to end, then ended: both take seconds to end on their own (the
# recording is read before), and each test starts and stops its server.
# Why it did not start, for the test to show; FOLDER/failed says so.
fail() {
  echo "$1" >>"$folder/server.log"
  touch "$folder/failed"
  exit 1
}

# Ended: gone, or a zombie that holds nothing open any more, which some
# machines' first process takes seconds to reap.
ended() {
  state=$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -z "$state" ] || [ "$state" = Z ]
}

# Waits until process PID has ended, for at most POLLS times 0.05 s.
wait_until_ended() {
  for _ in $(seq "$2"); do ended "$1" && return; sleep 0.05; done
}

stop_pid() {
  if [ -f "$1" ]; then
    pid=$(cat "$1")
    kill "$pid" 2>>"$folder/stop.log" || true
    wait_until_ended "$pid" 6
    kill -KILL "$pid" 2>>"$folder/stop.log" || true
    # Ended before the folder is taken away.
    wait_until_ended "$pid" 100
    rm -f "$1"
  fi
}

case $action in
  start)
    [ ${#socket} -le 107 ] || fail "the socket's path is too long for a socket: $socket"
    mkdir -p "$folder/home" "$folder/runtime" "$folder/config" "$folder/state"
    chmod 700 "$folder/runtime"
    : >"$folder/no-input"  # what the server and the recorder read on standard input
    export HOME="$folder/home" XDG_RUNTIME_DIR="$folder/runtime" XDG_CONFIG_HOME="$folder/config" \
      XDG_STATE_HOME="$folder/state" PULSE_RUNTIME_PATH="$folder/runtime" PULSE_STATE_PATH="$folder/state"
    unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS DISPLAY
    # -n: no system configuration; the sink never rewinds, so what its
    # monitor gives is exactly what was played; as root, PulseAudio runs in
    # user mode all the same when given no system mode.
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=false --disable-shm=true \
      --log-target=file:"$folder/server.log" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
      -L "module-null-sink sink_name=device format=u8 channels=1 rate=8000 norewinds=1" \
      -L "module-pipe-source source_name=microphone file=$folder/microphone format=s16le rate=48000 channels=1" \
      <"$folder/no-input" >"$folder/server.out" 2>&1 &
    echo $! >"$folder/server.pid"
    for _ in $(seq 200); do [ -S "$socket" ] && break; sleep 0.05; done
    [ -S "$socket" ] || fail "the sound server did not start"
    PULSE_SERVER="unix:$socket" pactl set-default-source microphone >>"$folder/server.log" 2>&1 ||
      fail "the microphone is not the default source"
    PULSE_SERVER="unix:$socket" parec --device=device.monitor --format=u8 --channels=1 --rate=8000 \
      --raw --latency-msec=20 "$folder/recording.u8" <"$folder/no-input" >"$folder/recorder.out" 2>"$folder/recorder.log" &
    echo $! >"$folder/recorder.pid"
    # Recording once the first silence arrives.
    for _ in $(seq 200); do [ -s "$folder/recording.u8" ] && break; sleep 0.05; done
    [ -s "$folder/recording.u8" ] || fail "the recorder did not start: $(cat "$folder/recorder.log")"
    echo "unix:$socket" >"$folder/address"
    touch "$folder/ready"
    ;;
  stop)
    stop_pid "$folder/recorder.pid"
    stop_pid "$folder/server.pid"
    rm -f "$folder/ready" "$folder/address" "$folder/failed"
    ;;
  hang) kill -STOP "$(cat "$folder/server.pid")" ;;
  wake) kill -CONT "$(cat "$folder/server.pid")" ;;
  *)
    echo "usage: sound_server.sh start|stop|hang|wake FOLDER" >&2
    exit 2
    ;;
esac
