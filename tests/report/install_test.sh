#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installing the Lernstand report (registered by tests/report_install.cmake):
# the install component "report" staged with DESTDIR, under the usual prefix
# and under one with blanks and a quote: the program in the launcher folder
# runs from anywhere, its manual page and its catalogues are there, and the
# menu entry "Ombrelux Lernstand" (in English and as the fallback "Ombrelux
# Learning Progress") is valid, in every language, and starts exactly that
# program.
#
# Usage: install_test.sh BUILD_FOLDER SAMPLE_RECORD SOURCE_FOLDER
# Exit status: 0 passed, 1 failed.
set -uo pipefail

build="$1"
sample="$2"
source="$3"
entry_name=org.ombrelux.OmbreluxReport.desktop

# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/ombrelux-report-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$sample" "$work/scores.db" 2 200 || { echo "FAIL: no sample record" >&2; exit 1; }

# value KEY FILE: the value of KEY= in the desktop entry.
value() {
    sed -n "s/^$1=//p" "$2" | head -n 1
}

check_prefix() {
    local prefix="$1" stage="$work/stage-$2"
    echo "--- prefix $prefix"
    if ! DESTDIR="$stage" cmake --install "$build" --component report --prefix "$prefix" >"$work/install.log" 2>&1; then
        cat "$work/install.log" >&2
        fail "cmake --install failed for prefix $prefix"
        return
    fi
    local program="$stage$prefix/bin/ombrelux-report"
    local entry="$stage$prefix/share/applications/$entry_name"
    [ -x "$program" ] || fail "no program at $program"
    [ -f "$entry" ] || { fail "no menu entry at $entry"; return; }
    [ -f "$stage$prefix/share/man/man6/ombrelux-report.6" ] || fail "no manual page ombrelux-report(6)"
    # The catalogues where Debian puts them, one per language besides German.
    local lang languages=0
    for lang in $(grep -v '^#' "$source/po/LINGUAS"); do
        languages=$((languages + 1))
        [ -f "$stage$prefix/share/locale/$lang/LC_MESSAGES/ombrelux-report.mo" ] ||
            fail "no catalogue for $lang below $prefix/share/locale"
    done
    expect_eq "files installed" $((3 + languages)) "$(find "$stage" -type f | wc -l)"

    # The program needs no working folder of its own.
    (cd / && "$program" --database "$work/scores.db" --output "$work/page-$2.html" >/dev/null) ||
        fail "the installed program failed"
    grep -q 'data-name="Anna"' "$work/page-$2.html" 2>/dev/null || fail "the installed program wrote no page"

    if command -v desktop-file-validate >/dev/null 2>&1; then
        desktop-file-validate "$entry" || fail "desktop-file-validate: $entry"
    else
        fail "desktop-file-validate is missing (desktop-file-utils)"
    fi
    # Outside the seven languages the menu falls back to English, as for
    # the game's other entries ("Ombrelux Practice").
    expect_eq "Name" "Ombrelux Learning Progress" "$(value Name "$entry")"
    expect_eq "Name[de]" "Ombrelux Lernstand" "$(value 'Name\[de\]' "$entry")"
    expect_eq "Name[en]" "Ombrelux Learning Progress" "$(value 'Name\[en\]' "$entry")"
    # The parents' languages, from po/desktop.
    expect_eq "Name[tr]" "Ombrelux Öğrenme Durumu" "$(value 'Name\[tr\]' "$entry")"
    for lang in ru uk pl ar; do
        [ -n "$(value "Comment\\[$lang\\]" "$entry")" ] || fail "no Comment[$lang]"
    done
    [ -n "$(value 'Comment\[de\]' "$entry")" ] || fail "no German comment"
    [ -n "$(value Comment "$entry")" ] || fail "no English comment"
    expect_eq "Icon" ombrelux "$(value Icon "$entry")"
    expect_eq "Terminal" false "$(value Terminal "$entry")"
    case ";$(value Categories "$entry")" in
        *";Education;"*) ;;
        *) fail "Categories without Education: $(value Categories "$entry")" ;;
    esac
    [ -z "$(value Path "$entry")" ] || fail "the report needs no Path=, got $(value Path "$entry")"

    # Exec= names the installed program: plain, or quoted with the desktop
    # file's escapes undone (\\ in the file is one backslash in the value).
    local exec
    exec="$(value Exec "$entry")"
    case "$exec" in
        \"*\")
            exec="${exec#\"}"
            exec="${exec%\"}"
            exec="${exec//\\\\/\\}"
            exec="${exec//\\\"/\"}"
            exec="${exec//\\\$/\$}"
            ;;
    esac
    expect_eq "Exec" "$prefix/bin/ombrelux-report" "$exec"
}

check_prefix /usr/local plain
check_prefix "/opt/Om brelux's \"Spiel\"" odd

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "passed"
