#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A short run of the frame benchmark, so the figures show in the test log.
# Timings are only printed, never judged (a shared CI machine is too noisy
# for that); the stage fails when a steady frame allocates on the heap, when
# the seeded simulation of children playing the real game misses its goals
# (counts, not timings: practice mode needing more than half the normal
# game's days, "sicher" facts not truly known, a share struck outside the
# band), or when a benchmark cannot run at all.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build-tests}"
bench="$build/ombrelux_bench"
if [ ! -x "$bench" ]; then
    echo "50-bench: $bench is missing (build first)" >&2
    exit 1
fi

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout -s KILL 300 "$bench" --quick | tee "$log" || status=$?

if ! grep -qx 'allocations per steady frame: 0' "$log"; then
    echo "50-bench: steady frames allocate on the heap (expected 'allocations per steady frame: 0')" >&2
    exit 1
fi
if [ "$status" -ne 0 ]; then
    echo "50-bench: the benchmark ended with status $status" >&2
    exit 1
fi

# The Lernstand report on a school year of a whole class: printed only.
report_bench="$build/ombrelux_report_bench"
if [ ! -x "$report_bench" ]; then
    echo "50-bench: $report_bench is missing (build first)" >&2
    exit 1
fi
if ! timeout -s KILL 300 "$report_bench" --quick; then
    echo "50-bench: the report benchmark could not run" >&2
    exit 1
fi

# Practice mode against the normal game, simulated children playing the real
# game headless; it fails beyond the goals (doc/benchmarks.md, "Does practice mode teach
# faster?").
practice_bench="$build/ombrelux_practice_bench"
if [ ! -x "$practice_bench" ]; then
    echo "50-bench: $practice_bench is missing (build first)" >&2
    exit 1
fi
if ! env -u DISPLAY -u WAYLAND_DISPLAY timeout -s KILL 600 "$practice_bench" --quick; then
    echo "50-bench: practice mode misses a goal of the simulation, or its benchmark could not run" >&2
    exit 1
fi
