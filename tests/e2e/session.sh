# SPDX-License-Identifier: GPL-3.0-or-later
# Shared part of the tests that play the real game in a real X window
# (sourced by the case scripts, never run on its own).
#
# A case script sets these before sourcing:
#   RUN_DIR   the build folder: the executable's working folder, with
#             ImgData/, Sound/ and fonts/
#   GAME      the ombrelux executable
#   DATA_DIR  the data folder the build was made for (never the machine's)
#   CASE      a short name for messages and the folder of failure pictures
#   ART_DIR   where screenshots of a failed run are kept (optional)
#   GAME_ARGS the game's command-line arguments (optional array)
#
# It gives: its own X server (Xvfb on a free display, 1280x800) with openbox
# in it, the game started in it, screenshots sorted into the game's screens,
# the database in the data folder, and a clean-up that ends everything this
# test started, also when it fails.

set -euo pipefail

# The screen of the X server; a case may choose another size before sourcing.
SCREEN_W="${SCREEN_W:-1280}"
SCREEN_H="${SCREEN_H:-800}"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/ombrelux-e2e-XXXXXX")"
DB="$DATA_DIR/Kvimbo/score/scores.db"
XVFB_PID=""
WM_PID=""
GAME_PID=""
LAST_SHOT=""
FAILED=1
# Rows this case stores go under these names (scores and the learning
# record); they are removed again at the end.
OWN_NAMES=()

say() {
    printf '[%s %s] %s\n' "$(date +%T)" "$CASE" "$*"
}

fail() {
    say "FAILED: $*" >&2
    exit 1
}

need_tools() {
    local tool missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    [ "${#missing[@]}" -eq 0 ] ||
        fail "missing tools: ${missing[*]} (scripts/packages-test.txt lists the packages; scripts/test installs them)"
}

# ImageMagick: Debian's own binaries when they are there.
IM_CONVERT=convert
command -v convert-im6.q16 >/dev/null 2>&1 && IM_CONVERT=convert-im6.q16
IM_COMPARE=compare
command -v compare-im6.q16 >/dev/null 2>&1 && IM_COMPARE=compare-im6.q16
IM_IMPORT=import
command -v import-im6.q16 >/dev/null 2>&1 && IM_IMPORT=import-im6.q16

need_tools Xvfb openbox xdotool xprop sqlite3 "$IM_CONVERT" "$IM_COMPARE" "$IM_IMPORT"

