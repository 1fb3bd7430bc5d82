#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A whole game with the keyboard, in a real window: a name with punctuation
# and an umlaut, F5, some answers, the apples left to reach the horses until
# the game is over, the stored row, Return for the next game, F2 back to the
# start page with the new row in the best list, and Escape.
#
# Usage: play_keyboard.sh RUN_DIR GAME DATA_DIR [ART_DIR]
RUN_DIR="$1"
GAME="$2"
DATA_DIR="$3"
ART_DIR="${4:-}"
CASE=keyboard
source "$(dirname "$0")/session.sh"

TYPED_NAME='Anna-Lenaö!'
STORED_NAME='AnnaLena'
OWN_NAMES=("$STORED_NAME")

prepare_data_folder
make_references
before_id="$(max_id)"
best_before="$(best_three)"

start_x
start_game
wait_for_window 30
wait_for_screen start 30
start_page="$LAST_SHOT"

# The name field: typed text shows up there on the start page.
name_box="$(crop_of 515 262 270 34)"
type_text "$TYPED_NAME"
wait_for_change "name" "$name_box" "$start_page" 20
say "name typed"

keys F5
wait_for_screen playing 20
say "playing"

# Some answers; whether one strikes an apple depends on the tasks drawn.
for answer in 12 24 36 6 8 20; do
    type_text "$answer"
    keys space
done

# Without further answers the apples reach the horses; the game ends when
# both have lost their three lives (about one or two minutes).
wait_for_row "$STORED_NAME" "$before_id" 240
IFS='|' read -r row_id row_name row_score <<<"$NEW_ROW"
say "stored: id $row_id, name '$row_name', score $row_score"
[ "$row_name" = "$STORED_NAME" ] || fail "expected the name $STORED_NAME, got '$row_name'"
[[ "$row_score" =~ ^[0-9]+$ ]] || fail "expected a score of digits, got '$row_score'"
[ $((row_score % 100)) -eq 0 ] || fail "expected a score in hundreds, got $row_score"

wait_for_screen gameover 20
say "game over shown"

# Return: the next game at once, with the same name.
keys Return
wait_for_screen playing 20
say "next game started"

# F2: back to the start page, the game abandoned (no score stored for it).
keys F2
wait_for_screen start 20
say "back on the start page"

# The best list: it shows the new row when the row is among the best three
# (a fresh table, or one with few better games), and then differs from the
# list shown before the game. The panel is rebuilt within the first start
# page frame after the reset, so the screenshot that showed the start page
# shows it.
best_after="$(best_three)"
panel="$(crop_of 511 393 270 72)"
region_difference "$panel" "$start_page" "$LAST_SHOT"
panel_changed="$DIFFERENT"
if grep -q "^$row_id|" <<<"$best_after"; then
    [ "$panel_changed" -gt 50 ] ||
        fail "expected the best list to show the new row $row_id, got the list of before ($panel_changed pixels differ)"
    say "best list shows the new row"
elif [ "$best_after" = "$best_before" ]; then
    [ "$panel_changed" -le 50 ] ||
        fail "expected the same best list as before (the new row is not among the best three), got $panel_changed pixels changed"
    say "new row not among the best three; best list unchanged"
else
    [ "$panel_changed" -gt 50 ] || fail "expected a changed best list, got the list of before"
fi

# The name field is empty again after F2.
region_difference "$name_box" "$start_page" "$LAST_SHOT"
name_changed="$DIFFERENT"
[ "$name_changed" -le 50 ] || fail "expected an empty name field after F2, got $name_changed pixels changed"

keys Escape
wait_for_exit 20
[ "$GAME_STATUS" -eq 0 ] || fail "expected exit status 0 after Escape, got $GAME_STATUS"

# One game finished, one stored row: the abandoned game stored no score.
count="$(sql "select count(*) from scores where id > $before_id and name = '$STORED_NAME';")"
[ "$count" -eq 1 ] || fail "expected exactly 1 new row for $STORED_NAME, got $count"
if grep -q 'Fehler' "$WORK/game.err"; then
    fail "expected no error report on standard error, got: $(cat "$WORK/game.err")"
fi

say "passed"
FAILED=0
