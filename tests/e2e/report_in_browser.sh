#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# From a real game to the parents' page: a game played in a real window,
# where every task of the 1-10 tables gets answered for a while and then the
# apples are left to reach the horses until the game is over; then
# ombrelux-report writes the page for that child, headless Chromium shows it,
# and the states it shows agree with what the game stored: a fact that was
# only ever answered is not "unseen", and one whose last apple reached a
# horse is "practice". The page must load nothing from outside.
#
# Usage: report_in_browser.sh RUN_DIR GAME DATA_DIR REPORT [ART_DIR]
RUN_DIR="$1"
GAME="$2"
DATA_DIR="$3"
REPORT="$4"
ART_DIR="${5:-}"
CASE=report
source "$(dirname "$0")/session.sh"
source "$(dirname "$0")/../report/browser.sh"

expect_eq() {
    [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
find_browser || fail "missing tool: chromium (scripts/packages-test.txt lists it; scripts/test installs it)"

NAME='Lernprobe'
OWN_NAMES=("$NAME")

prepare_data_folder
make_references
start_x
start_game
wait_for_window 30
wait_for_screen start 30
type_text "$NAME"
keys F5
wait_for_screen playing 20
say "playing"

# Every product of the 1-10 tables, each followed by Space: whatever apple is
# on the screen gets struck. Half a minute of that, then no more answers.
products="$(for a in $(seq 10); do for b in $(seq 10); do echo $((a * b)); done; done | sort -un)"
round=()
for p in $products; do
    for ((i = 0; i < ${#p}; i++)); do round+=("${p:i:1}"); done
    round+=(space)
done
end=$((SECONDS + 30))
while [ "$SECONDS" -lt "$end" ]; do
    xdotool key --delay 12 "${round[@]}"
done
say "answered for 30 s; now the apples reach the horses"

timeout_at=$((SECONDS + 240))
until [ "$(sql "select count(*) from games where name = '$NAME' and ending = 'gameover';" 2>/dev/null || echo 0)" -ge 1 ]; do
    [ "$SECONDS" -lt "$timeout_at" ] || fail "expected the game to end within 240 s, got no stored record"
    sleep 1
done
wait_for_screen gameover 20
keys Escape
wait_for_exit 20
[ "$GAME_STATUS" -eq 0 ] || fail "expected exit status 0 after Escape, got $GAME_STATUS"

mine="select o.id, o.lhs, o.rhs, o.outcome from outcomes o join games g on g.id = o.game
      where g.name = '$NAME' and o.op = 'x' and o.lhs <= 10 and o.rhs <= 10"
answered="$(sql "select lhs || 'x' || rhs from ($mine) group by lhs, rhs
                 having sum(outcome <> 'answered') = 0 limit 1;")"
missed="$(sql "select lhs || 'x' || rhs from ($mine) where id in
                 (select max(id) from ($mine) group by lhs, rhs) and outcome = 'horse' limit 1;")"
say "stored: $(sql "select count(*) || ' outcomes, ' || sum(outcome = 'answered') || ' answered' from ($mine);")"
[ -n "$answered" ] || fail "expected at least one task answered in the game, got none"
[ -n "$missed" ] || fail "expected at least one apple on a horse as a task's last outcome, got none"
say "answered: $answered, last on a horse: $missed"

page="$WORK/lernstand.html"
"$REPORT" --database "$DB" --name "$NAME" --output "$page" >"$WORK/report.log" 2>&1 ||
    fail "expected ombrelux-report to write the page, got: $(cat "$WORK/report.log")"

dump_page "$page" || fail "expected chromium to load the page, got: $(tail -3 "$WORK/browser.log")"
check_nothing_outside
section_of "$NAME"
got="$(state_of "$answered")"
[ -n "$got" ] && [ "$got" != unseen ] || fail "expected $answered to be seen (answered in the game), got '${got:-no cell}'"
say "page: $answered is $got"
got="$(state_of "$missed")"
[ "$got" = practice ] || fail "expected $missed to be practice (its last apple reached a horse), got '${got:-no cell}'"
say "page: $missed is practice"

# The page, its screenshot and its print stay beside the build for a look.
shown="${ART_DIR:-$WORK/shown}"
mkdir -p "$shown"
cp "$page" "$shown"/
shoot_and_print "$page" "$shown"
say "page, screenshot and print kept in $shown"
FAILED=0
say "passed"
