#!/bin/bash
# A private PostgreSQL server for the tests and benchmarks: its own data folder in a temporary
# folder, listening on 127.0.0.1 at a free port and on a socket in that folder only, with
# scram-sha-256 logins whose passwords are drawn at every start. It holds the template database
# "kestrova_template" (the music database schema, its first config rows, the six level roles
# granted from db_permissions_pg) and the test logins dj_mgr (kestrova_dj, kestrova_manager), ro
# (kestrova_readonly), studio (kestrova_studio) and nobody (no role).
#   pg_cluster.sh start <dir> [--watch]
#                            starts it, waits until it answers, writes <dir>/server (mode 0600,
#                            key=value lines: host, port, socket, data, superuser, password,
#                            template, and password_<login> per test login) and <dir>/pgpass (a
#                            password file for psql), prints its PID. With
#                            --watch the server ends as soon as our standard input (a pipe its
#                            starter holds) closes. Exit code 2: no server installed.
#   pg_cluster.sh start <dir> --keep
#                            the same with the data in <dir>/cluster, which "halt" keeps: a later
#                            start runs the same cluster again (the benchmarks' data set)
#   pg_cluster.sh fixture-start <dir>
#                            the same for CTest's fixture: a missing server is written into
#                            <dir>/unavailable and is no failure, unless CI=true
#   pg_cluster.sh stop <dir> ends it (SIGINT, a fast shutdown) by the PID in its postmaster.pid
#                            and removes its data
#   pg_cluster.sh halt|resume <dir>
#                            stops it with pg_ctl and starts it again on the same port and data,
#                            for tests of a server that goes away
# The system's own cluster (its service and port 5432) is never used or touched.
set -u
command=${1:?start, fixture-start or stop}
dir=${2:?folder}
keep=""
[ "${3:-}" = "--keep" ] && keep=1
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/daemon_lifetime.sh"

# The newest installed server's programs.
find_bin() {
    local candidate
    for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k5 -n -r); do
        [ -x "$candidate/initdb" ] && { echo "$candidate"; return 0; }
    done
    candidate=$(command -v initdb 2>/dev/null) && { dirname "$candidate"; return 0; }
    return 1
}

new_password() { head -c 24 /dev/urandom | base64 | tr '+/' 'xy' | tr -d '='; }

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

server_value() { sed -n "s/^$1=//p" "$dir/server" 2>/dev/null | head -n 1; }

# Runs a server program as the user that owns the data: initdb refuses root.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

stop_server() {
    local data pid
    data=$(server_value data)
    [ -n "$data" ] || return 0
    pid=$(head -n 1 "$data/postmaster.pid" 2>/dev/null)
    if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = postgres ]; then
        # A fast shutdown: sessions are ended, the data folder is left consistent.
        end_daemon "$pid" 30 INT
    fi
    rm -rf "$(dirname "$data")"
    rm -f "$dir/server" "$dir/pgpass"
}

# Starts the server of data folder $2/data on port $3 and waits until it answers.
launch() {
    as_owner "$1/pg_ctl" -D "$2/data" -w -t 60 -l "$2/server.log" \
        -o "-c listen_addresses=127.0.0.1 -p $3 -k $2 -c fsync=off -c full_page_writes=off -c synchronous_commit=off" \
        start >/dev/null 2>&1
}

# The kept server of <dir>/cluster again: as it runs, or started on a new free port.
resume_kept() {
    local data pid port
    data=$(server_value data)
    pid=$(head -n 1 "$data/postmaster.pid" 2>/dev/null)
    if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = postgres ]; then
        echo "$pid"
        return 0
    fi
    port=$(free_port)
    launch "$(server_value bin)" "$dir/cluster" "$port" || { cat "$dir/cluster/server.log" >&2; return 1; }
    sed -i "s/^port=.*/port=$port/" "$dir/server"
    sed -i "s/^127\.0\.0\.1:[0-9]*:/127.0.0.1:$port:/" "$dir/pgpass"
    head -n 1 "$data/postmaster.pid"
}

