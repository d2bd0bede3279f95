# The end of a test server, shared by the servers' start scripts (sourced, not run).

# daemon_gone <pid>: true once the process has ended, also while it waits as a zombie to be
# reaped. A server started in the background of a script that has ended belongs to init, which
# may reap it seconds later; a zombie serves no more, so waiting for the reaping (as
# `tail --pid`, which also looks only once a second, does) only delays every test program's end.
daemon_gone() {
    local stat
    { stat=$(<"/proc/$1/stat"); } 2>/dev/null || return 0
    stat=${stat##*) }
    [ "${stat%% *}" = Z ]
}

# end_daemon <pid> <seconds> [signal]: asks the server to end (TERM, or the signal given), waits
# for its end, and kills it if it is still there after that many seconds.
end_daemon() {
    kill -"${3:-TERM}" "$1" 2>/dev/null
    local deadline=$((SECONDS + $2))
    while ! daemon_gone "$1"; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            kill -9 "$1" 2>/dev/null
            return
        fi
        sleep 0.02
    done
}

# end_daemon_with_starter <pid> <seconds> [cleanup command...]: in the background, once our
# standard input (a pipe whose write end only the starting test process holds) closes, ends the
# server and runs the cleanup; so a test process that dies, however it dies, takes its server
# with it.
end_daemon_with_starter() {
    local pid=$1 seconds=$2
    shift 2
    (
        cat >/dev/null
        end_daemon "$pid" "$seconds"
        [ $# -gt 0 ] && "$@"
    ) <&0 >/dev/null 2>&1 &
}
