#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The class's best three in a real window: the class service, run against
# the tests' own PostgreSQL cluster with a socket of its own, hands the
# class's best score (which this machine's file does not have) to the game
# over its socket, and the start page's panel shows it; without the
# service's socket the same game shows this machine's best three.
#
# Usage: class_best_three.sh RUN_DIR GAME DATA_DIR CLUSTER_LINK SERVICE [ART_DIR]
RUN_DIR="$1"
GAME="$2"
DATA_DIR="$3"
CLUSTER="$4"
SERVICE="$5"
ART_DIR="${6:-}"
CASE=classroom
source "$(dirname "$0")/session.sh"

if [ -f "$CLUSTER/skipped" ]; then
    cat "$CLUSTER/skipped"
    FAILED=0
    exit 77
fi
# shellcheck disable=SC1091
. "$CLUSTER/env"
export PGPASSFILE="$CLUSTER/pgpass"

# Another machine's game: the best of the class, not in this file.
PGSERVICEFILE="$CLUSTER/pg_service.conf" "$PGBIN/psql" -X -q -v ON_ERROR_STOP=1 "service=ombrelux_admin" -c \
    "insert into scores(machine, name, score, schluessel)
     values('e2e0000000000000000000000000e2e0', 'Klassenbeste', 9999900, repeat('e2', 32)) on conflict do nothing" ||
    fail "could not put the class's best score on the test server"

# The class service's tables go again afterwards: the other cases play a
# machine at home.
case_cleanup() {
    [ -n "${SERVICE_PID:-}" ] && end_process "$SERVICE_PID"
    [ -f "$DB" ] || return 0
    sql "drop table if exists classService; drop table if exists classBest;
         drop table if exists classHistoryRequests; drop table if exists classHistoryAnswers;
         drop table if exists classHistory;" 2>/dev/null || true
}

prepare_data_folder
case_cleanup
make_references
start_x

panel="$(crop_of 511 393 270 72)"

# This machine alone: the service has never run.
start_game
wait_for_window 30
wait_for_screen start 30
sleep 1
shot local-panel
local_panel="$LAST_SHOT"
keys Escape
wait_for_exit 20
[ "$GAME_STATUS" -eq 0 ] || fail "expected exit status 0 after Escape, got $GAME_STATUS"

# The class service, once, with the machine's login.
config="$WORK/klassendienst.conf"
{
    echo "[ombrelux]"
    echo "host=127.0.0.1"
    echo "port=$PORT"
    echo "dbname=ombrelux"
    echo "user=rechner_a"
    echo "password=Rechner-A-7x8"
    echo "sslmode=disable"
} >"$config"
chmod 600 "$config"
mkdir -p "$WORK/dienst"
"$SERVICE" --config "$config" --state "$WORK/dienst" --socket "$WORK/klassendienst.sock" --poll-ms 100 \
    >"$WORK/dienst.log" 2>&1 &
SERVICE_PID=$!
# The same game now, with the service's socket: the panel changes to the
# class's rows.
export OMBRELUX_KLASSENDIENST_SOCKET="$WORK/klassendienst.sock"
export XDG_STATE_HOME="$WORK/state"
start_game
wait_for_window 30
wait_for_screen start 30
wait_for_change "the class's best three" "$panel" "$local_panel" 30
say "class panel: $DIFFERENT pixels differ from the local panel"
if [ -n "$ART_DIR" ]; then
    mkdir -p "$ART_DIR"
    cp "$local_panel" "$ART_DIR/local-best-three.png"
    cp "$LAST_SHOT" "$ART_DIR/class-best-three.png"
fi
keys Escape
wait_for_exit 20
[ "$GAME_STATUS" -eq 0 ] || fail "expected exit status 0 after Escape, got $GAME_STATUS"
if grep -q 'Klasse' "$WORK/game.err"; then
    fail "expected no word of the class from the game, got: $(cat "$WORK/game.err")"
fi

say "passed"
FAILED=0
