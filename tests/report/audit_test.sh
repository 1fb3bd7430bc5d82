#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Lernstand's pages as a school's IT checks them (registered by
# tests/report_browser.cmake): a made-up class of 24 children, its pages in
# every language, in one headless Chromium (page_audit.mjs):
#   - axe-core finds no violation of WCAG 2.1 A and AA on the class page and
#     the one-child page in every language, the worksheets and the auskunft
#     page of ombrelux-verwalten;
#   - the class page printed on A4: the class part on two pages, then one
#     page per child; no heading is the last line of a page; no legend is
#     split (print_checks.mjs); the one-child page likewise;
#   - no text of an SVG chart reaches out of its chart or lies over another
#     text, in any language;
#   - at a phone's width (412 px) each state's text in the legend gets the
#     whole column.
# Screenshots and prints in German and Arabic stay in the artifact folder to
# be looked at.
#
# Usage: audit_test.sh REPORT SAMPLE_RECORD VERWALTEN AXE_JS ARTIFACT_FOLDER
# Exit status: 0 passed, 1 failed, 77 skipped (no chromium, Node.js or
# axe-core: scripts/test installs them).
set -uo pipefail

report="$1"
sample="$2"
admin="$3"
axe="$4"
artifacts="$5"
here="$(cd "$(dirname "$0")" && pwd)"
LANGUAGES=(de en tr ru uk pl ar)
CHILDREN=24
# Pages before the children's: the class part in landscape, then the
# overview with the class's chart and the legend; for one child the title
# with the legend.
CLASS_FRONT=2
CHILD_FRONT=1
# A phone's width, and the least share of the legend's width a state's text
# gets there.
PHONE=412
LEGEND_SHARE=0.75

# shellcheck source=checks.sh
. "$here/checks.sh"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/ombrelux-audit.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
# shellcheck source=browser.sh
. "$here/browser.sh"

skip_without_browser
if ! command -v node >/dev/null 2>&1; then
    echo "SKIP: no Node.js (Debian package nodejs, listed in scripts/packages-test.txt)"
    exit 77
fi
if [ ! -s "$axe" ]; then
    echo "SKIP: no axe-core at $axe (scripts/test installs it from tests/report/node with npm ci)"
    exit 77
fi
for tool in pdfinfo pdftotext pdftoppm sqlite3 timeout; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: missing $tool" >&2; exit 1; }
done
rm -rf "$artifacts"
mkdir -p "$artifacts"

db="$WORK/scores.db"
"$sample" "$db" "$CHILDREN" || { echo "FAIL: the sample record could not be written" >&2; exit 1; }
child="$(sqlite3 "$db" "select name from games group by name order by count(*) desc, name limit 1")"

# --- the pages ------------------------------------------------------------------------
for language in "${LANGUAGES[@]}"; do
    "$report" --database "$db" --sprache "$language" --output "$WORK/klasse-$language.html" >/dev/null ||
        fail "ombrelux-report --sprache $language failed"
    "$report" --database "$db" --sprache "$language" --name "$child" --output "$WORK/kind-$language.html" \
        >/dev/null || fail "ombrelux-report --sprache $language --name $child failed"
done
"$report" --database "$db" --arbeitsblaetter "$WORK/blaetter.html" >/dev/null || fail "worksheets failed"
"$report" --database "$db" --sprache ar --arbeitsblaetter "$WORK/blaetter-ar.html" --loesungen >/dev/null ||
    fail "Arabic worksheets failed"
"$admin" auskunft "$child" --output "$WORK/auskunft" --database "$db" --local >/dev/null ||
    fail "ombrelux-verwalten auskunft failed"

