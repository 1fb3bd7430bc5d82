#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The guides stay true (registered by tests/docs.cmake): every command the
# README and doc/*.md show in a shell block is taken from there and either
# run, or, where it needs root, a real class server, the installed package
# or a display, checked: that its program, option, target, file or unit is
# what the project has. The table below says which for each command; a
# command in the guides without a line in it, or a line whose command the
# guides no longer show, fails the test. Every local link and picture of
# the guides must exist too.
#
# Run here, in a folder of the test's own, with the test build standing in
# for the guides' build/ and a made-up record of four children (Anna, Ben,
# Carla, David) standing in for the machine's score file (the build's data
# folder is bound over with it in a mount namespace of the test's own):
# the report with and without options (a stand-in for xdg-open bound over
# /usr/bin/xdg-open notes what it opens), ombrelux-verwalten's auskunft,
# loeschen (answered "ja") and aufbewahrung, and the developers' configure
# (into a folder of its own, not build/).
#
# Usage: guide_commands.sh SOURCE_FOLDER BUILD_FOLDER DATA_FOLDER
# Exit status: 0 passed, 1 failed.
set -uo pipefail

source_dir="$1"
build="$2"
data="$3"
# shellcheck source=../report/checks.sh
. "$source_dir/tests/report/checks.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/ombrelux-guides.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$source_dir" || exit 1

