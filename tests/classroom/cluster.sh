#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The class server tests' own PostgreSQL cluster, in a temporary folder and
# run by an unprivileged user (nobody when started as root): initdb, a
# socket in that folder, a free TCP port on 127.0.0.1, class-server.sql run
# twice in the class database ombrelux and once in a second class database
# klasse_zwei, and the login roles doc/klassenserver.md's commands make:
#   rechner_a, rechner_b  one machine's class service each (ombrelux_dienst)
#   klasse_test           a login shared by a whole room (ombrelux_dienst,
#                         30 connections)
#   lehrerin              a teacher (ombrelux_lehrer) of both classes
#   rechner_zwei          a machine of the second class
# Nothing of the machine's own PostgreSQL setup is touched.
#
#   cluster.sh start  LINK_FOLDER SQL_FILE   make and start it; LINK_FOLDER/env
#                                            then names its folder, port and
#                                            service file
#   cluster.sh pause  LINK_FOLDER            stop the server, keep the data
#   cluster.sh resume LINK_FOLDER            start it again on the same port
#   cluster.sh renew  LINK_FOLDER SQL_FILE   drop the class database ombrelux
#                                            and make it anew, empty (a class
#                                            server restored from nothing)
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

# The class database's logins, as doc/klassenserver.md's commands make them. The
# tests' games are played on fixed days: the class keeps them for the
# longest retention period, so that they stay young enough for years (the
# retention test sets its own period and puts this one back).
make_logins() {
    "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$STATE" -p "$PORT" -U ombrelux_admin -d ombrelux \
        -c "select ombrelux_aufbewahrung_setzen(120)" \
        -c "select ombrelux_gemeinsames_konto(true)" \
        -c "select ombrelux_zugang('rechner_a', 'dienst')" \
        -c "select ombrelux_zugang('rechner_b', 'dienst')" \
        -c "select ombrelux_zugang('klasse_test', 'dienst', 30)" \
        -c "select ombrelux_zugang('lehrerin', 'lehrer')" \
        -c "alter role rechner_a password 'Rechner-A-7x8'" \
        -c "alter role rechner_b password 'Rechner-B-6x7'" \
        -c "alter role klasse_test password 'Tafel-7x8'" \
        -c "alter role lehrerin password 'Kreide-3x4'" >/dev/null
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
    "$PGBIN/${admin[0]}" "${admin[@]:1}" -d postgres -c "create database ombrelux" \
        -c "create database klasse_zwei" -c "create database klasse_drei" >/dev/null || exit 1
    for run in 1 2; do
        "$PGBIN/${admin[0]}" "${admin[@]:1}" -d ombrelux -f "$sql" >/dev/null || { echo "class-server.sql failed (run $run)"; exit 1; }
    done
    "$PGBIN/${admin[0]}" "${admin[@]:1}" -d klasse_zwei -f "$sql" >/dev/null || { echo "class-server.sql failed in a second class"; exit 1; }
    make_logins || exit 1
    "$PGBIN/${admin[0]}" "${admin[@]:1}" -d klasse_zwei \
        -c "select ombrelux_aufbewahrung_setzen(120)" \
        -c "select ombrelux_gemeinsames_konto(true)" \
        -c "select ombrelux_zugang('rechner_zwei', 'dienst')" \
        -c "select ombrelux_zugang('lehrerin', 'lehrer')" \
        -c "alter role rechner_zwei password 'Zwei-9x9'" >/dev/null || exit 1
    # A third class, emptied whole by the admin tool's test (a class's
    # deletion refuses every game played before it, the other tests' too).
    "$PGBIN/${admin[0]}" "${admin[@]:1}" -d klasse_drei -f "$sql" >/dev/null || { echo "class-server.sql failed in a third class"; exit 1; }
    "$PGBIN/${admin[0]}" "${admin[@]:1}" -d klasse_drei \
        -c "select ombrelux_aufbewahrung_setzen(120)" \
        -c "select ombrelux_gemeinsames_konto(true)" \
        -c "select ombrelux_zugang('rechner_drei', 'dienst')" \
        -c "select ombrelux_zugang('lehrerin', 'lehrer')" \
        -c "alter role rechner_drei password 'Drei-8x8'" >/dev/null || exit 1
    # The service entries the tests point PGSERVICEFILE at, and the
    # passwords in a pgpass file.
    cat >"$link/pg_service.conf" <<CONF
[ombrelux]
host=127.0.0.1
port=$PORT
dbname=ombrelux
user=rechner_a
sslmode=disable

[ombrelux-b]
host=127.0.0.1
port=$PORT
dbname=ombrelux
user=rechner_b
sslmode=disable

[ombrelux-raum]
host=127.0.0.1
port=$PORT
dbname=ombrelux
user=klasse_test
sslmode=disable

[ombrelux-lehrer]
host=127.0.0.1
port=$PORT
dbname=ombrelux
user=lehrerin
sslmode=disable

[klasse-zwei]
host=127.0.0.1
port=$PORT
dbname=klasse_zwei
user=rechner_zwei
sslmode=disable

[klasse-drei]
host=127.0.0.1
port=$PORT
dbname=klasse_drei
user=rechner_drei
sslmode=disable

[ombrelux_admin]
host=$STATE
port=$PORT
dbname=ombrelux
user=ombrelux_admin
CONF
    {
        echo "127.0.0.1:*:*:rechner_a:Rechner-A-7x8"
        echo "127.0.0.1:*:*:rechner_b:Rechner-B-6x7"
        echo "127.0.0.1:*:*:klasse_test:Tafel-7x8"
        echo "127.0.0.1:*:*:lehrerin:Kreide-3x4"
        echo "127.0.0.1:*:*:rechner_zwei:Zwei-9x9"
        echo "127.0.0.1:*:*:rechner_drei:Drei-8x8"
    } >"$link/pgpass"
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
renew)
    sql=${3:?sql file}
    load_env || exit 1
    "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$STATE" -p "$PORT" -U ombrelux_admin -d postgres \
        -c "drop database ombrelux with (force)" -c "create database ombrelux" >/dev/null || exit 1
    "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 -h "$STATE" -p "$PORT" -U ombrelux_admin -d ombrelux \
        -f "$sql" >/dev/null || exit 1
    make_logins || exit 1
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
