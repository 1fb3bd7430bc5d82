#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Nothing leaves the machine without a class server: the game, the report,
# the class service and the tool of the data-protection duties run in a
# network namespace of this test's own (loopback up, no other interface),
# with no class server configured (no service file anywhere libpq or the
# programs look, an empty home), each under strace. Any socket other than
# a Unix socket, any connection or datagram to an Internet address, and any
# connection to a Unix socket outside the short list of the machine's own
# services below fails the test: the namespace keeps a slip from reaching a
# network, the trace shows that it was tried. So the game never even makes
# an AF_INET socket.
#
# Every case is one line of the table at the end: a name, "need" (the
# program must be there) or "when-built" (a program that is not built yet
# is skipped with a message), the exit status it must end with, and the
# command.
#
# Usage: no_network.sh WORK_FOLDER
# Environment: OMBRELUX_BIN (the build folder with the programs and the
# game's pictures), OMBRELUX_SCRIPTED_GAME, OMBRELUX_QUIT_WHEN_RUNNING.
# Ends with 77 (skipped) only where no network namespace can be made.
set -uo pipefail

work="$1"
bin="${OMBRELUX_BIN:?}"
skip_status=77

if [ "${OMBRELUX_IN_NAMESPACE:-}" != 1 ]; then
    for tool in strace ip unshare sqlite3; do
        command -v "$tool" >/dev/null || {
            echo "no_network: FAIL: $tool is missing (scripts/packages-test.txt)" >&2
            exit 1
        }
    done
    rm -rf "$work"
    mkdir -p "$work"
    # Root makes the namespace directly; anyone else (and root where that
    # is refused, as in some containers) inside a user namespace of its own.
    for how in -n -rn; do
        [ "$how" = -n ] && [ "$(id -u)" -ne 0 ] && continue
        if unshare "$how" true 2>"$work/unshare.err"; then
            exec env OMBRELUX_IN_NAMESPACE=1 unshare "$how" bash "$0" "$@"
        fi
    done
    echo "no_network: SKIPPED: no network namespace can be made here (unshare -n and -rn: $(tr '\n' ' ' <"$work/unshare.err"))"
    exit "$skip_status"
fi

failures=0
say() { echo "no_network: $*"; }
fail() {
    echo "no_network: FAIL: $*" >&2
    failures=$((failures + 1))
}

# --- the namespace: loopback up, nothing else ------------------------------------
ip link set lo up || fail "could not bring loopback up"
interfaces="$(ip -o link show | awk -F': ' '{ print $2 }' | tr '\n' ' ')"
[ "$interfaces" = "lo " ] || fail "expected only the interface lo, got: $interfaces"

# --- no class server anywhere a program looks ---------------------------------------
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$work/no-service"
export PGSERVICEFILE="$work/no-service/pg_service.conf" PGSYSCONFDIR="$work/no-service"
unset PGHOST PGHOSTADDR PGPORT PGDATABASE PGUSER PGSERVICE DISPLAY WAYLAND_DISPLAY \
    DBUS_SESSION_BUS_ADDRESS LANGUAGE LC_ALL LC_MESSAGES LANG
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
data="$work/data"
db="$data/Kvimbo/score/scores.db"
mkdir -p "$data/Kvimbo/score"