# --- the commands of the guides ----------------------------------------------------------
# One command a line: continued lines joined, comments and blank lines left
# out; "FILE: command".
guides=(README.md doc/*.md)
awk '
    FNR == 1 { block = 0 }
    /^```/ { if (block) block = 0; else if ($0 ~ /^```(sh|bash|shell)$/) block = 1; next }
    !block { next }
    {
        line = $0
        if (held != "") { line = held " " line; held = "" }
        sub(/^[ \t]+/, "", line)
        if (line ~ /\\$/) { sub(/[ \t]*\\$/, "", line); held = line; next }
        sub(/[ \t]+#.*$/, "", line)
        if (line == "" || line ~ /^#/) next
        gsub(/[ \t]+/, " ", line)
        print FILENAME ": " line
    }' "${guides[@]}" >"$work/shown.txt"
[ -s "$work/shown.txt" ] || fail "no command found in the guides"

# --- how each is checked -----------------------------------------------------------------
# COMMAND | FACTS, each fact one of
#   run              run in the test's folder (below: what it must leave)
#   exec:PATH        PATH of the source tree is an executable script that bash can read
#   file:PATH        PATH of the source tree exists
#   built:NAME       the build has the program NAME
#   inbuild:PATH     the build folder has PATH (the game's assets beside it)
#   help:NAME:WORD   NAME --help (the built program) mentions WORD
#   text:PATH:WORDS  PATH of the source tree holds WORDS (~ stands for a blank)
#   target:NAME      the build has the target NAME
#   label:NAME       CTest has tests of label NAME: they run it for real
#   group:NAME       the system group NAME exists
#   deb              the package's file name: its version and folder as
#                    scripts/package makes them
table="$(cat <<'TABLE'
scripts/run | exec:scripts/run text:scripts/run:-DCMAKE_BUILD_TYPE=Release
scripts/test | exec:scripts/test text:scripts/test:ctest
cmake --build build -j --target ombrelux_bench | target:ombrelux_bench
build/ombrelux_bench | built:ombrelux_bench
build/ombrelux_bench --quick | built:ombrelux_bench text:scripts/test-stages/50-bench.sh:"$bench"~--quick
cmake --build build -j --target ombrelux_report_bench | target:ombrelux_report_bench
build/ombrelux_report_bench | built:ombrelux_report_bench
bash tests/classroom/cluster.sh start /tmp/klasse dist/class-server.sql | file:dist/class-server.sql text:tests/classroom/cluster.sh:start) label:classserver
export PGSERVICEFILE=/tmp/klasse/pg_service.conf PGPASSFILE=/tmp/klasse/pgpass | text:tests/classroom/cluster.sh:pg_service.conf text:tests/classroom/cluster.sh:pgpass
psql service=ombrelux_admin -c "select ombrelux_gemeinsames_konto(false)" | text:tests/classroom/cluster.sh:[ombrelux_admin] text:dist/class-server.sql:function~ombrelux_gemeinsames_konto label:classserver
build/ombrelux_report_bench --class ombrelux-raum | built:ombrelux_report_bench text:bench/report_bench.cpp:"--class" text:tests/classroom/cluster.sh:[ombrelux-raum]
bash tests/classroom/cluster.sh stop /tmp/klasse | text:tests/classroom/cluster.sh:stop)
cmake --build build -j --target ombrelux_practice_bench | target:ombrelux_practice_bench
build/ombrelux_practice_bench | built:ombrelux_practice_bench
systemctl list-timers ombrelux-aufbewahrung.timer | file:dist/ombrelux-aufbewahrung.timer text:cmake/InstallRetention.cmake:ombrelux-aufbewahrung.timer
sudo systemctl start ombrelux-aufbewahrung.service | file:dist/ombrelux-aufbewahrung.service.in
journalctl -u ombrelux-aufbewahrung.service | file:dist/ombrelux-aufbewahrung.service.in
sudo systemctl disable --now ombrelux-aufbewahrung.timer | file:dist/ombrelux-aufbewahrung.timer
sudoedit /etc/ombrelux/aufbewahrung.conf | text:admin/CRetentionSetting.cpp:"/etc/ombrelux/aufbewahrung.conf" file:dist/aufbewahrung.conf
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release | run
cmake --build build -j | built:ombrelux
cd build && ./ombrelux | built:ombrelux inbuild:ImgData inbuild:Sound inbuild:fonts
scripts/package | exec:scripts/package
sudo apt install ./out/ombrelux_1.0.2.0-1_amd64.deb | deb
sudo cmake --install build | label:install
sudo cmake --install build --prefix /usr | label:install
sudo adduser anna games | group:games
sudo cmake --build build --target uninstall | target:uninstall
createdb klasse_4b | label:classserver
psql -d klasse_4b -f /usr/share/ombrelux/class-server.sql | file:dist/class-server.sql text:cmake/Install.cmake:class-server.sql~DESTINATION~${CMAKE_INSTALL_DATADIR}/ombrelux)
psql -d klasse_4b -c "select ombrelux_zugang('klasse_4b_pc01', 'dienst')" | text:dist/class-server.sql:function~ombrelux_zugang text:dist/class-server.sql:'dienst' label:classserver
psql -d klasse_4b -c "select ombrelux_zugang('klasse_4b_raum', 'dienst', 31)" | text:dist/class-server.sql:function~ombrelux_zugang label:classserver
psql -d klasse_4b -c "select ombrelux_zugang('frau_meier', 'lehrer')" | text:dist/class-server.sql:'lehrer' label:classserver
psql -d klasse_4b -c '\password klasse_4b_pc01' | label:classserver
psql -d klasse_4b -c '\password klasse_4b_raum' | label:classserver
psql -d klasse_4b -c '\password frau_meier' | label:classserver
sudo install -m 640 -g _ombrelux /dev/null /etc/ombrelux/klassendienst.conf | text:dist/ombrelux-klassendienst.sysusers:_ombrelux text:classroom/server/CServiceCommand.h:"/etc/ombrelux/klassendienst.conf"
sudoedit /etc/ombrelux/klassendienst.conf | text:classroom/server/CServiceCommand.h:"/etc/ombrelux/klassendienst.conf"
sudo -u _ombrelux ombrelux-klassendienst --check | help:ombrelux-klassendienst:--check text:dist/ombrelux-klassendienst.sysusers:_ombrelux
sudo systemctl restart ombrelux-klassendienst.socket ombrelux-klassendienst | file:dist/ombrelux-klassendienst.socket file:dist/ombrelux-klassendienst.service.in
build/ombrelux-report --output lernstand.html --name Anna | run
build/ombrelux-report | run
ombrelux-verwalten auskunft Anna --output anna | run
ombrelux-verwalten aufbewahrung | run
ombrelux-verwalten loeschen Anna | run
ombrelux-verwalten klasse-loeschen | help:ombrelux-verwalten:klasse-loeschen label:classserver
TABLE
)"

# Every command shown has a line, every line a command shown.
sed 's/^[^:]*: //' "$work/shown.txt" | sort -u >"$work/shown-commands.txt"
sed 's/ | .*//' <<<"$table" | sort >"$work/table-commands.txt"
while IFS= read -r command; do
    grep -qxF -- "$command" "$work/table-commands.txt" ||
        fail "a command of the guides without a line in this test's table (run it or say how it is checked): $(grep -F -- ": $command" "$work/shown.txt" | head -n 1)"
done <"$work/shown-commands.txt"
while IFS= read -r command; do
    grep -qxF -- "$command" "$work/shown-commands.txt" || fail "the table has a command the guides no longer show: $command"
done <"$work/table-commands.txt"
expect_eq "commands in the table twice" "" "$(uniq -d "$work/table-commands.txt")"

# --- the checks ------------------------------------------------------------------------------
targets="$(cmake --build "$build" --target help 2>/dev/null)"
labels="$(cd "$build" && ctest --print-labels 2>/dev/null)"
deb_version="$(sed -n '1s/^ombrelux (\([^)]*\)).*/\1/p' debian/changelog)"

check_fact() {
    local command="$1" fact="$2" kind arg rest
    kind="${fact%%:*}"
    arg="${fact#*:}"
    case "$kind" in
        exec)
            [ -x "$arg" ] && bash -n "$arg" || fail "$command: $arg is no executable script" ;;
        file)
            [ -e "$arg" ] || fail "$command: $arg is missing" ;;
        built)
            [ -x "$build/$arg" ] || fail "$command: the build has no program $arg" ;;
        inbuild)
            [ -e "$build/$arg" ] || fail "$command: the build has no $arg" ;;
        help)
            rest="${arg#*:}"
            arg="${arg%%:*}"
            "$build/$arg" --help 2>&1 | grep -qF -- "$rest" || fail "$command: $arg --help does not mention $rest" ;;
        text)
            rest="${arg#*:}"
            arg="${arg%%:*}"
            grep -qF -- "${rest//\~/ }" "$arg" 2>/dev/null || fail "$command: $arg does not hold '${rest//\~/ }'" ;;
        target)
            grep -qE "(^|[ .])$arg\$" <<<"$targets" || fail "$command: the build has no target $arg" ;;
        label)
            grep -qE "^ *$arg\$" <<<"$labels" || fail "$command: no test of label $arg runs it" ;;
        group)
            getent group "$arg" >/dev/null || fail "$command: no group $arg" ;;
        deb)
            grep -qF "ombrelux_${deb_version}_$(dpkg --print-architecture 2>/dev/null || echo amd64).deb" <<<"$command" ||
                fail "$command: the package of version $deb_version is called otherwise"
            grep -qF 'out' scripts/package || fail "$command: scripts/package writes no out/" ;;
        run) ;;
        *) fail "$command: unknown check '$fact'" ;;
    esac
}

