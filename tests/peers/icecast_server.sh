#!/bin/bash
# A private Icecast server for the tests and benchmarks: its own configuration, logs and PID in
# a folder of its own, listening on 127.0.0.1 only, at a free port and, for Shoutcast sources,
# on that port + 1 (Icecast's Shoutcast-compatible socket, feeding the mount "/shout"). The
# passwords (letters and digits) come from the starter, in the environment, never on a command
# line:
#   ICECAST_SOURCE_PASSWORD  the sources' password (user "source")
#   ICECAST_ADMIN_PASSWORD   the administrator's (user "admin")
#   icecast_server.sh start <dir> [--watch]
#       writes <dir>/icecast.xml (mode 0600) on its first start, starts the server, waits until
#       /status-json.xsl answers and prints "<pid> <port>". A later start in the same folder runs
#       the same configuration on the same port again (a server that comes back). With --watch
#       the server ends as soon as our standard input (a pipe its starter holds) closes.
#       Exit code 2: no icecast2 installed.
#   icecast_server.sh stop <dir>   ends it by the PID in <dir>/pid and removes the folder's files
# The system's own Icecast (its service, /etc/icecast2) is never used or touched.
set -u
command=${1:?start or stop}
dir=${2:?folder}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/daemon_lifetime.sh"

free_port_pair() {
    # Icecast takes the port and the one above it.
    python3 -c '
import socket
while True:
    a = socket.socket(); a.bind(("127.0.0.1", 0)); port = a.getsockname()[1]
    b = socket.socket()
    try:
        b.bind(("127.0.0.1", port + 1))
    except OSError:
        continue
    print(port); break'
}

# Escapes a text for the XML configuration.
# Passwords of letters and digits only: Icecast reads no character references in them.
plain_password() { case "$1" in *[!A-Za-z0-9]*) return 1 ;; esac; }

write_config() {
    local port=$1
    mkdir -p "$dir/log" || return 1
    local owner=""
    if [ "$(id -u)" -eq 0 ]; then
        # Icecast refuses to run as root: it changes to the package's user once it has its sockets.
        owner="<security><chroot>0</chroot><changeowner><user>icecast2</user><group>icecast</group></changeowner></security>"
        chown icecast2:icecast "$dir/log"
    fi
    (umask 077 && cat > "$dir/icecast.xml" <<EOF
<icecast>
    <location>test</location>
    <admin>test@127.0.0.1</admin>
    <hostname>127.0.0.1</hostname>
    <limits>
        <clients>20</clients>
        <sources>8</sources>
        <queue-size>524288</queue-size>
        <client-timeout>30</client-timeout>
        <header-timeout>15</header-timeout>
        <source-timeout>10</source-timeout>
        <burst-on-connect>1</burst-on-connect>
        <burst-size>65535</burst-size>
    </limits>
    <authentication>
        <source-password>$ICECAST_SOURCE_PASSWORD</source-password>
        <relay-password>$ICECAST_ADMIN_PASSWORD</relay-password>
        <admin-user>admin</admin-user>
        <admin-password>$ICECAST_ADMIN_PASSWORD</admin-password>
    </authentication>
    <listen-socket>
        <port>$port</port>
        <bind-address>127.0.0.1</bind-address>
        <shoutcast-mount>/shout</shoutcast-mount>
    </listen-socket>
    <fileserve>1</fileserve>
    <paths>
        <basedir>/usr/share/icecast2</basedir>
        <logdir>$dir/log</logdir>
        <webroot>/usr/share/icecast2/web</webroot>
        <adminroot>/usr/share/icecast2/admin</adminroot>
    </paths>
    <logging>
        <accesslog>access.log</accesslog>
        <errorlog>error.log</errorlog>
        <loglevel>3</loglevel>
    </logging>
    $owner
</icecast>
EOF
    ) || return 1
    echo "$port" > "$dir/port"
}

stop_server() {
    local pid
    pid=$(cat "$dir/pid" 2>/dev/null)
    if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = icecast2 ]; then
        end_daemon "$pid" 10
    fi
    rm -f "$dir/pid"
}

start_server() {
    command -v icecast2 >/dev/null || { echo "icecast2 is not installed (scripts/install-deps.sh installs it)" >&2; return 2; }
    [ -n "${ICECAST_SOURCE_PASSWORD:-}" ] && [ -n "${ICECAST_ADMIN_PASSWORD:-}" ] ||
        { echo "ICECAST_SOURCE_PASSWORD and ICECAST_ADMIN_PASSWORD must be set" >&2; return 1; }
    plain_password "$ICECAST_SOURCE_PASSWORD" && plain_password "$ICECAST_ADMIN_PASSWORD" ||
        { echo "the passwords must be letters and digits" >&2; return 1; }
    mkdir -p "$dir" || return 1
    chmod 0711 "$dir"
    stop_server
    local port pid
    if [ -f "$dir/icecast.xml" ] && [ -f "$dir/port" ]; then
        port=$(cat "$dir/port")
    else
        port=$(free_port_pair) || return 1
        write_config "$port" || return 1
    fi
    icecast2 -c "$dir/icecast.xml" </dev/null >"$dir/stdout.log" 2>&1 &
    pid=$!
    echo "$pid" > "$dir/pid"
    # Ready once the status page answers; a server that ended (a port taken meanwhile) fails.
    local tries=0
    until curl -s -f -o /dev/null --max-time 2 "http://127.0.0.1:$port/status-json.xsl"; do
        if ! kill -0 "$pid" 2>/dev/null || [ $tries -ge 150 ]; then
            cat "$dir/stdout.log" "$dir/log/error.log" >&2 2>/dev/null
            stop_server
            return 1
        fi
        tries=$((tries + 1))
        # Not a fixed wait for readiness: the next look at the status page follows.
        sleep 0.1
    done
    echo "$pid $port"
}

case "$command" in
start)
    start_server || exit $?
    if [ "${3:-}" = "--watch" ]; then
        end_daemon_with_starter "$(cat "$dir/pid")" 10 rm -rf "$dir"
    fi
    exit 0
    ;;
stop)
    stop_server
    rm -rf "$dir/log" "$dir/icecast.xml" "$dir/port" "$dir/stdout.log"
    ;;
*)
    echo "usage: $0 start|stop <dir> [--watch]" >&2
    exit 2
    ;;
esac
