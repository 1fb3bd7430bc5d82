#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The class's best three in a real window: with the class service of the
# tests' own PostgreSQL cluster configured, the start page's panel shows the
# class's best score, which this machine's file does not have; started
# without the service, the same game shows this machine's best three.
#
# Usage: class_best_three.sh RUN_DIR GAME DATA_DIR CLUSTER_LINK [ART_DIR]
RUN_DIR="$1"
GAME="$2"
DATA_DIR="$3"
CLUSTER="$4"
ART_DIR="${5:-}"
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
    "insert into scores(machine, local_score, name, score)
     values('e2e0000000000000000000000000e2e0', 1, 'Klassenbeste', 9999999) on conflict do nothing" ||
    fail "could not put the class's best score on the test server"

prepare_data_folder
make_references
start_x

panel="$(crop_of 511 393 270 72)"

# This machine alone: no service file anywhere.
start_game env PGSERVICEFILE="$WORK/no-service.conf" PGSYSCONFDIR="$WORK"
wait_for_window 30
wait_for_screen start 30
sleep 1
shot local-panel
local_panel="$LAST_SHOT"
keys Escape
wait_for_exit 20
[ "$GAME_STATUS" -eq 0 ] || fail "expected exit status 0 after Escape, got $GAME_STATUS"

# The same game with the class service: the panel changes to the class's rows.
start_game env PGSERVICEFILE="$CLUSTER/pg_service.conf" PGSYSCONFDIR="$WORK"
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
if grep -q 'Klassenserver' "$WORK/game.err"; then
    fail "expected the class server to answer, got: $(cat "$WORK/game.err")"
fi

say "passed"
FAILED=0
