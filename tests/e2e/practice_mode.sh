#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Practice mode in a real window, started with the arguments of the menu
# entry "Ombrelux Üben": the "Übungsmodus" mark shows in the sky of the start
# page and during play, a game starts, and Escape ends the program with
# status 0. The screenshots are kept in the artifacts folder.
#
# Usage: practice_mode.sh RUN_DIR GAME DATA_DIR [ART_DIR]
RUN_DIR="$1"
GAME="$2"
DATA_DIR="$3"
ART_DIR="${4:-}"
CASE=practice
source "$(dirname "$0")/session.sh"

# The menu entry's Exec is the launcher followed by these arguments.
ENTRY="$(dirname "$0")/../../dist/ombrelux-ueben.desktop.in"
exec_line="$(sed -n 's/^Exec=@OMBRELUX_DESKTOP_EXEC@//p' "$ENTRY")"
read -r -a GAME_ARGS <<<"$exec_line"
[ "${GAME_ARGS[*]}" = "--ueben" ] || fail "expected the menu entry to pass --ueben, got '${GAME_ARGS[*]}'"

OWN_NAMES=("Uli")
prepare_data_folder
make_references

# The mark: a dark plate with white letters where the picture has bright sky.
expect_mark() {
    local where="$1" stats mean max
    stats="$("$IM_CONVERT" "$LAST_SHOT" -crop "$(crop_of 702 50 70 16)" +repage -colorspace Gray \
        -format '%[fx:mean] %[fx:maxima]' info:)"
    read -r mean max <<<"$stats"
    awk -v m="$mean" -v x="$max" 'BEGIN { exit !(m < 0.4 && x > 0.8) }' ||
        fail "expected the Übungsmodus mark on the $where (dark plate, white letters), got mean $mean, brightest $max"
    say "mark on the $where (mean $mean, brightest $max)"
}

start_x
start_game
wait_for_window 30
wait_for_screen start 30
expect_mark "start page"
[ -n "$ART_DIR" ] && mkdir -p "$ART_DIR" && cp "$LAST_SHOT" "$ART_DIR/start.png"

type_text "Uli"
keys F5
wait_for_screen playing 20
# A few apples have come by now.
sleep 12
shot playing
expect_mark "playing screen"
[ -n "$ART_DIR" ] && cp "$LAST_SHOT" "$ART_DIR/playing.png"

keys Escape
wait_for_exit 20
[ "$GAME_STATUS" -eq 0 ] || fail "expected exit status 0 after Escape, got $GAME_STATUS"
if grep -q 'Fehler' "$WORK/game.err"; then
    fail "expected no error report on standard error, got: $(cat "$WORK/game.err")"
fi
practice="$(sql "select group_concat(practice) from games where name = 'Uli';")"
[ "$practice" = "1" ] || [ "$practice" = "" ] ||
    fail "expected Uli's game recorded as practice, got '$practice'"

say "passed"
FAILED=0
