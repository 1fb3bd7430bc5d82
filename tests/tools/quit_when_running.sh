#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the game (or its launcher, which execs it) and asks it to quit the
# way the desktop does, with SIGTERM, once it can hear that: once SDL has
# started and turns SIGTERM into its quit request (the process catches the
# signal), and has run on for a second. So the game is asked when it is
# up, however slow the machine, and never killed on the way up. Ends with
# the game's own exit status; one that never comes up within two minutes,
# or does not end within a minute of being asked, is killed (status 137).
#
# Usage: quit_when_running.sh COMMAND [ARGUMENT...]
set -uo pipefail
"$@" &
pid=$!
asked=0
for ((tick = 0; tick < 1200; tick++)); do
    kill -0 "$pid" 2>/dev/null || break
    caught="$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)"
    # SIGTERM is signal 15: bit 14 of the mask.
    if [ -n "$caught" ] && (((16#$caught >> 14) & 1)); then
        # It runs on for a while; one that ends by itself meanwhile is not asked.
        for ((run = 0; run < 10; run++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -TERM "$pid" 2>/dev/null
        asked=1
        break
    fi
    sleep 0.1
done
if [ "$asked" -eq 1 ]; then
    for ((tick = 0; tick < 600; tick++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
fi
kill -KILL "$pid" 2>/dev/null
wait "$pid"