# Unix sockets of the machine's own services a library may ask (glibc's
# name service cache, the journal); never a database server's.
local_socket() {
    case "$1" in
    /var/run/nscd/socket | /run/nscd/socket | /run/systemd/journal/* | /dev/log) return 0 ;;
    *) return 1 ;;
    esac
}

# check_trace NAME LOG: fails for every network socket, every connection or
# datagram to an Internet address and every Unix socket not of the machine.
check_trace() {
    local name="$1" log="$2" line path
    while IFS= read -r line; do
        case "$line" in
        *"socket(AF_UNIX"* | *"socketpair(AF_UNIX"* | *"socket(AF_LOCAL"*) ;;
        # The kernel's device events (SDL watches for joysticks): no network.
        *"socket(AF_NETLINK,"*"NETLINK_KOBJECT_UEVENT)"*) ;;
        *socket\(* | *socketpair\(*) fail "$name opened a socket that is not a Unix socket: $line" ;;
        *sa_family=AF_INET* | *sa_family=AF_PACKET*)
            fail "$name addressed the network: $line" ;;
        *"connect("*sa_family=AF_UNIX*)
            path="$(sed -n 's/.*sun_path=\(@\?"[^"]*"\).*/\1/p' <<<"$line" | tr -d '"')"
            local_socket "$path" || fail "$name connected to the Unix socket $path: $line"
            ;;
        esac
    done < <(grep -E '(socket|socketpair|connect|sendto|sendmsg|sendmmsg|bind)\(' "$log")
}

# run_case NAME STATUS COMMAND...
ran=0
run_case() {
    local name="$1" expected="$2"
    shift 2
    if [ ! -x "$1" ]; then
        fail "$name: expected the program $1, got none"
        return
    fi
    local log="$work/$name.trace"
    (cd "$game_dir" && strace -f -qq -o "$log" \
        -e trace=socket,socketpair,connect,bind,sendto,sendmsg,sendmmsg "$@") >"$work/$name.out" 2>&1
    local status=$?
    if [ "$status" -ne "$expected" ]; then
        fail "$name: expected status $expected, got $status: $(tail -n 5 "$work/$name.out")"
    fi
    check_trace "$name" "$log"
    ran=$((ran + 1))
    say "$name: $(grep -cE '(socket|connect|sendto|sendmsg)\(' "$log") socket call(s) traced"
}

game_dir="$work/game"
mkdir -p "$game_dir"
for folder in ImgData Sound fonts; do ln -s "$bin/$folder" "$game_dir/$folder"; done
scripted="${OMBRELUX_SCRIPTED_GAME:?}"
quit="${OMBRELUX_QUIT_WHEN_RUNNING:?}"

# The cases, in order: two games and a practice game make the record the
# report and the tool then read; the tool deletes the child last.
# name                 status command
run_case game                   0 "$scripted" "$game_dir" "$data" Netz
run_case practice_game          0 "$scripted" "$game_dir" "$data" Netz --ueben
run_case game_program           0 "$quit" "$bin/ombrelux"   # its start page, on the build's score file
run_case report                 0 "$bin/ombrelux-report" --database "$db" --output "$work/lernstand.html" \
                                  --csv "$work/lernstand.csv" --arbeitsblaetter "$work/blaetter.html"
run_case class_service          1 "$bin/ombrelux-klassendienst" --check \
                                  --config "$work/no-service/klassendienst.conf" --state "$work/state"

# The games were played and read: the trace watched real work.
games="$(sqlite3 "$db" "select count(*) from games where name = 'Netz';" 2>&1)"
[ "$games" = 4 ] || fail "expected the scripted games' 4 recorded games of Netz, got: $games"
grep -q 'data-name="Netz"' "$work/lernstand.html" 2>/dev/null ||
    fail "expected Netz on the report's page, got none"

verwalten=("$bin/ombrelux-verwalten" --database "$db" --einstellungen "$work/no-service/aufbewahrung.conf")
run_case verwalten_auskunft     0 "${verwalten[@]}" auskunft Netz --output "$work/auskunft"
run_case verwalten_aufbewahrung 0 "${verwalten[@]}" aufbewahrung
run_case verwalten_loeschen     0 "${verwalten[@]}" loeschen Netz --ja
games="$(sqlite3 "$db" "select count(*) from games where name = 'Netz';" 2>&1)"
[ "$games" = 0 ] || fail "expected the tool to have deleted the games of Netz, got: $games"

if [ "$failures" -gt 0 ]; then
    say "$failures check(s) failed"
    exit 1
fi
say "passed: $ran command(s), no network touched"
