# SPDX-License-Identifier: GPL-3.0-or-later
# Shared part of the tests that open a Lernstand page in headless Chromium
# (sourced by tests/report/browser_test.sh, and by any test that plays a game
# first and then looks at its page; never run on its own).
#
# A script sets before sourcing:
#   WORK       a folder of its own for profiles, logs and the DOM
# and has fail MESSAGE and expect_eq WHAT EXPECTED GOT.
#
# It gives:
#   find_browser                  sets BROWSER, or returns 1 without chromium
#   skip_without_browser          find_browser, or the script ends as skipped
#   finish ARTIFACTS              ends the script: passed, or failed with the
#                                 browser's log
#   run_browser NAME ARGS...      headless Chromium with a fresh profile
#   requests_outside NETLOG       requests a file:// page made for anything else
#   dump_page PAGE                WORK/dom.html and WORK/net.json of the page
#   section_of NAME               WORK/section.html: the DOM of NAME's section
#   state_of FACT                 data-state of the cell FACT in that section
#   check_nothing_outside         no request outside the file, and the check
#                                 itself shown to see an outside picture
#   shoot_and_print PAGE FOLDER   FOLDER/lernstand.png and .pdf (A4, at least
#                                 as many pages as sections plus one), and the
#                                 first printed pages as pictures

# Ends the script: passed, or failed with the end of the browser's log.
finish() {
    echo "artifacts: $1"
    if [ "$failures" -gt 0 ]; then
        echo "browser.log:" >&2
        tail -n 20 "$WORK/browser.log" >&2
        exit 1
    fi
    echo "passed"
    exit 0
}

# Ends the script as skipped (status 77) where there is no chromium.
skip_without_browser() {
    if ! find_browser; then
        echo "SKIP: no chromium (Debian package chromium, listed in scripts/packages-test.txt)"
        exit 77
    fi
}

find_browser() {
    local candidate
    for candidate in chromium chromium-browser; do
        if command -v "$candidate" >/dev/null 2>&1; then
            BROWSER="$(command -v "$candidate")"
            return 0
        fi
    done
    return 1
}

# A fresh profile each time, and none of the browser's own requests (its
# clock check included), so that every request in its network log would come
# from the page.
run_browser() {
    local name="$1"
    shift
    timeout -s KILL 90 "$BROWSER" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --disable-features=NetworkTimeServiceQuerying \
        --user-data-dir="$WORK/profile-$name" "$@" 2>>"$WORK/browser.log"
}

# The browser's own requests (updates, accounts) carry no file:// isolation
# key; those of the page do.
requests_outside() {
    grep '"network_isolation_key":"file://' "$1" | grep -oE '"url":"[a-z]+://[^"]*"' | grep -v '"url":"file://' |
        sort -u
}

dump_page() {
    run_browser dom --log-net-log="$WORK/net.json" --dump-dom "file://$1" >"$WORK/dom.html"
    [ -s "$WORK/dom.html" ]
}

section_of() {
    sed -n "/data-name=\"$1\"/,/<\\/section>/p" "$WORK/dom.html" >"$WORK/section.html"
}

state_of() {
    grep -o "data-fact=\"$1\" data-state=\"[a-z]*\"" "$WORK/section.html" | head -n 1 |
        sed 's/.*data-state="\([a-z]*\)"/\1/'
}

check_nothing_outside() {
    grep -q '<script' "$WORK/dom.html" && fail "the page holds a script"
    if [ -s "$WORK/net.json" ]; then
        expect_eq "requests outside the file" "" "$(requests_outside "$WORK/net.json")"
    else
        fail "chromium wrote no network log"
    fi
    # The same check sees a page that does load something from outside.
    printf '<!DOCTYPE html><p>x</p><img src="http://outside.invalid/a.png">\n' >"$WORK/outside.html"
    run_browser control --log-net-log="$WORK/control.json" --dump-dom "file://$WORK/outside.html" >/dev/null
    expect_eq "requests of a page with an outside picture" '"url":"http://outside.invalid/a.png"' \
        "$(requests_outside "$WORK/control.json")"
}

shoot_and_print() {
    local page="$1" folder="$2" sections info size pages
    sections="$(grep -c '<section class="child"' "$WORK/dom.html")"
    run_browser shot --window-size=1280,2600 --hide-scrollbars --screenshot="$folder/lernstand.png" \
        "file://$page" >/dev/null
    [ -s "$folder/lernstand.png" ] || fail "no screenshot"

    run_browser pdf --no-pdf-header-footer --print-to-pdf="$folder/lernstand.pdf" "file://$page" >/dev/null
    if [ ! -s "$folder/lernstand.pdf" ]; then
        fail "no PDF"
    elif command -v pdfinfo >/dev/null 2>&1; then
        info="$(pdfinfo "$folder/lernstand.pdf")"
        size="$(sed -n 's/^Page size: *//p' <<<"$info")"
        case "$size" in
            *"(A4)"*) ;;
            *) fail "page size: expected A4, got '$size'" ;;
        esac
        pages="$(sed -n 's/^Pages: *//p' <<<"$info")"
        # The overview and legend, then each child on pages of its own.
        [ "${pages:-0}" -ge $((sections + 1)) ] ||
            fail "printed pages: expected at least $((sections + 1)), got '${pages:-none}'"
        if command -v pdftoppm >/dev/null 2>&1; then
            pdftoppm -png -r 60 -f 1 -l 3 "$folder/lernstand.pdf" "$folder/print" || fail "pdftoppm failed"
        fi
    else
        echo "note: no pdfinfo (poppler-utils), the printed pages are not checked"
    fi
}
