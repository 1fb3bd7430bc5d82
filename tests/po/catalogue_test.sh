#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The catalogues are complete (registered by tests/catalogues.cmake): every
# language of po/ and po/desktop/ has every text translated, nothing fuzzy,
# nothing that msgfmt --check finds wrong, no error i18nspector finds; the
# texts of today's sources (the report's code, the menu entries, the
# metainfo) are all in every catalogue; and each language has the number of
# plural forms it needs.
#
# Usage: catalogue_test.sh SOURCE_FOLDER
# Exit status: 0 passed, 1 failed.
set -uo pipefail

source_dir="$1"
# shellcheck source=../report/checks.sh
. "$(dirname "$0")/../report/checks.sh"

for tool in msgfmt msgcmp xgettext msgcat; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: missing $tool (Debian package gettext)" >&2; exit 1; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/ombrelux-catalogues.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The texts of the sources, extracted as the maintainers' target does.
(cd "$source_dir" && xgettext --language=C++ --from-code=UTF-8 --keyword=Tr --keyword=TrN:1,2 \
    --keyword=TrP:1c,2 --keyword=N_ --files-from=po/POTFILES -o "$work/report.pot") ||
    fail "xgettext could not read the report's sources"
(cd "$source_dir" && xgettext -L Desktop --from-code=UTF-8 -o "$work/entries.pot" \
    dist/ombrelux.desktop.in dist/ombrelux-ueben.desktop.in dist/ombrelux-report.desktop.in &&
    xgettext --its=/usr/share/gettext/its/metainfo.its --from-code=UTF-8 -o "$work/metainfo.pot" \
        dist/ombrelux.metainfo.xml.in &&
    msgcat "$work/entries.pot" "$work/metainfo.pot" -o "$work/desktop.pot") ||
    fail "xgettext could not read the menu entries and the metainfo"

check_catalogue() {
    local po="$1" pot="$2" stats
    stats="$(LC_ALL=C msgfmt --check --statistics -o /dev/null "$po" 2>&1)" || fail "msgfmt --check $po: $stats"
    case "$stats" in
        *untranslated* | *fuzzy*) fail "$po is not complete: $stats" ;;
        *" translated message"*) ;;
        *) fail "$po: no statistics from msgfmt: $stats" ;;
    esac
    # msgcmp: every text of the sources has its entry in the catalogue.
    msgcmp --use-untranslated "$po" "$pot" >"$work/msgcmp.log" 2>&1 ||
        fail "$po lacks texts of the sources: $(grep -m 5 'this message' "$work/msgcmp.log" | tr '\n' ' ')"
}

languages=0
for lang in $(grep -v '^#' "$source_dir/po/LINGUAS"); do
    languages=$((languages + 1))
    check_catalogue "$source_dir/po/$lang.po" "$work/report.pot"
    forms="$(sed -n 's/^"Plural-Forms: nplurals=\([0-9]*\);.*/\1/p' "$source_dir/po/$lang.po")"
    case "$lang" in
        ar) expect_eq "plural forms of $lang" 6 "$forms" ;;
        ru | uk | pl) expect_eq "plural forms of $lang" 3 "$forms" ;;
        *) expect_eq "plural forms of $lang" 2 "$forms" ;;
    esac
done
expect_eq "languages of the report besides German" 6 "$languages"
for lang in $(grep -v '^#' "$source_dir/po/desktop/LINGUAS"); do
    check_catalogue "$source_dir/po/desktop/$lang.po" "$work/desktop.pot"
done
expect_eq "languages of the menu entries" "de en tr ru uk pl ar" "$(grep -v '^#' "$source_dir/po/desktop/LINGUAS" | tr '\n' ' ' | sed 's/ $//')"

# i18nspector, the translators' own checker, finds no error in any
# catalogue (such as a plural form that drops the number: every form writes
# it, "came 1 time").
if command -v i18nspector >/dev/null 2>&1; then
    report="$(i18nspector "$source_dir"/po/*.po "$source_dir"/po/desktop/*.po 2>&1)" ||
        fail "i18nspector failed: $report"
    errors="$(grep -E '^(E|F):' <<<"$report")"
    [ -z "$errors" ] || fail "i18nspector finds errors:"$'\n'"$errors"
    # It sees one: an Arabic form that writes "once" in words.
    awk '/^msgid "%s-mal gekommen"$/ { hit = 1 } hit && /^msgstr\[1\]/ { print "msgstr[1] \"ظهرت مرة واحدة\""; hit = 0; next } { print }' \
        "$source_dir/po/ar.po" >"$work/ar.po"
    i18nspector "$work/ar.po" 2>&1 | grep -q '^E: .*c-format-string-missing-arguments' ||
        fail "i18nspector did not see a plural form without its number"
else
    fail "i18nspector is missing (Debian package i18nspector, listed in scripts/packages-test.txt)"
fi

# The check sees a missing text: a catalogue without one entry fails.
awk 'BEGIN { skip = 0 } /^msgid "Verlauf"$/ { skip = 1 } skip && /^$/ { skip = 0; next } !skip' \
    "$source_dir/po/en.po" >"$work/short.po"
if msgcmp --use-untranslated "$work/short.po" "$work/report.pot" >/dev/null 2>&1; then
    fail "msgcmp did not see a catalogue without \"Verlauf\""
fi

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "passed: $languages languages of the report and the menu entries complete"
