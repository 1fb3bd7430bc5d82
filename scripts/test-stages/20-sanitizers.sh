#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The whole test suite once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (into build-asan/, or the folder given as the
# first argument). Any finding fails the run: a memory error or undefined
# behaviour stops the program at once, and a leak found when a program ends
# (the test binary, the game run as a child, the helper programs) fails it.
# Left out here: the tests with the real game in an X window (label e2e),
# the valgrind run (leak: valgrind cannot run a sanitized program), the
# install checks (packaging, no code of ours runs differently there), the
# no-network test (network: its programs run under strace, and
# LeakSanitizer cannot run in a traced process; the calls it watches are
# the same without the sanitizers), the pages in the browser (browser and
# audit: the report program they run is the one the unit tests here run
# whole, page, CSV and worksheets, in every language; the browser's own
# minutes are what they add), the guides' commands (docs: they name the
# benchmarks, which this build leaves out).
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
build="${1:-build-asan}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs="$(nproc)"
start=$SECONDS

# -O1: what the sanitizers are made for, and quicker to build than -O2. No
# benchmarks: none runs here (50-bench runs them from the test build).
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DOMBRELUX_SANITIZE=ON -DOMBRELUX_BENCH=OFF \
    -DOMBRELUX_ASSETS="${OMBRELUX_ASSETS:-ON}" \
    -DOMBRELUX_DATA_DIR="$build/data"
cmake --build "$build" -j"$jobs"

# What the libraries below the game keep until the process ends, and only
# that: each entry names a library frame, never one of ours.
supp="$build/lsan.supp"
cat >"$supp" <<'EOF'
# No entries: under SDL's dummy video and audio drivers, which every test
# here uses, no library keeps memory that LeakSanitizer reports. Should one
# do so somewhere, it goes here by its library's name (leak:libname.so)
# with a comment on what it holds, never by a function of the game.
EOF

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$supp:print_suppressions=0"

(cd "$build" && ctest --output-on-failure -j"$jobs" -LE '^(e2e|leak|install|bench|network|browser|audit|docs)$')
echo "20-sanitizers: passed in $((SECONDS - start)) s"
