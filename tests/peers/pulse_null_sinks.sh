#!/bin/bash
# A private sound server for the tests: two null sinks (stereo and six channels, 32-bit float),
# whose monitors are inputs, reached only through a socket in <dir>. Its threads run real-time
# where the system allows it, so a busy machine does not put holes into what the tests hear.
#   pulse_null_sinks.sh start <dir> [--watch]
#                                     starts it, waits until it answers, prints its PID; with
#                                     --watch the server ends and <dir> goes as soon as our
#                                     standard input (a pipe its starter holds) closes, so a
#                                     test process that dies takes its server with it
#   pulse_null_sinks.sh stop <dir>    ends it by that PID
# Clients reach it with PULSE_SERVER=unix:<dir>/native.
set -u
. "$(dirname "$0")/daemon_lifetime.sh"
command=${1:?start or stop}
dir=${2:?folder}

case "$command" in
start)
    command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed" >&2; exit 2; }
    mkdir -p "$dir"
    cat > "$dir/pa.pa" <<PA
load-module module-null-sink sink_name=kestrova_stereo sink_properties=device.description=KestrovaStereo rate=44100 channels=2 format=float32le norewinds=1
load-module module-null-sink sink_name=kestrova_six sink_properties=device.description=KestrovaSix rate=44100 channels=6 format=float32le channel_map=front-left,front-right,rear-left,rear-right,front-center,lfe norewinds=1
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
PA
    HOME="$dir" XDG_RUNTIME_DIR="$dir" pulseaudio --system=false -n -F "$dir/pa.pa" --daemonize=no \
        --exit-idle-time=-1 --use-pid-file=no --high-priority=yes --realtime=yes >"$dir/pulseaudio.log" 2>&1 &
    pid=$!
    echo "$pid" > "$dir/pulseaudio.pid"
    for _ in $(seq 100); do
        if PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1; then
            # --realtime makes only the sinks' threads real-time; the main thread passes every
            # request for data to the clients and every block they write on to the sinks, so it
            # runs at the sinks' priority too where the system allows (the server has given up
            # the right to raise itself by now).
            chrt -f -p 5 "$pid" >/dev/null 2>&1
            if [ "${3:-}" = "--watch" ]; then
                end_daemon_with_starter "$pid" 1 rm -rf "$dir"
            fi
            echo "$pid"
            exit 0
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null
    cat "$dir/pulseaudio.log" >&2
    exit 1
    ;;
stop)
    [ -f "$dir/pulseaudio.pid" ] || exit 0
    end_daemon "$(cat "$dir/pulseaudio.pid")" 5
    rm -f "$dir/pulseaudio.pid"
    ;;
*)
    echo "usage: $0 start|stop <dir>" >&2
    exit 2
    ;;
esac
