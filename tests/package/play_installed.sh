#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# One whole game of the installed package in a real window, started the way
# the menu starts it: the Exec line of its desktop entry, in the folder of
# its Path line, as a player of the group games (a throwaway user id, no
# account). Types a name, starts with F5, lets the apples reach the horses
# until the game is over, waits for the row in the shared table, and ends
# with Escape. Run by scripts/test-stages/60-package.sh, as root.
#
# Usage: play_installed.sh DESKTOP_ENTRY DATA_DIR PLAYER_UID [ART_DIR]
DESKTOP_ENTRY="$1"
DATA_DIR="$2"
PLAYER_UID="$3"
ART_DIR="${4:-}"
CASE=package

desktop_key() {
    sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$1"'=//p}' "$DESKTOP_ENTRY" | head -n 1
}
RUN_DIR="$(desktop_key Path)"
GAME="$(desktop_key Exec)"
source "$(dirname "$0")/../e2e/session.sh"

[ -n "$RUN_DIR" ] || fail "expected a Path line in $DESKTOP_ENTRY, got none"
[[ "$GAME" =~ ^/[A-Za-z0-9/._-]+$ ]] || fail "expected a plain program path on the Exec line, got '$GAME'"
games_gid="$(getent group games | cut -d: -f3)"
[ -n "$games_gid" ] || fail "expected a group games, got none"

STORED_NAME=Paket
make_references
before_id="$(max_id)"

# The player's own home, so that nothing of the game lands in root's.
home="$WORK/home"
mkdir -p "$home"
chown "$PLAYER_UID:$PLAYER_UID" "$home"
chmod 0755 "$WORK"

start_x
start_game setpriv --reuid "$PLAYER_UID" --regid "$PLAYER_UID" --groups "$games_gid" \
    env HOME="$home" XDG_CONFIG_HOME="$home" XDG_CACHE_HOME="$home" XDG_DATA_HOME="$home"
wait_for_window 30
wait_for_screen start 30
type_text "$STORED_NAME"
keys F5
wait_for_screen playing 20
say "playing"

wait_for_row "$STORED_NAME" "$before_id" 240
IFS='|' read -r row_id row_name row_score <<<"$NEW_ROW"
say "stored: id $row_id, name '$row_name', score $row_score"
wait_for_screen gameover 20

keys Escape
wait_for_exit 20
[ "$GAME_STATUS" -eq 0 ] || fail "expected exit status 0 after Escape, got $GAME_STATUS"
if grep -q 'Fehler' "$WORK/game.err"; then
    fail "expected no error report on standard error, got: $(cat "$WORK/game.err")"
fi
say "passed"
FAILED=0
