#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real game under valgrind's memcheck, in a real window: start page,
# a name, a game with answers (some may strike) and apples reaching the
# horses until it is over, Return for the next game, F2 back to the start
# page, Escape. Passes when the program ends normally with no memory error
# and no definitely lost block; what SDL, X11, the drivers and the other
# libraries keep until the end is suppressed in the suppression file.
#
# Usage: leak_run.sh RUN_DIR GAME DATA_DIR SUPPRESSIONS [ART_DIR]
RUN_DIR="$1"
GAME="$2"
DATA_DIR="$3"
SUPPRESSIONS="$4"
ART_DIR="${5:-}"
CASE=leak
# The picture unscaled: under valgrind every scaled frame costs a lot.
SCREEN_W=800
SCREEN_H=600
source "$(dirname "$0")/session.sh"
need_tools valgrind

STORED_NAME='LeakTest'
OWN_NAMES=("$STORED_NAME")
# Any memory error or definite leak ends valgrind with this status.
ERROR_STATUS=97

prepare_data_folder
make_references
before_id="$(max_id)"

start_x
# SDL's software renderer, and no probe for a GL driver: a software GL
# driver under valgrind (its threads serialised, its code compiled at run
# time) brings the game down to a few frames a second. The game's own code
# runs the same either way.
start_game env SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
    valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --error-exitcode="$ERROR_STATUS" \
    --suppressions="$SUPPRESSIONS" --gen-suppressions=all --num-callers=40 \
    --log-file="$WORK/valgrind.log"
wait_for_window 120
wait_for_screen start 120
start_page="$LAST_SHOT"
say "start page"

type_text 'Leak-Test'
wait_for_change "name" "$(crop_of 515 262 270 34)" "$start_page" 60
# The help overlay with its copy of the best list, opened and closed.
keys F1 F1
keys F5
wait_for_screen playing 60
say "playing"

# Answers that are common results of the tables up to 10, then of the
# divisions (F12 switches new apples over); a few of them will meet an
# apple. The pauses let apples come and fall meanwhile.
answer_round() {
    local answer
    for answer in "$@"; do
        type_text "$answer"
        keys space
    done
    sleep 5
}
answer_round 12 24 18 36 20 30 16 40 10 6 8 9
answer_round 12 24 18 36 20 30 16 40 10 6 8 9
keys F12
answer_round 2 3 4 5 6 7 8 9 10
answer_round 2 3 4 5 6 7 8 9 10

wait_for_row "$STORED_NAME" "$before_id" 240
say "game over stored: $NEW_ROW"
wait_for_screen gameover 60

keys Return
wait_for_screen playing 60
keys F2
wait_for_screen start 60
say "back on the start page"

keys Escape
valgrind_pid="$GAME_PID"
wait_for_exit 120
# The game's own lines (a process it forks writes its own report there too).
report="$(grep "^==$valgrind_pid== " "$WORK/valgrind.log" | sed 's/^==[0-9]*== //' || true)"
say "valgrind: $(grep -E 'ERROR SUMMARY|definitely lost:' <<<"$report" | tr -s ' \n' ' ')"
if [ "$GAME_STATUS" -ne 0 ]; then
    sed 's/^/    /' "$WORK/valgrind.log" | tail -n 200
    [ "$GAME_STATUS" -eq "$ERROR_STATUS" ] &&
        fail "expected no memory error and no definite leak, got the report above"
    fail "expected exit status 0 after Escape, got $GAME_STATUS"
fi
grep -q '^ERROR SUMMARY: 0 errors' <<<"$report" ||
    fail "expected no errors in valgrind's summary, got: $(grep 'ERROR SUMMARY' <<<"$report")"
grep -qE 'definitely lost: 0 bytes|All heap blocks were freed' <<<"$report" ||
    fail "expected nothing definitely lost, got: $(grep 'definitely lost:' <<<"$report")"

say "passed"
FAILED=0
