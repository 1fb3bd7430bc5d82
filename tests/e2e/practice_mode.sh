#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Practice mode in a real window, started with the arguments of the menu
# entry "Ombrelux Üben": the "Übungsmodus" mark shows in the sky of the start
# page and during play, a game starts, a missed apple's task stands solved
# above the horses, and Escape ends the program with status 0. The
# screenshots are kept in the artifacts folder.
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

# The share of the plate's colour (that of the mark) in the band above the
# horses where a missed task stands solved.
plate_share() {
    "$IM_CONVERT" "$LAST_SHOT" -crop "$(crop_of 0 310 800 62)" +repage -fuzz 6% -fill black \
        -opaque '#2d2058' -fill white +opaque black -negate -format '%[fx:mean]' info:
}

type_text "Uli"
keys F5
wait_for_screen playing 20
shot playing-start
before="$(plate_share)"
# A few apples have come by now.
sleep 12
shot playing
expect_mark "playing screen"
[ -n "$ART_DIR" ] && cp "$LAST_SHOT" "$ART_DIR/playing.png"

# Nobody answers: the first apple reaches a horse or falls out, and its task
# stands solved above the horses for two seconds.
solved=""
for _ in $(seq 60); do
    shot solved
    share="$(plate_share)"
    if awk -v a="$share" -v b="$before" 'BEGIN { exit !(a > b + 0.02) }'; then
        solved="$LAST_SHOT"
        break
    fi
    sleep 0.5
done
[ -n "$solved" ] || fail "expected a solved task above the horses after a miss, got none (plate share $share, before $before)"
say "solved task shown (plate share $before -> $share)"
[ -n "$ART_DIR" ] && cp "$solved" "$ART_DIR/solved.png"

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
