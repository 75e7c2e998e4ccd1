#!/bin/sh
# A private PulseAudio server for a test, all of it inside the test's own
# folder: a null sink that plays 8-bit mono at 8000 Hz, with parec
# recording its monitor in the same format.
#
#   sound_server.sh start FOLDER   starts both; FOLDER/ready once they run
#   sound_server.sh stop FOLDER    stops both by their process ids
#
# Programs find the server at unix:FOLDER/pulse.sock (PULSE_SERVER); what
# the sink played is in FOLDER/recording.u8, appended as it plays.
set -eu

action=$1
folder=$(cd "$2" && pwd)

# Asked to end, then ended: both take seconds to end on their own (the
# recording is read before), and each test starts and stops its server.
stop_pid() {
  if [ -f "$1" ]; then
    pid=$(cat "$1")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 6); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$pid" 2>/dev/null || true
    # Gone before the folder is taken away.
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    rm -f "$1"
  fi
}

case $action in
  start)
    mkdir -p "$folder/home" "$folder/runtime" "$folder/config" "$folder/state"
    chmod 700 "$folder/runtime"
    export HOME="$folder/home" XDG_RUNTIME_DIR="$folder/runtime" XDG_CONFIG_HOME="$folder/config" \
      XDG_STATE_HOME="$folder/state" PULSE_RUNTIME_PATH="$folder/runtime" PULSE_STATE_PATH="$folder/state"
    unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS DISPLAY
    # -n: no system configuration; the sink never rewinds, so what its
    # monitor gives is exactly what was played; as root, PulseAudio runs in
    # user mode all the same when given no system mode.
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=false --disable-shm=true \
      --log-target=file:"$folder/server.log" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$folder/pulse.sock" \
      -L "module-null-sink sink_name=device format=u8 channels=1 rate=8000 norewinds=1" \
      </dev/null >/dev/null 2>&1 &
    echo $! >"$folder/server.pid"
    for _ in $(seq 200); do [ -S "$folder/pulse.sock" ] && break; sleep 0.05; done
    [ -S "$folder/pulse.sock" ] || { echo "the sound server did not start" >&2; exit 1; }
    PULSE_SERVER="unix:$folder/pulse.sock" parec --device=device.monitor --format=u8 --channels=1 --rate=8000 \
      --raw --latency-msec=20 "$folder/recording.u8" </dev/null >/dev/null 2>"$folder/recorder.log" &
    echo $! >"$folder/recorder.pid"
    # Recording once the first silence arrives.
    for _ in $(seq 200); do [ -s "$folder/recording.u8" ] && break; sleep 0.05; done
    [ -s "$folder/recording.u8" ] || { echo "the recorder did not start" >&2; exit 1; }
    touch "$folder/ready"
    ;;
  stop)
    stop_pid "$folder/recorder.pid"
    stop_pid "$folder/server.pid"
    rm -f "$folder/ready"
    ;;
  *)
    echo "usage: sound_server.sh start|stop FOLDER" >&2
    exit 2
    ;;
esac
