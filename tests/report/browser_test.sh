#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Lernstand page in a real browser (registered by tests/report_browser.cmake):
# a made-up school year for three children plus a child with known facts,
# ombrelux-report --output, then headless Chromium reads the page: the
# states of chosen cells from the DOM, no request to anything outside the
# file, a screenshot and a print to PDF on A4 with each child on its own
# page. The screenshot, the PDF and its first pages as pictures stay in the
# artifact folder to be looked at.
#
# Usage: browser_test.sh REPORT SAMPLE_RECORD ARTIFACT_FOLDER
# Exit status: 0 passed, 1 failed, 77 skipped (no chromium).
set -uo pipefail

report="$1"
sample="$2"
artifacts="$3"
# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/ombrelux-report-browser.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
# shellcheck source=browser.sh
. "$(dirname "$0")/browser.sh"

skip_without_browser
for tool in sqlite3 timeout; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: missing $tool" >&2; exit 1; }
done

work="$WORK"
rm -rf "$artifacts"
mkdir -p "$artifacts"

# --- the database ------------------------------------------------------------
db="$work/scores.db"
"$sample" "$db" 3 1500 || { echo "FAIL: the sample record could not be written" >&2; exit 1; }
# Zora, the last section, with facts whose states are known: 7 x 8 answered
# quickly three times over yesterday and today (sure for a week), 6 x 6
# quickly once five days ago (its chance of recall has fallen below 90 %:
# due), 8 x 7 answered slowly, 56 : 7 reached a horse, 9 x 9 fell out, 3 x 3
# missed twice and then answered (answered last: learning); everything else
# unseen.
now="$(date +%s)"
sqlite3 "$db" <<SQL || { echo "FAIL: could not add the known facts" >&2; exit 1; }
insert into games(name, started, ended, score, wrongAnswers, ending)
  values('Zora', $((now - 5 * 86400)), $((now - 5 * 86400 + 300)), 900, 0, 'gameover');
insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds, ownSeconds) values
  ((select max(id) from games), 6, 'x', 6, 36, 10, 'answered', 6.0, 2.0);
insert into games(name, started, ended, score, wrongAnswers, ending)
  values('Zora', $((now - 86400 - 60)), $((now - 86400 + 240)), 700, 0, 'gameover');
insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds) values
  (last_insert_rowid(), 7, 'x', 8, 56, 10, 'answered', 4.0);
insert into games(name, started, ended, score, wrongAnswers, ending)
  values('Zora', $((now - 60)), $((now + 240)), 1200, 1, 'gameover');
insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds) values
  (last_insert_rowid(), 7, 'x', 8, 56, 10, 'answered', 4.0);
insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)
  select game, 7, 'x', 8, 56, 10, 'answered', 3.0 from outcomes where id = last_insert_rowid();
insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)
  select game, 8, 'x', 7, 56, 10, 'answered', 17.0 from outcomes where id = last_insert_rowid();
insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)
  select game, 56, ':', 7, 8, 10, 'horse', null from outcomes where id = last_insert_rowid();
insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)
  select game, 9, 'x', 9, 81, 10, 'fell', null from outcomes where id = last_insert_rowid();
insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)
  select game, 3, 'x', 3, 9, 10, 'horse', null from outcomes where id = last_insert_rowid();
insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)
  select game, 3, 'x', 3, 9, 10, 'fell', null from outcomes where id = last_insert_rowid();
insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)
  select game, 3, 'x', 3, 9, 10, 'answered', 6.0 from outcomes where id = last_insert_rowid();
insert into scores(name, score) values('Zora', 900), ('Zora', 700), ('Zora', 1200);
SQL

page="$work/lernstand.html"
"$report" --database "$db" --output "$page" >/dev/null || { echo "FAIL: ombrelux-report failed" >&2; exit 1; }
cp "$page" "$artifacts/lernstand.html"

# --- the browser -------------------------------------------------------------
dump_page "$page" || { cat "$work/browser.log" >&2; echo "FAIL: chromium gave no DOM" >&2; exit 1; }

section_of Zora
expect_eq "7x8 (three quick answers on two days)" mastered "$(state_of 7x8)"
expect_eq "6x6 (answered quickly once, five days ago)" due "$(state_of 6x6)"
expect_eq "8x7 (one slow answer)" learning "$(state_of 8x7)"
expect_eq "56:7 (reached a horse)" practice "$(state_of 56:7)"
expect_eq "9x9 (fell out)" practice "$(state_of 9x9)"
expect_eq "3x3 (two misses, then answered)" learning "$(state_of 3x3)"
expect_eq "2x2 (never asked)" unseen "$(state_of 2x2)"
expect_eq "cells in Zora's grids" 200 "$(grep -o '<td class="[a-z]*" data-fact=' "$work/section.html" | wc -l)"
expect_eq "sections" 4 "$(grep -c '<section class="child"' "$work/dom.html")"

check_nothing_outside
shoot_and_print "$page" "$artifacts"

finish "$artifacts"
