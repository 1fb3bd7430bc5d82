#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The class part, the worksheets, the Arabic page and the colours in a real
# browser (registered by tests/report_browser.cmake), on a made-up class of
# 30 children:
#   - the class part printed: on the first A4 page, landscape, with every
#     child, the overview on the next page;
#   - the worksheets of the 30 printed: one page per child with its 20
#     tasks, none cut by a page break, then the key;
#   - the Arabic page: right to left, every task and number left to right
#     (measured from the rendered glyphs), the grids in their order;
#   - the states' shades: their CIE lightness L* differs by at least
#     MARGIN between every two states as the browser renders them plainly,
#     in greyscale and through simulated deuteranopia and protanopia.
# Screenshots, PDFs and pictures of printed pages stay in the artifact folder
# to be looked at.
#
# Usage: class_browser_test.sh REPORT SAMPLE_RECORD ARTIFACT_FOLDER
# Exit status: 0 passed, 1 failed, 77 skipped (no chromium).
set -uo pipefail

report="$1"
sample="$2"
artifacts="$3"
# The least difference in lightness (L*, 0 black to 100 white) between the
# shades of two states, as doc/lernstand.md and the page's style sheet state it.
MARGIN=10

# shellcheck source=checks.sh
. "$(dirname "$0")/checks.sh"
WORK="$(mktemp -d "${TMPDIR:-/tmp}/ombrelux-class-browser.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
# shellcheck source=browser.sh
. "$(dirname "$0")/browser.sh"

skip_without_browser
for tool in sqlite3 timeout pdfinfo pdftotext pdftoppm convert; do
    command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: missing $tool" >&2; exit 1; }
done
rm -rf "$artifacts"
mkdir -p "$artifacts"

db="$WORK/scores.db"
"$sample" "$db" 30 6000 || { echo "FAIL: the sample record could not be written" >&2; exit 1; }
mapfile -t names < <(sqlite3 "$db" "select distinct name from games order by lower(name), name")
expect_eq "children of the sample" 30 "${#names[@]}"

# --- the class part on one landscape page ------------------------------------------
page="$WORK/klasse.html"
"$report" --database "$db" --output "$page" >/dev/null || { echo "FAIL: ombrelux-report failed" >&2; exit 1; }
cp "$page" "$artifacts/klasse.html"
run_browser shot --window-size=1280,1500 --hide-scrollbars --screenshot="$artifacts/klasse.png" "file://$page" >/dev/null
[ -s "$artifacts/klasse.png" ] || fail "no screenshot of the class part"
run_browser print --no-pdf-header-footer --print-to-pdf="$artifacts/klasse.pdf" "file://$page" >/dev/null
if [ -s "$artifacts/klasse.pdf" ]; then
    size="$(pdfinfo -f 1 -l 1 "$artifacts/klasse.pdf" | sed -n 's/^Page *1 size: *//p')"
    case "$size" in
        841.9* | 842*) ;; # 297 mm wide: A4 landscape
        *) fail "the class part's page: expected A4 landscape, got '$size'" ;;
    esac
    first="$(pdftotext -f 1 -l 1 "$artifacts/klasse.pdf" -)"
    for text in "Die Klasse auf einen Blick" "Die schwersten Aufgaben der Klasse" "Sicher je Reihe" "über 75 %"; do
        grep -qF "$text" <<<"$first" || fail "the first printed page lacks '$text'"
    done
    for name in "${names[@]}"; do
        grep -qxF "$name" <<<"$first" || fail "the first printed page lacks $name in the class's tables"
    done
    grep -qF "Überblick" <<<"$first" && fail "the class part shares its page with the overview"
    pdftotext -f 2 -l 2 "$artifacts/klasse.pdf" - | grep -qF "Überblick" || fail "the overview is not on the second page"
    pdftoppm -png -r 80 -f 1 -l 1 "$artifacts/klasse.pdf" "$artifacts/klasse-print"
else
    fail "no PDF of the class page"
fi

