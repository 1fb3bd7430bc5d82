#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The class server tests' own PostgreSQL cluster, in a temporary folder and
# run by an unprivileged user (nobody when started as root): initdb, a
# socket in that folder, a free TCP port on 127.0.0.1, class-server.sql run
# twice, a login role of the group ombrelux_spieler. Nothing of the
# machine's own PostgreSQL setup is touched.
#
#   cluster.sh start  LINK_FOLDER SQL_FILE   make and start it; LINK_FOLDER/env
#                                            then names its folder, port and
#                                            service file
#   cluster.sh pause  LINK_FOLDER            stop the server, keep the data
#   cluster.sh resume LINK_FOLDER            start it again on the same port
#   cluster.sh stop   LINK_FOLDER            stop it and delete everything
#
# Where PostgreSQL is not installed, start writes SKIPPED with the reason
# into LINK_FOLDER/skipped and exits 0; the tests then say SKIPPED.
set -u

command=${1:?command}
link=${2:?link folder}
mkdir -p "$link"

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

load_env() {
    # shellcheck disable=SC1091
    [ -f "$link/env" ] && . "$link/env"
}

start_server() {
    as_owner "$PGBIN/pg_ctl" -D "$STATE/data" -l "$STATE/server.log" -w -t 60 -o "-p $PORT" start >/dev/null
}

case "$command" in
start)
    sql=${3:?sql file}
    rm -f "$link/skipped" "$link/env"
    PGBIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
    if [ -z "$PGBIN" ] || [ ! -x "$PGBIN/initdb" ]; then
        echo "SKIPPED: PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb); scripts/test installs the package postgresql" | tee "$link/skipped"
        exit 0
    fi
    STATE=$(mktemp -d /tmp/ombrelux-classroom.XXXXXX) || exit 1
    chmod 755 "$STATE"
    if [ "$(id -u)" -eq 0 ]; then
        chown nobody "$STATE"
    fi
    as_owner "$PGBIN/initdb" -D "$STATE/data" -U ombrelux_admin -A trust --auth-host=scram-sha-256 \
        -E UTF8 --no-locale -N >"$STATE/initdb.log" 2>&1 || { cat "$STATE/initdb.log"; exit 1; }
    cat >>"$STATE/data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$STATE'
fsync = off
synchronous_commit = off
full_page_writes = off
CONF
    # A free port: the first of a few random ones the server can take.
    started=no
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        PORT=$((20000 + RANDOM % 30000))
        if start_server; then
            started=yes
            break
        fi
    done
    if [ "$started" != yes ]; then
        cat "$STATE/server.log"
        exit 1
    fi
    cat >"$link/env" <<ENV
PGBIN=$PGBIN
STATE=$STATE
PORT=$PORT
ENV
    admin=(psql -X -q -v ON_ERROR_STOP=1 -h "$STATE" -p "$PORT" -U ombrelux_admin)
    "$PGBIN/${admin[0]}" "${admin[@]:1}" -d postgres -c "create database ombrelux" >/dev/null || exit 1
    for run in 1 2; do
        "$PGBIN/${admin[0]}" "${admin[@]:1}" -d ombrelux -f "$sql" >/dev/null || { echo "class-server.sql failed (run $run)"; exit 1; }
    done
    "$PGBIN/${admin[0]}" "${admin[@]:1}" -d ombrelux \
        -c "create role klasse_test login password 'Tafel-7x8' in role ombrelux_spieler" >/dev/null || exit 1
    # The service entries the tests point PGSERVICEFILE at, and the
    # player's password in a pgpass file as the README asks for.
    cat >"$link/pg_service.conf" <<CONF
[ombrelux]
host=127.0.0.1
port=$PORT
dbname=ombrelux
user=klasse_test
sslmode=disable

[ombrelux_admin]
host=$STATE
port=$PORT
dbname=ombrelux
user=ombrelux_admin
CONF
    echo "127.0.0.1:*:ombrelux:klasse_test:Tafel-7x8" >"$link/pgpass"
    chmod 600 "$link/pgpass"
    echo "class server cluster on 127.0.0.1:$PORT in $STATE"
    ;;
pause)
    load_env || exit 1
    as_owner "$PGBIN/pg_ctl" -D "$STATE/data" -m fast -w stop >/dev/null
    ;;
resume)
    load_env || exit 1
    start_server
    ;;
stop)
    if load_env; then
        as_owner "$PGBIN/pg_ctl" -D "$STATE/data" -m immediate -w stop >/dev/null 2>&1
        rm -rf "$STATE"
        rm -f "$link/env" "$link/pg_service.conf" "$link/pgpass"
    fi
    ;;
*)
    echo "unknown command $command" >&2
    exit 2
    ;;
esac