# Ends one process this test started: politely, then for sure.
end_process() {
    local pid="$1" i
    [ -n "$pid" ] || return 0
    kill -0 "$pid" 2>/dev/null || return 0
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [ "$FAILED" -ne 0 ] && [ -n "${ART_DIR:-}" ]; then
        mkdir -p "$ART_DIR"
        cp "$WORK"/*.png "$WORK"/game.err "$WORK"/*.log "$ART_DIR"/ 2>/dev/null || true
        say "screenshots and logs of this run kept in $ART_DIR"
    fi
    if [ "$FAILED" -ne 0 ] && [ -s "$WORK/game.err" ]; then
        say "standard error of the game:"
        sed 's/^/    /' "$WORK/game.err" | tail -n 40
    fi
    end_process "$GAME_PID"
    end_process "$WM_PID"
    end_process "$XVFB_PID"
    forget_own_rows
    # A case's own clean-up, when it has one.
    if declare -F case_cleanup >/dev/null; then
        case_cleanup
    fi
    rm -rf "$WORK"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

sql() {
    sqlite3 -batch -noheader -cmd '.timeout 5000' "$DB" "$@"
}

# Removes the rows stored under this case's names: left from an earlier run
# before the test, its own after it. No other row is ever touched.
forget_own_rows() {
    local name
    [ -f "$DB" ] || return 0
    for name in "${OWN_NAMES[@]}"; do
        sql "delete from scores where name = '$name';" 2>/dev/null || true
        # The learning record of the same games (its tables may not exist yet).
        sql "delete from outcomes where game in (select id from games where name = '$name');
             delete from games where name = '$name';" 2>/dev/null || true
    done
}

# The score folder the game expects (it never creates folders itself).
prepare_data_folder() {
    case "$DATA_DIR" in
    /var/games | /var/games/*) fail "refusing to use the machine's score folder $DATA_DIR" ;;
    esac
    mkdir -p "$DATA_DIR/Kvimbo/score"
    # The game makes the table on start; make it here too, so the queries
    # before the first start have something to read.
    sql "create table if not exists scores (id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0);"
    forget_own_rows
}

max_id() {
    sql "select coalesce(max(id), 0) from scores;"
}

# The best three as the game's highscore panel asks for them.
best_three() {
    sql "select id, name, score from scores order by score desc limit 3;"
}

# ------------------------------------------------------------------ X server

start_x() {
    local i
    # -displayfd: the server takes the first free display and tells us which.
    Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -nolisten tcp -noreset \
        3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for i in $(seq 300); do
        [ -s "$WORK/display" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
        sleep 0.1
    done
    [ -s "$WORK/display" ] || fail "expected Xvfb to name its display within 30 s, got nothing"
    DISPLAY=":$(tr -d '[:space:]' <"$WORK/display")"
    export DISPLAY
    unset WAYLAND_DISPLAY XAUTHORITY
    say "Xvfb on $DISPLAY"

    # A window manager: without one SDL's full-screen window gets neither
    # its size nor the focus nor mouse events.
    XDG_CONFIG_HOME="$WORK" XDG_CACHE_HOME="$WORK" XDG_DATA_HOME="$WORK" \
        openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    for i in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$WM_PID" 2>/dev/null || fail "openbox did not start: $(cat "$WORK/openbox.log")"
        sleep 0.1
    done
    fail "expected openbox to be ready within 30 s, got no window manager"
}

# Starts the game from the build folder; a wrapper (valgrind) may go before
# it. No sound card, and a session bus address that leads nowhere: without
# one, D-Bus would start a bus daemon of its own that outlives the test.
start_game() {
    (
        cd "$RUN_DIR"
        exec env SDL_AUDIODRIVER=dummy DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-session-bus" \
            "$@" "$GAME" ${GAME_ARGS[@]+"${GAME_ARGS[@]}"} </dev/null >"$WORK/game.out" 2>"$WORK/game.err"
    ) &
    GAME_PID=$!
    say "game started (pid $GAME_PID)"
}

# Waits for the game's window and gives it the focus.
wait_for_window() {
    local timeout="$1" wid
    wid="$(timeout "$timeout" xdotool search --sync --onlyvisible --name '^Ombrelux$')" ||
        fail "expected a visible window named Ombrelux within $timeout s, got none"
    wid="${wid%%$'\n'*}"
    timeout 10 xdotool windowactivate --sync "$wid" >/dev/null 2>&1 || true
    say "window $wid: $(xwininfo -id "$wid" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')"
}

# Waits for the game to end by itself; its exit status in GAME_STATUS.
wait_for_exit() {
    local timeout="$1" tick
    for tick in $(seq $((timeout * 10))); do
        kill -0 "$GAME_PID" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$GAME_PID" 2>/dev/null && fail "the game was still running $timeout s after it was told to quit"
    GAME_STATUS=0
    wait "$GAME_PID" || GAME_STATUS=$?
    GAME_PID=""
}

# xdotool types into the focused window through XTEST, as a keyboard would.
keys() {
    xdotool key --delay 40 "$@"
}

type_text() {
    xdotool type --delay 60 "$1"
}

# ------------------------------------------------------------------ pictures

# The window shows the 800x600 picture letterboxed: on a screen of 4:3 or
# wider (as every case here uses) full height, bars left and right.
PIC_W=$(awk -v h="$SCREEN_H" 'BEGIN { printf "%d", h * 4 / 3 }')
PIC_X=$(awk -v w="$SCREEN_W" -v h="$SCREEN_H" 'BEGIN { printf "%d", (w - h * 4 / 3) / 2 + 0.5 }')

# A point of the 800x600 picture in window pixels: "x y".
to_window() {
    awk -v x="$1" -v y="$2" -v w="$SCREEN_W" -v h="$SCREEN_H" \
        'BEGIN { s = h / 600; printf "%d %d\n", (w - 800 * s) / 2 + x * s + 0.5, y * s + 0.5 }'
}

# A rectangle of the 800x600 picture as an ImageMagick crop geometry in
# window pixels.
crop_of() {
    awk -v x="$1" -v y="$2" -v cw="$3" -v ch="$4" -v w="$SCREEN_W" -v h="$SCREEN_H" \
        'BEGIN { s = h / 600; printf "%dx%d+%d+%d\n", cw * s, ch * s, (w - 800 * s) / 2 + x * s + 0.5, y * s + 0.5 }'
}

SHOT_COUNT=0
# A screenshot of the whole screen; its file name in LAST_SHOT.
shot() {
    SHOT_COUNT=$((SHOT_COUNT + 1))
    LAST_SHOT="$WORK/$(printf '%03d' "$SHOT_COUNT")-$1.png"
    "$IM_IMPORT" -silent -window root "$LAST_SHOT" 2>/dev/null || fail "import could not take a screenshot"
}

# The game's three screens, each known by its background picture: a small
# copy of the picture part of a screenshot is compared with a small copy of
# each. Text, apples and horses on top change little at that size.
SCREENS=(start playing gameover)
declare -A SCREEN_PICTURE=([start]=startpage [playing]=baum [gameover]=gameover2)

make_references() {
    local name
    for name in "${SCREENS[@]}"; do
        "$IM_CONVERT" "$RUN_DIR/ImgData/${SCREEN_PICTURE[$name]}.bmp" -resize '160x120!' -depth 8 \
            "$WORK/ref-$name.ppm" || fail "cannot read ImgData/${SCREEN_PICTURE[$name]}.bmp"
    done
}

# Normalised RMSE (0 same .. 1 opposite) of two pictures of equal size, in
# DISTANCE. (compare's own status says "differs", so it is not looked at.)
distance() {
    local out
    out="$("$IM_COMPARE" -metric RMSE "$1" "$2" null: 2>&1 || true)"
    DISTANCE="$(sed -n 's/.*(\(.*\)).*/\1/p' <<<"$out")"
    [ -n "$DISTANCE" ] || fail "compare could not measure $1 against $2: $out"
}