# The control: a page made to fail every check below that axe does not
# make (a text out of its chart, two texts on each other, a heading last on
# its printed page, a legend split, a legend squeezed at a phone's width),
# so that a check that sees nothing is seen.
cat >"$WORK/control.html" <<'HTML'
<!DOCTYPE html><html lang="de"><head><meta charset="utf-8"><title>Kontrolle</title><style>
@page { size: A4; margin: 12mm; } body { margin: 0; font: 14px sans-serif; }
.legend { display: grid; grid-template-columns: auto 1fr; width: 300px; } .swatch { min-width: 250px; }
.block { break-inside: avoid; }
</style></head><body><section class="child" data-name="Kontrolle"><h2>Kontrolle</h2>
<svg class="chart" width="100" height="40" viewBox="0 0 100 40" aria-label="Kontrolle"><text x="60" y="15">weit hinaus</text><text x="5" y="35">eins</text><text x="9" y="35">zwei</text></svg>
<div class="block" style="height: 225mm"></div>
<h3>Zuletzt auf der Seite</h3>
<div class="block" style="height: 240mm"></div>
<div class="legend-part"><h3>Legende</h3><div style="height: 200mm"></div>
<div class="legend"><span class="swatch">a</span><span>erster Eintrag</span><span class="swatch">b</span><span>letzter Eintrag</span></div></div>
</section></body></html>
HTML

# --- one browser for all of them ------------------------------------------------------
measure="$(cat "$here/page_measure.js")"
tags='["wcag2a","wcag2aa","wcag21a","wcag21aa"]'
{
    printf '{"browser": %s, "profile": %s, "log": %s, "axe": %s, "pages": [\n' \
        "$(node -p 'JSON.stringify(process.argv[1])' "$BROWSER")" \
        "$(node -p 'JSON.stringify(process.argv[1])' "$WORK/profile")" \
        "$(node -p 'JSON.stringify(process.argv[1])' "$WORK/browser.log")" \
        "$(node -p 'JSON.stringify(process.argv[1])' "$axe")"
    m="$(node -p 'JSON.stringify(process.argv[1])' "$measure")"
    for language in "${LANGUAGES[@]}"; do
        extra=""
        case "$language" in
            de | ar) extra=",{\"screenshot\": \"$artifacts/klasse-$language.png\", \"full\": true},{\"width\": $PHONE},{\"evaluate\": $m, \"as\": \"phone\"},{\"evaluate\": \"document.querySelector('.legend-part').scrollIntoView(), true\", \"as\": \"scrolled\"},{\"screenshot\": \"$artifacts/klasse-$language-$PHONE.png\"}" ;;
        esac
        printf '{"name": "klasse-%s", "url": "file://%s", "steps": [{"axe": %s},{"evaluate": %s, "as": "measured"},{"pdf": "%s"}%s]},\n' \
            "$language" "$WORK/klasse-$language.html" "$tags" "$m" "$WORK/klasse-$language.pdf" "$extra"
        printf '{"name": "kind-%s", "url": "file://%s", "steps": [{"axe": %s},{"evaluate": %s, "as": "measured"},{"pdf": "%s"}]},\n' \
            "$language" "$WORK/kind-$language.html" "$tags" "$m" "$WORK/kind-$language.pdf"
    done
    printf '{"name": "blaetter", "url": "file://%s", "steps": [{"axe": %s}]},\n' "$WORK/blaetter.html" "$tags"
    printf '{"name": "blaetter-ar", "url": "file://%s", "steps": [{"axe": %s}]},\n' "$WORK/blaetter-ar.html" "$tags"
    printf '{"name": "auskunft", "url": "file://%s", "steps": [{"axe": %s}]},\n' "$WORK/auskunft/auskunft.html" "$tags"
    printf '{"name": "control", "url": "file://%s", "steps": [{"evaluate": %s, "as": "measured"},{"pdf": "%s"},{"width": %s},{"evaluate": %s, "as": "phone"}]}\n' \
        "$WORK/control.html" "$m" "$WORK/control.pdf" "$PHONE" "$m"
    printf ']}\n'
} >"$WORK/jobs.json"
started=$SECONDS
node "$here/page_audit.mjs" "$WORK/jobs.json" "$WORK/results.json" || fail "the browser did not run every page"
echo "audited in $((SECONDS - started)) s (one browser start)"
[ -s "$WORK/results.json" ] || { cat "$WORK/browser.log" >&2; echo "FAIL: no results" >&2; exit 1; }
cp "$WORK/results.json" "$artifacts/results.json"

