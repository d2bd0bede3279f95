#!/bin/bash
# A private JACK server for the tests on the dummy driver (no sound card; it keeps real time):
# 8 playback and 8 capture ports, 44100 Hz, periods of 1024 frames. Nothing else reaches it but
# clients that name it (JACK_DEFAULT_SERVER or -s <name>).
#   jack_dummy.sh start <name> [--watch] [server options] [-- driver options]
#       starts it, waits until it answers, prints its PID. Server options come before the driver
#       (--port-max 20); driver options follow the defaults and override them (-r 48000, -P 2).
#       With --watch the server ends as soon as our standard input (a pipe its starter holds)
#       closes, so a test process that dies takes its server with it.
#   jack_dummy.sh stop <name>   ends it by that PID
set -u
. "$(dirname "$0")/daemon_lifetime.sh"
command=${1:?start or stop}
name=${2:?server name}
shift 2
pidfile="${TMPDIR:-/tmp}/kestrova_jack_${name}.pid"
logfile="${TMPDIR:-/tmp}/kestrova_jack_${name}.log"

case "$command" in
start)
    command -v jackd >/dev/null || { echo "jackd is not installed" >&2; exit 2; }
    watch=0
    if [ "${1:-}" = "--watch" ]; then
        watch=1
        shift
    fi
    server_options=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        server_options+=("$1")
        shift
    done
    [ "${1:-}" = "--" ] && shift
    launch() {
        jackd --no-realtime -n "$name" "${server_options[@]}" -d dummy -r 44100 -p 1024 -P 8 -C 8 "$@" \
            </dev/null >"$logfile" 2>&1 &
        pid=$!
        echo "$pid" > "$pidfile"
    }
    launch "$@"
    # jack_wait -w looks once a second; asking in a loop answers as soon as the server does.
    deadline=$((SECONDS + 10))
    while [ "$(jack_wait -s "$name" -c 2>/dev/null)" != running ] && [ "$SECONDS" -lt "$deadline" ]; do
        if daemon_gone "$pid"; then
            # A server of this name that was just killed stays registered until init reaps it.
            grep -q 'server already active' "$logfile" || break
            launch "$@"
        fi
        sleep 0.02
    done
    if [ "$(jack_wait -s "$name" -c 2>/dev/null)" = running ] && ! daemon_gone "$pid"; then
        if [ "$watch" = 1 ]; then
            end_daemon_with_starter "$pid" 2 rm -f "$pidfile" "$logfile"
        fi
        echo "$pid"
        exit 0
    fi
    kill "$pid" 2>/dev/null
    cat "$logfile" >&2
    exit 1
    ;;
stop)
    [ -f "$pidfile" ] || exit 0
    end_daemon "$(cat "$pidfile")" 5
    rm -f "$pidfile"
    ;;
*)
    echo "usage: $0 start|stop <name> [options]" >&2
    exit 2
    ;;
esac
