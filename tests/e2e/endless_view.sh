#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A hostile score file in a real window: every player can write scores.db,
# and here scores is a view that never ends. The game must not wait on it:
# the start page comes up, typed letters show at once, Escape ends the
# program with status 0, and standard error says what is wrong with the file.
#
# The build's own scores.db is kept aside while this runs and put back at
# the end, also when the test fails.
#
# Usage: endless_view.sh RUN_DIR GAME DATA_DIR [ART_DIR]
RUN_DIR="$1"
GAME="$2"
DATA_DIR="$3"
ART_DIR="${4:-}"
CASE=endless
source "$(dirname "$0")/session.sh"

prepare_data_folder
make_references

KEPT="$WORK/kept"
mkdir "$KEPT"
# Puts the build's own score file back in place of the hostile one.
restore_database() {
    local file
    for file in scores.db scores.db-journal scores.db-wal scores.db-shm; do
        rm -f "$DATA_DIR/Kvimbo/score/$file"
        if [ -e "$KEPT/$file" ]; then
            mv "$KEPT/$file" "$DATA_DIR/Kvimbo/score/$file"
        fi
    done
}
# The game ends before its file is put back; the usual clean-up then runs
# with this test's status.
on_exit() {
    local status=$?
    set +e
    end_process "$GAME_PID"
    GAME_PID=""
    restore_database
    (exit "$status")
    cleanup
}
trap on_exit EXIT
for file in scores.db scores.db-journal scores.db-wal scores.db-shm; do
    if [ -e "$DATA_DIR/Kvimbo/score/$file" ]; then
        mv "$DATA_DIR/Kvimbo/score/$file" "$KEPT/$file"
    fi
done
sql "create view scores(name, score) as
       with recursive r(n) as (select 1 union all select n + 1 from r) select 'x' || n, n from r;"

start_x
started=$SECONDS
start_game
wait_for_window 30
wait_for_screen start 30
start_page="$LAST_SHOT"
say "start page after $((SECONDS - started)) s"

# Letters typed on the start page show in the name field straight away. (A
# game waiting on the view would wait for ever; the 20 s only end a hang,
# as in the other cases, so that a loaded machine cannot fail the test.)
typed=$SECONDS
type_text "Zoe"
wait_for_change "name" "$(crop_of 515 262 270 34)" "$start_page" 20
say "typed name shown after $((SECONDS - typed)) s"
classify "$LAST_SHOT"
[ "$SEEN" = start ] || fail "expected the start page with the typed name, got $SEEN ($LAST_DISTANCES)"

keys Escape
wait_for_exit 20
[ "$GAME_STATUS" -eq 0 ] || fail "expected exit status 0 after Escape, got $GAME_STATUS"
grep -q "scores ist keine Tabelle" "$WORK/game.err" ||
    fail "expected the file's wrong shape on standard error, got: $(cat "$WORK/game.err")"

say "passed"
FAILED=0