checked=0
ran=()
set -f # the facts are words, never patterns
while IFS= read -r line; do
    command="${line%% | *}"
    for fact in ${line#* | }; do
        check_fact "$command" "$fact"
        [ "$fact" = run ] && ran+=("$command")
    done
    checked=$((checked + 1))
done <<<"$table"
set +f

# --- the commands that run here ----------------------------------------------------------
# The test's folder: the build as build/, the programs the package puts on
# PATH, a home, no class server, the record in place of the machine's.
mkdir -p "$work/run/home" "$work/run/bin" "$work/none" "$work/data/Kvimbo/score"
# The data folder must be there to be bound over; the test makes it only
# inside the build (where a test build keeps it), never on the machine.
case "$data" in "$build"/*) mkdir -p "$data" ;; esac
ln -s "$build" "$work/run/build"
for program in ombrelux-report ombrelux-verwalten ombrelux-klassendienst; do
    [ -x "$build/$program" ] && ln -s "$build/$program" "$work/run/bin/$program"
done
"$build/ombrelux_sample_record" "$work/data/Kvimbo/score/scores.db" 4 800 >/dev/null ||
    fail "no record for the commands"
cat >"$work/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >>"$work/opened.txt"
EOF
chmod 755 "$work/xdg-open"

# run COMMAND: runs it as the guide shows it (the developers' configure into
# a folder of its own), with input "ja" for a question; status and output
# in the work folder.
cat >"$work/inside.sh" <<'INSIDE'
set -u
work="$1" data="$2" source_dir="$3" command="$4"
mount --bind "$work/data" "$data" || exit 90
if [ -e /usr/bin/xdg-open ]; then mount --bind "$work/xdg-open" /usr/bin/xdg-open || exit 91; fi
case "$command" in
    "cmake -S . -B build "*) cd "$source_dir" && command="${command/-B build /-B $work/configure }" ;;
    *) cd "$work/run" ;;
esac
echo ja | env -i PATH="$work/run/bin:/usr/bin:/bin" HOME="$work/run/home" PGSERVICEFILE="$work/none/pg_service.conf" \
    PGSYSCONFDIR="$work/none" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -s KILL 60 bash -c "$command"
INSIDE
namespace=(unshare -m --propagation private)
[ "$(id -u)" -eq 0 ] || namespace=(unshare -rm --propagation private)
if ! "${namespace[@]}" true 2>/dev/null; then
    echo "SKIPPED the commands that run: no mount namespace here (${namespace[*]}); they are only checked"
    ran=()
elif [ ! -d "$data" ]; then
    echo "SKIPPED the commands that run: the build's data folder $data is not there to be bound over"
    ran=()
fi
for command in "${ran[@]}"; do
    "${namespace[@]}" bash "$work/inside.sh" "$work" "$data" "$source_dir" "$command" >"$work/out.txt" 2>&1
    status=$?
    [ "$status" -eq 0 ] || { fail "$command: status $status: $(tail -n 5 "$work/out.txt")"; continue; }
    echo "ran: $command"
    case "$command" in
        "cmake -S . -B build "*)
            [ -f "$work/configure/CMakeCache.txt" ] || fail "$command: no build folder made" ;;
        "build/ombrelux-report --output lernstand.html --name Anna")
            grep -q 'data-name="Anna"' "$work/run/lernstand.html" 2>/dev/null || fail "$command: no page of Anna"
            grep -q 'data-name="Ben"' "$work/run/lernstand.html" && fail "$command: more than Anna on the page" ;;
        "build/ombrelux-report")
            if [ -e /usr/bin/xdg-open ]; then
                expect_eq "$command: the page opened" "$work/run/home/.cache/ombrelux/lernstand.html" \
                    "$(cat "$work/opened.txt" 2>/dev/null)"
            fi
            grep -q 'data-name="David"' "$work/run/home/.cache/ombrelux/lernstand.html" 2>/dev/null ||
                fail "$command: no page of the class in the cache folder" ;;
        "ombrelux-verwalten auskunft Anna --output anna")
            grep -q 'Anna' "$work/run/anna/auskunft.html" 2>/dev/null || fail "$command: no access copy of Anna" ;;
        "ombrelux-verwalten loeschen Anna")
            expect_eq "$command: Anna's games left" 0 \
                "$(sqlite3 "$work/data/Kvimbo/score/scores.db" "select count(*) from games where name = 'Anna'")"
            expect_eq "$command: Ben's games kept" 1 \
                "$(sqlite3 "$work/data/Kvimbo/score/scores.db" "select count(*) > 0 from games where name = 'Ben'")" ;;
    esac
done

# --- the guides' links ----------------------------------------------------------------------
while IFS=: read -r file target; do
    target="${target%%#*}"
    [ -z "$target" ] && continue
    [ -e "$(dirname "$file")/$target" ] || fail "$file links to $target, which is missing"
done < <(grep -oE '\]\([^)#:]+(#[^)]*)?\)' "${guides[@]}" | sed -E 's/^([^:]*):\]\(([^)]*)\)$/\1:\2/')

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "passed: $(wc -l <"$work/shown.txt") commands of the guides ($checked different), ${#ran[@]} run here, the rest checked"