# Which screen a screenshot shows, in SEEN: start, playing, gameover, or
# unknown when no picture is clearly the nearest. The distances in
# LAST_DISTANCES.
classify() {
    local small="$WORK/small.ppm" name best="" best_d=9 second_d=9
    "$IM_CONVERT" "$1" -crop "${PIC_W}x${SCREEN_H}+${PIC_X}+0" +repage -resize '160x120!' -depth 8 "$small"
    LAST_DISTANCES=""
    for name in "${SCREENS[@]}"; do
        distance "$small" "$WORK/ref-$name.ppm"
        LAST_DISTANCES+="$name=$DISTANCE "
        if awk -v a="$DISTANCE" -v b="$best_d" 'BEGIN { exit !(a < b) }'; then
            second_d="$best_d"
            best_d="$DISTANCE"
            best="$name"
        elif awk -v a="$DISTANCE" -v b="$second_d" 'BEGIN { exit !(a < b) }'; then
            second_d="$DISTANCE"
        fi
    done
    SEEN=unknown
    if awk -v a="$best_d" -v b="$second_d" 'BEGIN { exit !(a < 0.25 && b - a > 0.1) }'; then
        SEEN="$best"
    fi
}

# Polls screenshots until the screen shows the given screen.
wait_for_screen() {
    local want="$1" timeout="$2" deadline
    deadline=$((SECONDS + timeout))
    while :; do
        shot "$want"
        classify "$LAST_SHOT"
        [ "$SEEN" = "$want" ] && return 0
        [ "$SECONDS" -ge "$deadline" ] && break
        kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for the $want screen"
        sleep 0.3
    done
    fail "expected the $want screen within $timeout s, got $SEEN ($LAST_DISTANCES)"
}

# Number of pixels that differ between the same region of two screenshots,
# in DIFFERENT.
region_difference() {
    local geometry="$1" a="$2" b="$3"
    "$IM_CONVERT" "$a" -crop "$geometry" +repage "$WORK/region-a.png"
    "$IM_CONVERT" "$b" -crop "$geometry" +repage "$WORK/region-b.png"
    local out
    out="$("$IM_COMPARE" -metric AE -fuzz 3% "$WORK/region-a.png" "$WORK/region-b.png" null: 2>&1 || true)"
    [[ "$out" =~ ^[0-9.e+]+$ ]] || fail "compare could not measure the region $geometry: $out"
    DIFFERENT="$(awk -v n="$out" 'BEGIN { printf "%d", n }')"
}

# Polls screenshots until the given region differs from the same region of
# an earlier screenshot; the screenshot in LAST_SHOT.
wait_for_change() {
    local what="$1" geometry="$2" before="$3" timeout="$4" deadline
    deadline=$((SECONDS + timeout))
    while :; do
        shot "$what"
        region_difference "$geometry" "$before" "$LAST_SHOT"
        [ "$DIFFERENT" -gt 50 ] && return 0
        [ "$SECONDS" -ge "$deadline" ] && break
        sleep 0.3
    done
    fail "expected $what within $timeout s, got no change on screen ($DIFFERENT pixels differ)"
}

# Polls the database until a row stored under the given name after the row
# id given appears; "id|name|score" in NEW_ROW.
wait_for_row() {
    local name="$1" after="$2" timeout="$3" deadline
    deadline=$((SECONDS + timeout))
    while :; do
        NEW_ROW="$(sql "select id, name, score from scores where id > $after and name = '$name' order by id limit 1;" 2>/dev/null || true)"
        [ -n "$NEW_ROW" ] && return 0
        [ "$SECONDS" -ge "$deadline" ] && break
        kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended before it stored a score"
        sleep 1
    done
    fail "expected a stored row for $name within $timeout s, got none"
}
