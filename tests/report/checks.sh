# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that go on after a failure, for the report's test scripts (sourced,
# never run on its own): each failure is printed and counted in failures;
# the script ends with status 1 when failures is not 0.

failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect_eq WHAT EXPECTED GOT
expect_eq() {
    if [ "$2" != "$3" ]; then
        fail "$1: expected '$2', got '$3'"
    fi
}
