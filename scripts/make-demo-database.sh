#!/bin/bash
# Gives the demo root of `make run` a music database, so that a fresh checkout has one without
# any set-up:
#   make-demo-database.sh <root>
# creates <root>/database.db with the sqlite3 tool when it is missing (the SQLite schema, a
# random database ID, schema version 19 and station 1, which a connection needs) and writes its
# entry [Database0] into <root>/config/database.ini. A database that is there already, and an
# entry that is there already, are left as they are.
set -eu
root=${1:?demo root folder}
here=$(cd "$(dirname "$0")" && pwd)
schema="$here/../src/db/resources/sql_schema_lite.sql"
database="$root/database.db"
ini="$root/config/database.ini"

command -v sqlite3 >/dev/null || { echo "make-demo-database: the sqlite3 tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
mkdir -p "$root/config"

if [ ! -e "$database" ]; then
    # 32 hexadecimal digits, like the database manager's set-up.
    dbid=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n' | tr 'a-f' 'A-F')
    # Built under another name and moved into place whole, so an interrupted run leaves nothing
    # half made under the real name.
    partial="$database.partial.$$"
    rm -f "$partial"
    trap 'rm -f "$partial"' EXIT
    {
        cat "$schema"
        echo
        echo "INSERT INTO config VALUES ('dbid', '$dbid');"
        echo "INSERT INTO config VALUES ('schemaversion', '19');"
        echo "INSERT INTO stations VALUES (1, 'Station 1');"
    } | sqlite3 -bail "$partial"
    mv "$partial" "$database"
    trap - EXIT
fi

if ! grep -qs '^\[Database0\]' "$ini"; then
    dbid=$(sqlite3 "$database" "SELECT value FROM config WHERE name='dbid'")
    {
        [ -s "$ini" ] && echo
        printf '[Database0]\nType=KestrovaDBLite\nFilename=$DATAFOLDER/database.db\nEnabled=on\nDatabaseID=%s\n' "$dbid"
    } >> "$ini"
fi
