# The end of a test server, shared by the servers' start scripts (sourced, not run).

# end_daemon <pid> <seconds> [signal]: asks the server to end (TERM, or the signal given), waits
# for its end, and kills it if it is still there after that many seconds.
end_daemon() {
    kill -"${3:-TERM}" "$1" 2>/dev/null
    timeout "$2" tail --pid="$1" -f /dev/null
    kill -9 "$1" 2>/dev/null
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