start_server() {
    local bin tmp port superpw psql_run pid login
    bin=$(find_bin) || { echo "PostgreSQL server not installed (no initdb; scripts/install-deps.sh installs postgresql)" >&2; return 2; }
    mkdir -p "$dir" || return 1
    if [ -n "$keep" ] && [ -f "$dir/cluster/data/PG_VERSION" ] && [ -f "$dir/server" ]; then
        resume_kept
        return
    fi
    # A server left by an earlier run in this folder goes first.
    stop_server
    if [ -n "$keep" ]; then
        tmp="$dir/cluster"
        rm -rf "$tmp"
        mkdir -p "$tmp" || return 1
    else
        tmp=$(mktemp -d /tmp/kpg-XXXXXX) || return 1
    fi
    chmod 0700 "$tmp"
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$tmp"
    superpw=$(new_password)
    (umask 077 && printf '%s\n' "$superpw" > "$tmp/pwfile")
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$tmp/pwfile"
    if ! as_owner "$bin/initdb" -D "$tmp/data" -A scram-sha-256 -E UTF8 --locale=C.UTF-8 --no-sync \
        -U kestrova_test --pwfile="$tmp/pwfile" >"$tmp/initdb.log" 2>&1; then
        cat "$tmp/initdb.log" >&2
        rm -rf "$tmp"
        return 1
    fi
    rm -f "$tmp/pwfile"
    (umask 077 && printf 'data=%s/data\n' "$tmp" > "$dir/server")
    # Another program may take the port between our look and the server's bind: try again.
    for _ in 1 2 3 4 5; do
        port=$(free_port)
        if launch "$bin" "$tmp" "$port"; then
            pid=$(head -n 1 "$tmp/data/postmaster.pid")
            break
        fi
        port=""
    done
    if [ -z "$port" ]; then
        cat "$tmp/server.log" >&2
        stop_server
        return 1
    fi
    psql_run() {
        PGPASSWORD="$superpw" "$bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$tmp" -p "$port" -U kestrova_test "$@"
    }
    local sql=""
    local -A passwords
    for role in readonly studio dj foldermanager manager admin; do
        sql+="CREATE ROLE kestrova_$role NOLOGIN;"
    done
    for login in dj_mgr ro studio nobody; do
        passwords[$login]=$(new_password)
    done
    sql+="CREATE ROLE dj_mgr LOGIN PASSWORD '${passwords[dj_mgr]}' IN ROLE kestrova_dj, kestrova_manager;"
    sql+="CREATE ROLE ro LOGIN PASSWORD '${passwords[ro]}' IN ROLE kestrova_readonly;"
    sql+="CREATE ROLE studio LOGIN PASSWORD '${passwords[studio]}' IN ROLE kestrova_studio;"
    sql+="CREATE ROLE nobody LOGIN PASSWORD '${passwords[nobody]}';"
    # The grants as the set-up form makes them: R_ALL, then R_SELECT, per level in order.
    local grants="" key tables table
    while IFS='=' read -r key tables; do
        [ -n "$key" ] || continue
        for table in $tables; do
            case "$key" in
            *_ALL) grants+="GRANT ALL ON $table TO ${key%_ALL};" ;;
            *_SELECT) grants+="GRANT SELECT ON $table TO ${key%_SELECT};" ;;
            esac
        done
    done < "$repo/src/db/resources/db_permissions_pg.txt"
    local version
    version=$(sed -n 's/.*DBSchemaVersion = \([0-9]*\);.*/\1/p' "$repo/src/db/db_types.h")
    if ! psql_run -d postgres -c "CREATE DATABASE kestrova_template" >"$tmp/setup.log" 2>&1 ||
        ! psql_run -d postgres -c "$sql" >>"$tmp/setup.log" 2>&1 ||
        ! psql_run -d kestrova_template -f "$repo/src/db/resources/sql_schema_pro.sql" >>"$tmp/setup.log" 2>&1 ||
        ! psql_run -d kestrova_template -c "INSERT INTO config VALUES ('dbid', md5(random()::text)), ('schemaversion', '$version');$grants" >>"$tmp/setup.log" 2>&1; then
        cat "$tmp/setup.log" >&2
        stop_server
        return 1
    fi
    {
        echo "data=$tmp/data"
        echo "host=127.0.0.1"
        echo "port=$port"
        echo "socket=$tmp"
        echo "bin=$bin"
        echo "superuser=kestrova_test"
        echo "password=$superpw"
        echo "template=kestrova_template"
        for login in dj_mgr ro studio nobody; do
            echo "password_$login=${passwords[$login]}"
        done
    } > "$dir/server.new" && chmod 0600 "$dir/server.new" && mv "$dir/server.new" "$dir/server"
    # For psql (PGPASSFILE), so that no password stands on a command line.
    {
        echo "127.0.0.1:$port:*:kestrova_test:$superpw"
        for login in dj_mgr ro studio nobody; do
            echo "127.0.0.1:$port:*:$login:${passwords[$login]}"
        done
    } > "$dir/pgpass.new" && chmod 0600 "$dir/pgpass.new" && mv "$dir/pgpass.new" "$dir/pgpass"
    echo "$pid"
}

case "$command" in
start)
    start_server || exit $?
    if [ "${3:-}" = "--watch" ]; then
        (
            cat >/dev/null
            stop_server
        ) <&0 >/dev/null 2>&1 &
    fi
    exit 0
    ;;
fixture-start)
    rm -f "$dir/unavailable"
    start_server
    rc=$?
    if [ $rc -eq 2 ] && [ "${CI:-}" != true ]; then
        mkdir -p "$dir"
        echo "PostgreSQL server not installed (scripts/install-deps.sh installs postgresql)" > "$dir/unavailable"
        exit 0
    fi
    exit $rc
    ;;
stop)
    stop_server
    ;;
halt)
    # Ends the server as pg_ctl does (a fast shutdown) but keeps its data, for "resume".
    as_owner "$(server_value bin)/pg_ctl" -D "$(server_value data)" -w -t 60 -m fast stop >/dev/null
    ;;
resume)
    launch "$(server_value bin)" "$(server_value socket)" "$(server_value port)"
    ;;
*)
    echo "usage: $0 start|fixture-start|stop|halt|resume <dir>" >&2
    exit 2
    ;;
esac