# --- what the browser found -----------------------------------------------------------
# One line per finding of axe, of the charts' texts and of the phone's
# legend; the control's must be there.
control=""
while IFS= read -r line; do
    case "$line" in
        "") ;;
        control:*) control="$control$line"$'\n' ;;
        *) fail "$line" ;;
    esac
done < <(node - "$WORK/results.json" "$LEGEND_SHARE" <<'SCRIPT'
const results = require(process.argv[2]);
const share = Number(process.argv[3]);
for (const [page, result] of Object.entries(results)) {
  if (result.error) { console.log(`${page}: ${result.error}`); continue; }
  const seconds = Object.entries(result.seconds || {}).map(([k, v]) => `${k} ${v.toFixed(1)} s`).join(", ");
  const violations = result.axe ? result.axe.violations : [];
  const elements = violations.reduce((sum, v) => sum + v.nodes.length, 0);
  console.error(`${page}: axe: ${violations.length} violations on ${elements} elements (${seconds})`);
  for (const v of violations)
    for (const node of v.nodes.slice(0, 5))
      console.log(`${page}: axe ${v.id} (${v.impact}): ${v.help}: ${node.target} ${node.summary.replace(/\s+/g, " ")}`);
  const measured = result.measured;
  if (measured) {
    for (const o of measured.overflow) console.log(`${page}: '${o.text}' runs ${o.by} out of the chart ${o.chart}`);
    for (const o of measured.overlaps) console.log(`${page}: '${o.texts[0]}' and '${o.texts[1]}' overlap in ${o.chart}`);
  }
  if (result.phone)
    result.phone.legendColumns.forEach((got, i) => {
      if (got < share) console.log(`${page}: at the phone's width legend ${i + 1}'s texts get ${got} of its width, less than ${share}`);
    });
}
SCRIPT
)

for expected in "'weit hinaus' runs" "'eins' and 'zwei' overlap" "at the phone's width legend 1"; do
    grep -qF "$expected" <<<"$control" || fail "the control: expected a finding \"$expected\", got: $control"
done

# --- the prints -----------------------------------------------------------------------------
for language in "${LANGUAGES[@]}"; do
    for kind in klasse kind; do
        pdf="$WORK/$kind-$language.pdf"
        [ -s "$pdf" ] || { fail "no print of $kind-$language"; continue; }
        node -e 'const r = require(process.argv[1]); process.stdout.write(JSON.stringify(r[process.argv[2]].measured))' \
            "$WORK/results.json" "$kind-$language" >"$WORK/$kind-$language.json" || { fail "no measure of $kind-$language"; continue; }
        front=$CLASS_FRONT
        [ "$kind" = kind ] && front=$CHILD_FRONT
        while IFS= read -r line; do
            case "$line" in
                FAIL:*) fail "${line#FAIL: }" ;;
                *) echo "$line" ;;
            esac
        done < <(node "$here/print_checks.mjs" "$pdf" "$WORK/$kind-$language.json" "$front")
        size="$(pdfinfo -f 2 -l 2 "$pdf" | sed -n 's/^Page *2 size: *//p')"
        case "$size" in
            595* | 594.9*) ;;
            *) fail "$kind-$language: expected A4 portrait after the first page, got '$size'" ;;
        esac
    done
done
node -e 'const r = require(process.argv[1]); process.stdout.write(JSON.stringify(r.control.measured))' \
    "$WORK/results.json" >"$WORK/control.json"
control="$(node "$here/print_checks.mjs" "$WORK/control.pdf" "$WORK/control.json" 0)" &&
    fail "the control's print passed the checks: $control"
for expected in "the heading 'Zuletzt auf der Seite' is its last line" "the legend 'Legende' is split"; do
    grep -qF "$expected" <<<"$control" || fail "the control's print: expected \"$expected\", got: $control"
done

for language in de ar; do
    cp "$WORK/klasse-$language.pdf" "$WORK/kind-$language.pdf" "$artifacts/"
    pdftoppm -png -r 50 -f 1 -l 4 "$WORK/klasse-$language.pdf" "$artifacts/klasse-$language-print"
    pdftoppm -png -r 50 "$WORK/kind-$language.pdf" "$artifacts/kind-$language-print"
done

finish "$artifacts"
