#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The start button with the mouse, in a real window: a click beside the
# button does nothing, a click on it starts the game; closing the window
# during play (the window manager's Alt+F4) ends the program with status 0
# and stores nothing.
#
# Usage: start_with_mouse.sh RUN_DIR GAME DATA_DIR [ART_DIR]
RUN_DIR="$1"
GAME="$2"
DATA_DIR="$3"
ART_DIR="${4:-}"
CASE=mouse
source "$(dirname "$0")/session.sh"

# The name typed here is M; a game stored by mistake would carry it.
OWN_NAMES=("M")
prepare_data_folder
make_references
before_id="$(max_id)"

start_x
start_game
wait_for_window 30
wait_for_screen start 30
start_page="$LAST_SHOT"

# A click just left of the button: still the start page. The letter typed
# after it is handled in a later frame (one event per frame, in order), so
# once it shows in the name field the click has been handled too.
read -r x y <<<"$(to_window 545 546)"
xdotool mousemove "$x" "$y" click 1
type_text "M"
wait_for_change "name" "$(crop_of 515 262 270 34)" "$start_page" 20
classify "$LAST_SHOT"
[ "$SEEN" = start ] || fail "expected the start page after a click beside the button, got $SEEN ($LAST_DISTANCES)"
say "click beside the button ignored"

# The middle of the start button (560..720 x 522..570 of the picture).
read -r x y <<<"$(to_window 640 546)"
say "clicking the start button at window $x,$y"
xdotool mousemove "$x" "$y"
xdotool click 1
wait_for_screen playing 20
say "playing"

keys alt+F4
wait_for_exit 20
[ "$GAME_STATUS" -eq 0 ] || fail "expected exit status 0 after closing the window, got $GAME_STATUS"
count="$(sql "select count(*) from scores where id > $before_id and name in ('M', 'noname');")"
[ "$count" -eq 0 ] || fail "expected no new row after leaving a running game, got $count"
if grep -q 'Fehler' "$WORK/game.err"; then
    fail "expected no error report on standard error, got: $(cat "$WORK/game.err")"
fi

say "passed"
FAILED=0