# --- the worksheets of the class ------------------------------------------------------
sheets="$WORK/arbeitsblaetter.html"
"$report" --database "$db" --arbeitsblaetter "$sheets" >/dev/null || fail "ombrelux-report --arbeitsblaetter failed"
cp "$sheets" "$artifacts/arbeitsblaetter.html"
started=$SECONDS
run_browser sheets --no-pdf-header-footer --print-to-pdf="$artifacts/arbeitsblaetter.pdf" "file://$sheets" >/dev/null
echo "the worksheets of ${#names[@]} children printed in $((SECONDS - started)) s (with the browser's start)"
pdf="$artifacts/arbeitsblaetter.pdf"
if [ -s "$pdf" ]; then
    pages="$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')"
    expect_eq "printed pages (a sheet per child, then the key)" $((${#names[@]} + 1)) "$pages"
    # The tasks of each sheet, from the page written: data-task="7x8".
    for i in 0 1 2 $((${#names[@]} - 1)); do
        name="${names[$i]}"
        text="$(pdftotext -f $((i + 1)) -l $((i + 1)) "$pdf" - | tr -d ' \n\f')"
        grep -qF "Name:$name" <<<"$text" || fail "page $((i + 1)) is not $name's sheet"
        mapfile -t tasks < <(sed -n "/<section class=\"sheet\" data-name=\"$name\">/,/<\\/section>/p" "$sheets" |
            grep -o 'data-task="[0-9]*[x:][0-9]*"' | sed 's/data-task="\(.*\)"/\1/')
        expect_eq "tasks on $name's sheet" 20 "${#tasks[@]}"
        for task in "${tasks[@]}"; do
            grep -qF "$task=" <<<"$text" || fail "page $((i + 1)) lacks $name's task $task"
        done
        # Every task whole on its page: 20 of them, each with its "=".
        expect_eq "tasks printed on page $((i + 1))" 20 "$(grep -o '=' <<<"$text" | wc -l)"
    done
    key="$(pdftotext -f "$pages" -l "$pages" "$pdf" -)"
    grep -qF "Lösungen" <<<"$key" || fail "the last page is not the key"
    for name in "${names[@]}"; do
        grep -qxF "$name" <<<"$key" || fail "the key lacks $name"
    done
    pdftoppm -png -r 60 -f 1 -l 1 "$pdf" "$artifacts/arbeitsblatt"
else
    fail "no PDF of the worksheets"
fi

# --- the Arabic page --------------------------------------------------------------------
arabic="$WORK/lernstand-ar.html"
"$report" --database "$db" --sprache ar --output "$arabic" >/dev/null || fail "ombrelux-report --sprache ar failed"
cp "$arabic" "$artifacts/lernstand-ar.html"
run_browser arabic-shot --window-size=1280,2600 --hide-scrollbars --screenshot="$artifacts/lernstand-ar.png" \
    "file://$arabic" >/dev/null
# A copy of the page with a script of the test's own that measures where
# the browser put the first and the last glyph of every isolated task, and
# the same for a task in the page without isolation (which must come out
# mirrored, or the measurement sees nothing).
measured="$WORK/measured-ar.html"
measure="$(cat <<'SCRIPT'
<p id="control">المسألة <b>56 : 7</b> هنا</p><script>
function ltr(element) {
  const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  const nodes = [];
  while (walker.nextNode()) if (walker.currentNode.data.trim() !== "") nodes.push(walker.currentNode);
  const first = nodes[0], last = nodes[nodes.length - 1];
  const a = document.createRange(); a.setStart(first, 0); a.setEnd(first, 1);
  const b = document.createRange(); b.setStart(last, last.data.length - 1); b.setEnd(last, last.data.length);
  return a.getBoundingClientRect().left < b.getBoundingClientRect().left;
}
const tasks = document.querySelectorAll("bdi[dir=ltr]");
let mirrored = 0;
for (const task of tasks) if (task.textContent.trim().length > 1 && !ltr(task)) mirrored++;
const cells = [...document.querySelectorAll("section.child table.grid td")].slice(0, 2);
document.body.setAttribute("data-check", "tasks=" + tasks.length + " mirrored=" + mirrored +
  " control=" + (ltr(document.querySelector("#control b")) ? "ltr" : "mirrored") +
  " body=" + getComputedStyle(document.body).direction +
  " grid=" + getComputedStyle(document.querySelector("table.grid")).direction +
  " columns=" + (cells[0].getBoundingClientRect().left < cells[1].getBoundingClientRect().left ? "ordered" : "reversed"));
</script>
SCRIPT
)"
{
    sed '/<\/body>/,$d' "$arabic"
    printf '%s\n' "$measure" '</body></html>'
} >"$measured"
run_browser arabic-dom --window-size=1280,2600 --dump-dom "file://$measured" >"$WORK/arabic-dom.html"
check="$(grep -o 'data-check="[^"]*"' "$WORK/arabic-dom.html")"
grep -q '<html lang="ar" dir="rtl">' "$arabic" || fail "the Arabic page is not marked right to left"
case "$check" in
    *"tasks=0 "* | "") fail "no tasks measured in the Arabic page: $check" ;;
esac
for expected in "mirrored=0" "control=mirrored" "body=rtl" "grid=ltr" "columns=ordered"; do
    grep -qF "$expected" <<<"$check" || fail "the Arabic page: expected $expected, got $check"
done
echo "Arabic page: $check"

# --- lightness of the states' shades ----------------------------------------------------
# The legend's swatches, each a box of its own at a fixed place, in four
# copies of the page: plain, greyscale, deuteranopia, protanopia (the
# simulations of Machado, Oliveira and Fernandes 2009, severity 1, on linear
# RGB). A last row is the control: the shades the page had before (a red
# and a green of the same lightness) through deuteranopia, which the check
# must find too close.
mapfile -t states < <(sed -n 's/.*<span class="swatch \([a-z]*\)">.*/\1/p' "$page" | awk '!seen[$0]++')
[ "${#states[@]}" -ge 4 ] || fail "expected the legend's swatches of at least 4 states, got ${states[*]:-none}"
filters='<svg width="0" height="0" style="position:absolute"><filter id="deuteranopia" color-interpolation-filters="linearRGB"><feColorMatrix type="matrix" values="0.367322 0.860646 -0.227968 0 0 0.280085 0.672501 0.047413 0 0 -0.011820 0.042940 0.968881 0 0 0 0 0 1 0"/></filter><filter id="protanopia" color-interpolation-filters="linearRGB"><feColorMatrix type="matrix" values="0.152286 1.052583 -0.204868 0 0 0.114503 0.786281 0.099216 0 0 -0.003882 -0.048116 1.051998 0 0 0 0 0 1 0"/></filter></svg>'
boxes=""
for i in "${!states[@]}"; do
    boxes="$boxes .legend .swatch.${states[$i]} { left: $((i * 60))px; }"
done
views=(none "grayscale(1)" "url(#deuteranopia)" "url(#protanopia)")
frames=""
for v in "${!views[@]}"; do
    sed "s|</body>|$filters<style>html { filter: ${views[$v]}; } .legend .swatch { position: fixed !important; top: 0; width: 60px; height: 40px; min-width: 0; padding: 0; border-radius: 0; color: transparent !important; z-index: 10; } $boxes</style></body>|" \
        "$page" >"$WORK/view$v.html"
    frames="$frames<iframe src=\"view$v.html\" style=\"position:absolute; left:0; top:$((v * 50))px; width:400px; height:40px; border:0\"></iframe>"
done
printf '<!DOCTYPE html><html><body style="margin:0"><div style="filter:url(#deuteranopia); position:absolute; top:200px; left:0">%s<div style="display:inline-block; width:60px; height:40px; background:#f5a3a3"></div><div style="display:inline-block; width:60px; height:40px; background:#8fd6a1"></div></div>%s<iframe src="klasse.html" style="position:absolute; left:0; top:260px; width:1280px; height:1800px; border:0; filter:grayscale(1)"></iframe></body></html>\n' \
    "$filters" "$frames" >"$WORK/colours.html"
cp "$page" "$WORK/klasse.html"
run_browser colours --window-size=1280,2080 --hide-scrollbars --screenshot="$artifacts/colours.png" "file://$WORK/colours.html" >/dev/null
if [ -s "$artifacts/colours.png" ]; then
    # lightness X Y: L* of the pixel at X, Y.
    lightness() {
        convert "$artifacts/colours.png" -format '%[fx:int(255*p{'"$1,$2"'}.r)] %[fx:int(255*p{'"$1,$2"'}.g)] %[fx:int(255*p{'"$1,$2"'}.b)]' info: |
            awk 'function lin(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
                 { y = 0.2126 * lin($1) + 0.7152 * lin($2) + 0.0722 * lin($3);
                   f = y > 0.008856 ? y ^ (1 / 3) : 7.787 * y + 16 / 116; printf "%.1f\n", 116 * f - 16 }'
    }
    closest() { # the least difference among the values given
        printf '%s\n' "$@" | sort -n | awk 'NR > 1 { d = $1 - last; if (min == "" || d < min) min = d } { last = $1 } END { print min }'
    }
    for v in "${!views[@]}"; do
        values=()
        line=""
        for i in "${!states[@]}"; do
            l="$(lightness $((i * 60 + 30)) $((v * 50 + 20)))"
            values+=("$l")
            line="$line ${states[$i]}=$l"
        done
        least="$(closest "${values[@]}")"
        echo "lightness ${views[$v]}:$line (closest two: $least)"
        awk -v d="$least" -v m="$MARGIN" 'BEGIN { exit !(d >= m) }' ||
            fail "${views[$v]}: two states' shades differ by $least in lightness, less than $MARGIN:$line"
    done
    control="$(closest "$(lightness 30 220)" "$(lightness 90 220)")"
    echo "control (the old red and green through deuteranopia): $control"
    awk -v d="$control" -v m="$MARGIN" 'BEGIN { exit !(d < m) }' ||
        fail "the control: the old red and green differ by $control under deuteranopia; the check cannot see a fault"
else
    fail "no screenshot of the colours"
fi

finish "$artifacts"
