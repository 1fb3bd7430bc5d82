#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The install tests (registered by tests/install.cmake): each case installs the
# game with DESTDIR into a folder of its own, or reads the shared stage, and
# checks one side of the install. Every check that fails is reported with
# what was expected and what was found; the case fails when one did.
#
# Usage: install_test.sh CASE
# Environment (set by CTest): OMBRELUX_SOURCE, OMBRELUX_BUILD, OMBRELUX_STAGE,
# OMBRELUX_DATA, OMBRELUX_APP_ID, OMBRELUX_VERSION, OMBRELUX_PROBE.
# Exit status: 0 passed, 1 failed, 77 skipped.
set -uo pipefail

build="$OMBRELUX_BUILD"
stage="$OMBRELUX_STAGE"
data="$OMBRELUX_DATA"
app_id="$OMBRELUX_APP_ID"
prefix=/usr/local
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

skip() {
    echo "SKIP: $*"
    exit 77
}

# expect_eq WHAT EXPECTED GOT
expect_eq() {
    if [ "$2" != "$3" ]; then
        fail "$1: expected '$2', got '$3'"
    fi
}

expect_file() {
    [ -f "$1" ] || fail "missing file $1"
}

mode_of() { stat -c %a "$1" 2>/dev/null || echo "missing"; }
owner_of() { stat -c %U:%G "$1" 2>/dev/null || echo "missing"; }

# A fresh folder below the system's temporary folder, removed on exit.
work=""
make_work() {
    work="$(mktemp -d "${TMPDIR:-/tmp}/ombrelux-install.XXXXXX")"
    trap 'rm -rf "$work"' EXIT
}

# Every install rewrites the build's install_manifest.txt; the tests keep the
# one a real install left there.
saved_manifest=""
save_manifest() {
    saved_manifest="$(mktemp "${TMPDIR:-/tmp}/ombrelux-manifest.XXXXXX")"
    if [ -e "$build/install_manifest.txt" ]; then
        cp -p "$build/install_manifest.txt" "$saved_manifest"
    else
        rm -f "$saved_manifest"
    fi
}
restore_manifest() {
    if [ -e "$saved_manifest" ]; then
        mv "$saved_manifest" "$build/install_manifest.txt"
    else
        rm -f "$build/install_manifest.txt"
    fi
}

# install_into DESTDIR [PREFIX]: "cmake --install" of the build below DESTDIR;
# the log goes to DESTDIR.log, the manifest is copied to DESTDIR.manifest.
install_into() {
    local dest="$1" pfx="${2:-$prefix}"
    mkdir -p "$dest"
    if ! DESTDIR="$dest" cmake --install "$build" --prefix "$pfx" >"$dest.log" 2>&1; then
        cat "$dest.log" >&2
        fail "cmake --install into $dest (prefix $pfx) failed"
        return 1
    fi
    cp "$build/install_manifest.txt" "$dest.manifest"
}

staged_install() {
    save_manifest
    install_into "$@"
    local status=$?
    restore_manifest
    return $status
}

# desktop_key FILE KEY: the value of KEY in the [Desktop Entry] group.
desktop_key() {
    sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$2"'=//p}' "$1" | head -n 1
}

# png_size FILE: "WIDTHxHEIGHT" from the PNG header, "not a PNG" otherwise.
png_size() {
    local head
    head="$(od -An -tx1 -N24 -v "$1" 2>/dev/null | tr -d ' \n')"
    if [ "${head:0:16}" != "89504e470d0a1a0a" ] || [ "${head:24:8}" != "49484452" ]; then
        echo "not a PNG"
        return
    fi
    echo "$((16#${head:32:8}))x$((16#${head:40:8}))"
}

# The game reads its data folder as built. Running it is harmless when that
# folder lies in the build tree or has no score folder yet; a real score
# folder of the machine is left alone.
game_may_run() {
    case "$data/" in
        "$build"/*) return 0 ;;
    esac
    [ ! -e "$data/Kvimbo/score" ]
}

# run_stopped COMMAND...: runs the game headless from /, asks it to end
# (SIGTERM becomes SDL's quit event) once it is up and has run for a second,
# prints the exit status.
run_stopped() {
    (cd / && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        bash "$OMBRELUX_SOURCE/tests/tools/quit_when_running.sh" "$@" </dev/null >/dev/null 2>"$work/stderr.txt")
    echo $?
}

game_dir() { echo "$1$prefix/lib/ombrelux"; }
score_dir() { echo "$1$data/Kvimbo/score"; }

# ---------------------------------------------------------------------------

case_stage() {
    rm -rf "$stage" "$stage.log" "$stage.manifest"
    staged_install "$stage"
}

case_layout() {
    local game file name
    game="$(game_dir "$stage")"
    [ -x "$game/ombrelux" ] || fail "the game $game/ombrelux is not executable"
    [ -x "$game/ombrelux-score-folder" ] || fail "the score folder helper $game/ombrelux-score-folder is not executable"
    cmp -s "$OMBRELUX_SOURCE/dist/ombrelux-score-folder" "$game/ombrelux-score-folder" \
        || fail "expected $game/ombrelux-score-folder to be a copy of dist/ombrelux-score-folder"
    expect_eq "the game's first bytes" "7f454c46" "$(od -An -tx1 -N4 "$game/ombrelux" | tr -d ' \n')"

    # Everything the game loads lies beside it, as the build made it.
    for folder in ImgData Sound fonts; do
        local count=0
        for file in "$build/$folder"/*.bmp "$build/$folder"/*.wav "$build/$folder"/*.ttf; do
            [ -e "$file" ] || continue
            count=$((count + 1))
            name="$folder/$(basename "$file")"
            if ! cmp -s "$file" "$game/$name"; then
                fail "$name: expected a copy of the build's file in $game"
            fi
        done
        [ "$count" -gt 0 ] || fail "the build has no files in $folder/"
        expect_eq "files in $folder/" "$count" "$(find "$game/$folder" -type f | wc -l)"
    done
    expect_file "$game/fonts/FreeSans.ttf"

    local launcher="$stage$prefix/bin/ombrelux"
    [ -x "$launcher" ] || fail "the launcher $launcher is not executable"
    expect_eq "the launcher's first line" "#!/bin/sh" "$(head -n 1 "$launcher")"
    sh -n "$launcher" || fail "the launcher is not a valid shell script"

    # The manual page, read as man reads it, without a warning.
    local page="$stage$prefix/share/man/man6/ombrelux.6" warnings
    expect_file "$page"
    if command -v man >/dev/null; then
        warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
        expect_eq "warnings of man on ombrelux.6" "" "$warnings"
    fi
    grep -q "^\.TH OMBRELUX 6 " "$page" || fail "ombrelux.6: expected a .TH line for section 6"
    grep -q "$data/Kvimbo/score/scores.db" "$page" || fail "ombrelux.6: expected the score file $data/Kvimbo/score/scores.db"
    grep -q "adduser" "$page" || fail "ombrelux.6: expected how a player joins the group games"
    grep -qF 'ombrelux\-klassendienst' "$page" || fail "ombrelux.6: expected the class mode with its class service"
    local sql="$stage$prefix/share/ombrelux/class-server.sql"
    [ -f "$sql" ] || fail "expected the class server's tables at $sql, got none"
    for role in ombrelux_dienst ombrelux_lehrer; do
        grep -q "create role $role nologin" "$sql" || fail "class-server.sql: expected the group role $role"
    done
    # The game never talks to the class server: libpq is not even linked.
    if objdump -p "$game/ombrelux" | grep 'NEEDED' | grep -q 'libpq'; then
        fail "the game links libpq; only the class service and the report may"
    fi

    # The class service: its program, its unit for this prefix, its user.
    local service="$stage$prefix/sbin/ombrelux-klassendienst"
    [ -x "$service" ] || fail "the class service $service is not executable"
    objdump -p "$service" | grep 'NEEDED' | grep -q 'libpq' || fail "the class service does not link libpq"
    local unit="$stage$prefix/lib/systemd/system/ombrelux-klassendienst.service"
    expect_file "$unit"
    expect_eq "ExecStart of the unit" "$prefix/sbin/ombrelux-klassendienst" "$(sed -n 's/^ExecStart=//p' "$unit")"
    expect_eq "the unit's condition" "/etc/ombrelux/klassendienst.conf" \
        "$(sed -n 's/^ConditionPathExists=//p' "$unit")"
    expect_eq "the unit's user" "_ombrelux" "$(sed -n 's/^User=//p' "$unit")"
    expect_eq "the score folder, out of the unit's reach" "-$data/Kvimbo" "$(sed -n 's/^InaccessiblePaths=//p' "$unit")"
    local socket="$stage$prefix/lib/systemd/system/ombrelux-klassendienst.socket"
    expect_file "$socket"
    expect_eq "the socket's path and group" "/run/ombrelux/klassendienst.sock games 0660" \
        "$(sed -n 's/^ListenStream=//p;s/^SocketGroup=//p;s/^SocketMode=//p' "$socket" | tr '\n' ' ' | sed 's/ $//')"
    expect_eq "the state folder made while installing" "d /var/lib/ombrelux-klassendienst 0700 _ombrelux _ombrelux -" \
        "$(grep -v '^#' "$stage$prefix/lib/tmpfiles.d/ombrelux.conf")"
    # Both units as systemd reads them (systemd need not run for it).
    if command -v systemd-analyze >/dev/null; then
        local man_path="$stage$prefix/share/man"
        report="$(cd "$stage$prefix/lib/systemd/system" && MANPATH="$man_path:" systemd-analyze verify --man=no \
            ./ombrelux-klassendienst.socket ./ombrelux-klassendienst.service 2>&1 |
            grep -v -e 'is not executable' -e 'No such file' -e 'not found' -e 'games' || true)"
        expect_eq "systemd-analyze verify of the class service's units" "" "$report"
    fi
    expect_eq "the service's system user" "$(printf 'u _ombrelux - "Ombrelux-Klassendienst" /var/lib/ombrelux-klassendienst\nm _ombrelux games')" \
        "$(grep -v '^#' "$stage$prefix/lib/sysusers.d/ombrelux.conf")"
    # The admin tool beside it; both manual pages without a warning.
    [ -x "$stage$prefix/sbin/ombrelux-verwalten" ] || fail "the admin tool $stage$prefix/sbin/ombrelux-verwalten is not executable"
    for name in ombrelux-klassendienst ombrelux-verwalten; do
        page="$stage$prefix/share/man/man8/$name.8"
        expect_file "$page"
        if command -v man >/dev/null; then
            warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)"
            expect_eq "warnings of man on $name.8" "" "$warnings"
        fi
    done

    # The daily retention run: its ExecStart names the installed tool, run
    # on this machine's file only, as the class service's user, on the
    # build's score file, without network.
    local timer="$stage$prefix/lib/systemd/system/ombrelux-aufbewahrung.timer"
    local retention="$stage$prefix/lib/systemd/system/ombrelux-aufbewahrung.service"
    expect_file "$timer"
    expect_file "$retention"
    expect_eq "ExecStart of the retention run" "$prefix/sbin/ombrelux-verwalten aufbewahrung --local" \
        "$(sed -n 's/^ExecStart=//p' "$retention")"
    [ -x "$stage$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$retention")" ] ||
        fail "the retention run's ExecStart names no installed program"
    expect_eq "the retention run's condition" "$data/Kvimbo/score/scores.db" \
        "$(sed -n 's/^ConditionPathExists=//p' "$retention")"
    expect_eq "the retention run's user and network" "_ombrelux yes" \
        "$(sed -n 's/^User=//p' "$retention") $(sed -n 's/^PrivateNetwork=//p' "$retention")"
    expect_file "$stage$prefix/share/doc/ombrelux/datenschutz.md"

    local icon="$stage$prefix/share/icons/hicolor/64x64/apps/ombrelux.png"
    expect_file "$icon"
    expect_eq "icon size" "64x64" "$(png_size "$icon")"

    # Nothing lands outside the prefix and the data folder.
    local stray
    stray="$(cd "$stage" && find . -type f ! -path ".$prefix/*" ! -path ".$data/*")"
    expect_eq "files outside $prefix and $data" "" "$stray"

    # Every installed file is in the manifest, except the scores.
    local listed unlisted
    listed="$(sed "s|^|$stage|" "$stage.manifest" | sort)"
    unlisted="$(find "$stage$prefix" -type f | sort | comm -13 <(echo "$listed") -)"
    expect_eq "installed files missing from the manifest" "" "$unlisted"
    if grep -q "$data" "$stage.manifest"; then
        fail "the manifest lists the score folder, so uninstalling would remove the scores"
    fi
}

case_desktop_entry() {
    local entry="$stage$prefix/share/applications/$app_id.desktop"
    expect_file "$entry"
    local report
    report="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate failed: $report"
    if echo "$report" | grep -qE "error:|warning:"; then
        fail "desktop-file-validate complains: $report"
    fi

    expect_eq "Type" "Application" "$(desktop_key "$entry" Type)"
    expect_eq "Exec" "$prefix/bin/ombrelux" "$(desktop_key "$entry" Exec)"
    [ -x "$stage$(desktop_key "$entry" Exec)" ] || fail "Exec does not name the installed launcher"
    [ -x "$stage$(desktop_key "$entry" Path)/ombrelux" ] || fail "Path is not the game's folder"
    [ -d "$stage$(desktop_key "$entry" Path)/ImgData" ] || fail "Path has no ImgData/"
    expect_eq "Icon" "ombrelux" "$(desktop_key "$entry" Icon)"
    expect_file "$stage$prefix/share/icons/hicolor/64x64/apps/$(desktop_key "$entry" Icon).png"
    expect_eq "Terminal" "false" "$(desktop_key "$entry" Terminal)"
    expect_eq "StartupWMClass (the game's window class)" "ombrelux" \
        "$(desktop_key "$entry" StartupWMClass)"

    local categories
    categories=";$(desktop_key "$entry" Categories)"
    for category in Game Education ArcadeGame Math; do
        case "$categories" in
            *";$category;"*) ;;
            *) fail "Categories: expected $category in '$categories'" ;;
        esac
    done

    # English and German texts.
    for key in Name Comment GenericName; do
        [ -n "$(desktop_key "$entry" "$key")" ] || fail "$key is empty"
        [ -n "$(desktop_key "$entry" "$key\[de\]")" ] || fail "${key}[de] is missing"
    done
    if [ "$(desktop_key "$entry" Comment)" = "$(desktop_key "$entry" 'Comment\[de\]')" ]; then
        fail "Comment[de] is not translated"
    fi
}

# "Ombrelux Üben": the same launcher with the practice option, under
# Education, in English and German.
case_practice_entry() {
    local entry="$stage$prefix/share/applications/${app_id}Ueben.desktop"
    expect_file "$entry"
    local report
    report="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate failed: $report"
    if echo "$report" | grep -qE "error:|warning:"; then
        fail "desktop-file-validate complains: $report"
    fi
    expect_eq "Exec" "$prefix/bin/ombrelux --ueben" "$(desktop_key "$entry" Exec)"
    expect_eq "Name[de]" "Ombrelux Üben" "$(desktop_key "$entry" 'Name\[de\]')"
    expect_eq "Name" "Ombrelux Practice" "$(desktop_key "$entry" Name)"
    expect_eq "Path" "$(desktop_key "$stage$prefix/share/applications/$app_id.desktop" Path)" \
        "$(desktop_key "$entry" Path)"
    case ";$(desktop_key "$entry" Categories)" in
        *";Education;"*) ;;
        *) fail "Categories: expected Education in '$(desktop_key "$entry" Categories)'" ;;
    esac
    game_may_run || skip "the game would open the machine's score folder $data/Kvimbo/score"
    make_work
    local status
    # shellcheck disable=SC2086 # Exec is a command line of two words
    status="$(run_stopped $(desktop_key "$entry" Exec | sed "s|^|$stage|"))"
    expect_eq "exit status of the practice entry's command" "0" "$status"
}

case_metainfo() {
    local info="$stage$prefix/share/metainfo/$app_id.metainfo.xml"
    expect_file "$info"
    local report
    report="$(appstreamcli validate --no-net "$info" 2>&1)" || fail "appstreamcli validate failed: $report"
    if echo "$report" | grep -qE "^(E|W):"; then
        fail "appstreamcli validate complains: $report"
    fi

    expect_eq "component id" "$app_id" "$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$info")"
    expect_eq "release version" "$OMBRELUX_VERSION" \
        "$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$info")"
    expect_eq "release version of the build" "1.0.2.0" "$OMBRELUX_VERSION"
    sed -n 's|.*<release [^>]*date="\([^"]*\)".*|\1|p' "$info" | grep -qE '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' \
        || fail "the release has no date"

    expect_eq "project licence" "GPL-3.0-or-later AND CC-BY-SA-4.0" \
        "$(sed -n 's|.*<project_license>\(.*\)</project_license>.*|\1|p' "$info")"

    local launchable
    launchable="$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$info")"
    expect_eq "launchable" "$app_id.desktop" "$launchable"
    expect_file "$stage$prefix/share/applications/$launchable"
}

case_score_folder() {
    local score
    score="$(score_dir "$stage")"
    [ -d "$stage$data" ] || fail "the data folder $data was not made"
    expect_eq "mode of $stage$data/Kvimbo" "755" "$(mode_of "$stage$data/Kvimbo")"
    expect_eq "mode of $score" "2775" "$(mode_of "$score")"
    expect_eq "mode of scores.db" "664" "$(mode_of "$score/scores.db")"
    expect_eq "size of the new scores.db" "0" "$(stat -c %s "$score/scores.db" 2>/dev/null)"
    if [ "$(id -u)" -eq 0 ]; then
        expect_eq "owner of $stage$data/Kvimbo" "root:root" "$(owner_of "$stage$data/Kvimbo")"
        for path in "$score" "$score/scores.db"; do
            expect_eq "owner of $path" "root:games" "$(owner_of "$path")"
        done
    fi
}

case_launcher() {
    make_work
    game_may_run || skip "the game would open the machine's score folder $data/Kvimbo/score"
    local status

    # Started from / straight away, the game misses its pictures and ends.
    status="$(run_stopped "$(game_dir "$stage")/ombrelux")"
    expect_eq "exit status of the game started outside its folder" "1" "$status"

    # Through the launcher it finds them, runs, and ends normally when asked.
    status="$(run_stopped "$stage$prefix/bin/ombrelux")"
    expect_eq "exit status of the game started by the launcher" "0" "$status"
    [ "$status" = "0" ] || cat "$work/stderr.txt" >&2
}

case_unstage() {
    rm -rf "$stage" "$stage.log" "$stage.manifest"
}

case_odd_prefix() {
    make_work
    local odd="/opt/odd games/it's \"100%\" \$fun"
    local dest="$work/stage"
    staged_install "$dest" "$odd" || return

    local entry="$dest$odd/share/applications/$app_id.desktop"
    local report
    report="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate failed: $report"
    # Quoted, with \ " $ escaped, % doubled, then every backslash doubled.
    expect_eq "Exec" "\"/opt/odd games/it's \\\\\"100%%\\\\\" \\\\\$fun/bin/ombrelux\"" \
        "$(desktop_key "$entry" Exec)"

    # The units' ExecStart= as systemd reads it: quoted, \ and " escaped, % and $ doubled.
    local unit_dir="$dest$odd/lib/systemd/system"
    expect_eq "ExecStart of the class service" "\"/opt/odd games/it's \\\"100%%\\\" \$\$fun/sbin/ombrelux-klassendienst\"" \
        "$(sed -n 's/^ExecStart=//p' "$unit_dir/ombrelux-klassendienst.service")"
    expect_eq "ExecStart of the retention run" \
        "\"/opt/odd games/it's \\\"100%%\\\" \$\$fun/sbin/ombrelux-verwalten\" aufbewahrung --local" \
        "$(sed -n 's/^ExecStart=//p' "$unit_dir/ombrelux-aufbewahrung.service")"

    # The launcher changes to the game's folder: a stand-in game says where it is.
    local game="$dest$odd/lib/ombrelux"
    printf '#!/bin/sh\npwd\n' >"$game/ombrelux"
    expect_eq "working folder of the game" "$game" "$(cd / && "$dest$odd/bin/ombrelux")"
    # ... also when the launcher is reached through a link.
    ln -s "$dest$odd/bin/ombrelux" "$work/link"
    expect_eq "working folder of the game, launched through a link" "$game" "$(cd / && "$work/link")"
}

case_reinstall() {
    make_work
    local dest="$work/stage" score sum
    staged_install "$dest" || return
    score="$(score_dir "$dest")"
    "$OMBRELUX_PROBE" "$score/scores.db" Anna 300 >/dev/null || fail "storing a score failed"
    sum="$(cksum <"$score/scores.db")"
    chmod 0755 "$score"

    staged_install "$dest" || return
    expect_eq "scores.db after installing again" "$sum" "$(cksum <"$score/scores.db")"
    expect_eq "mode of scores.db after installing again" "664" "$(mode_of "$score/scores.db")"
    expect_eq "mode of the score folder, repaired" "2775" "$(mode_of "$score")"
}

# An existing scores.db that a player's game once made (the player's, 0644)
# and its journal files get root:games and 0664 back, byte for byte the same;
# a link or a second hard link in the score folder leads nowhere.
case_score_repair() {
    make_work
    local dest="$work/stage" score sum outside="$work/outside" player=""
    staged_install "$dest" || return
    score="$(score_dir "$dest")"
    "$OMBRELUX_PROBE" "$score/scores.db" Anna 300 >/dev/null || fail "storing a score failed"
    sum="$(cksum <"$score/scores.db")"
    for file in journal wal shm; do
        printf '%s' "$file" >"$score/scores.db-$file"
        chmod 0600 "$score/scores.db-$file"
    done
    chmod 0644 "$score/scores.db"
    chmod 00755 "$score" "$(dirname "$score")"
    [ "$(id -u)" -eq 0 ] && player=64101:64101 &&
        chown "$player" "$score/scores.db" "$score/scores.db-journal" "$score" "$(dirname "$score")"

    # Files outside the score folder, reached through a link and a hard link.
    mkdir "$outside"
    printf 'linked' >"$outside/linked"
    printf 'hard' >"$outside/hard"
    chmod 0600 "$outside/linked" "$outside/hard"
    rm "$score/scores.db-wal"
    ln -s "$outside/linked" "$score/scores.db-wal"
    rm "$score/scores.db-shm"
    ln "$outside/hard" "$score/scores.db-shm"

    staged_install "$dest" || return
    expect_eq "scores.db after the repair" "$sum" "$(cksum <"$score/scores.db")"
    for path in "$score/scores.db" "$score/scores.db-journal"; do
        expect_eq "mode of $(basename "$path"), repaired" "664" "$(mode_of "$path")"
    done
    expect_eq "the journal after the repair" "journal" "$(cat "$score/scores.db-journal")"
    expect_eq "mode of $score, repaired" "2775" "$(mode_of "$score")"
    expect_eq "mode of $(dirname "$score"), repaired" "755" "$(mode_of "$(dirname "$score")")"
    if [ -n "$player" ]; then
        for path in "$score/scores.db" "$score/scores.db-journal" "$score"; do
            expect_eq "owner of $path, repaired" "root:games" "$(owner_of "$path")"
        done
        expect_eq "owner of $(dirname "$score"), repaired" "root:root" "$(owner_of "$(dirname "$score")")"
    fi
    for file in linked hard; do
        expect_eq "mode of a file outside the score folder" "600" "$(mode_of "$outside/$file")"
        expect_eq "owner of a file outside the score folder" "$(id -un):$(id -gn)" "$(owner_of "$outside/$file")"
    done
    grep -q "left alone: .*scores.db-wal" "$dest.log" || fail "expected the link scores.db-wal to be reported as left alone, got: $(cat "$dest.log")"
    grep -q "left alone: .*scores.db-shm" "$dest.log" || fail "expected the hard link scores.db-shm to be reported as left alone, got: $(cat "$dest.log")"

    # scores.db swapped for a link to another file: moved aside, not
    # followed, and a fresh empty scores.db takes its place.
    rm "$score/scores.db"
    ln -s "$outside/linked" "$score/scores.db"
    staged_install "$dest" || return
    grep -q "Moved aside: .*scores.db was a link" "$dest.log" || fail "expected scores.db to be moved aside, got: $(cat "$dest.log")"
    [ -L "$score/scores.db" ] && fail "expected a fresh scores.db in place of the link, got the link"
    expect_eq "size and mode of the fresh scores.db" "0 664" "$(stat -c %s "$score/scores.db") $(mode_of "$score/scores.db")"
    expect_eq "the link's target after the repair" "linked" "$(cat "$outside/linked")"
    expect_eq "mode of the link's target" "600" "$(mode_of "$outside/linked")"
    [ -n "$(find "$score" -maxdepth 1 -name 'scores.db.broken-*' -type l)" ] || fail "expected the link kept as scores.db.broken-DATE"

    # A folder in scores.db's place: moved aside the same way.
    rm "$score/scores.db"
    mkdir "$score/scores.db"
    staged_install "$dest" || return
    grep -q "Moved aside: .*scores.db was no plain file" "$dest.log" || fail "expected the folder scores.db to be moved aside, got: $(cat "$dest.log")"
    [ -f "$score/scores.db" ] && [ ! -L "$score/scores.db" ] || fail "expected a fresh scores.db in place of the folder"

    # The score folder itself swapped for a link: moved aside as well, a fresh
    # folder made, and the folder the link points to keeps its mode.
    mv "$score" "$outside/score"
    chmod 00700 "$outside/score"
    ln -s "$outside/score" "$score"
    staged_install "$dest" || return
    grep -q "Moved aside: .*score was a link" "$dest.log" || fail "expected the score folder to be moved aside, got: $(cat "$dest.log")"
    [ -d "$score" ] && [ ! -L "$score" ] || fail "expected a fresh score folder in place of the link"
    expect_eq "mode of the fresh score folder" "2775" "$(mode_of "$score")"
    expect_eq "mode of the folder behind the link" "700" "$(mode_of "$outside/score")"
}

# scripts/prepare-score-folder, for a game run from its build folder, makes
# the folder and repairs a scores.db a player's game made, as the install does.
case_prepare_script() {
    [ "$(id -u)" -eq 0 ] || skip "needs root (the script would ask sudo)"
    make_work
    local data_dir="$work/data" score sum
    score="$data_dir/Kvimbo/score"
    "$OMBRELUX_SOURCE/scripts/prepare-score-folder" "$data_dir" >"$work/first.log" 2>&1 \
        || { cat "$work/first.log" >&2; fail "scripts/prepare-score-folder failed on a new folder"; return; }
    expect_eq "owner and mode of the new score folder" "root:games 2775" "$(owner_of "$score") $(mode_of "$score")"
    expect_eq "owner, mode and size of the new scores.db" "root:games 664 0" \
        "$(owner_of "$score/scores.db") $(mode_of "$score/scores.db") $(stat -c %s "$score/scores.db")"

    "$OMBRELUX_PROBE" "$score/scores.db" Anna 300 >/dev/null || fail "storing a score failed"
    sum="$(cksum <"$score/scores.db")"
    chown 64101:64101 "$score/scores.db"
    chmod 0644 "$score/scores.db"
    "$OMBRELUX_SOURCE/scripts/prepare-score-folder" "$data_dir" >"$work/again.log" 2>&1 \
        || { cat "$work/again.log" >&2; fail "scripts/prepare-score-folder failed on an existing folder"; }
    expect_eq "owner and mode of a player's scores.db, repaired" "root:games 664" \
        "$(owner_of "$score/scores.db") $(mode_of "$score/scores.db")"
    expect_eq "scores.db after the repair" "$sum" "$(cksum <"$score/scores.db")"
}

# Where the shared scores go must be an absolute folder: an empty or relative
# one stops the configure step, the install step and the helper.
case_data_dir_checked() {
    make_work
    local value status out
    for value in "" "var/games" "./data"; do
        out="$(cmake -S "$OMBRELUX_SOURCE" -B "$work/configure" -DOMBRELUX_DATA_DIR="$value" 2>&1)"
        status=$?
        [ "$status" -ne 0 ] || fail "configure with OMBRELUX_DATA_DIR='$value': expected a failure, got success"
        grep -q "OMBRELUX_DATA_DIR must be an absolute folder" <<<"$out" \
            || fail "configure with OMBRELUX_DATA_DIR='$value': expected the message about an absolute folder, got: $out"
        rm -rf "$work/configure"

        (cd "$work" && cmake -DOMBRELUX_DATA_DIR="$value" -DOMBRELUX_DIST_DIR="$OMBRELUX_SOURCE/dist" \
            -P "$OMBRELUX_SOURCE/dist/prepare-score-folder.cmake" >"$work/prepare.log" 2>&1) \
            && fail "prepare-score-folder.cmake with '$value': expected a failure, got success"
        (cd "$work" && perl "$OMBRELUX_SOURCE/dist/ombrelux-score-folder" "$value" - >"$work/helper.log" 2>&1) \
            && fail "ombrelux-score-folder with '$value': expected a failure, got success"
        grep -q "must be an absolute path" "$work/helper.log" \
            || fail "ombrelux-score-folder with '$value': expected the message about an absolute path, got: $(cat "$work/helper.log")"
    done
    expect_eq "files made in the working folder" "" "$(cd "$work" && find . -mindepth 1 ! -name '*.log')"
}

case_uninstall() {
    make_work
    local dest="$work/stage" score sum
    save_manifest
    install_into "$dest" || { restore_manifest; return; }
    score="$(score_dir "$dest")"
    "$OMBRELUX_PROBE" "$score/scores.db" Anna 300 >/dev/null || fail "storing a score failed"
    sum="$(cksum <"$score/scores.db")"

    DESTDIR="$dest" cmake -P "$build/dist/uninstall.cmake" >"$work/uninstall.log" 2>&1 \
        || { cat "$work/uninstall.log" >&2; fail "uninstall failed"; }
    restore_manifest

    local left
    left="$(sed "s|^|$dest|" "$dest.manifest" | while read -r file; do
        [ -e "$file" ] && echo "$file"
    done)"
    expect_eq "installed files left after uninstalling" "" "$left"
    [ ! -e "$dest$prefix/lib/ombrelux" ] || fail "the game's folder $prefix/lib/ombrelux is left"
    expect_eq "scores.db after uninstalling" "$sum" "$(cksum <"$score/scores.db" 2>/dev/null)"
    expect_eq "mode of the score folder after uninstalling" "2775" "$(mode_of "$score")"
    expect_eq "mode of its parent after uninstalling" "755" "$(mode_of "$(dirname "$score")")"
}

# Two players in the group games store scores in the one table; a player
# outside it cannot, and the game reports that. Runs the game's own database
# code as throwaway user ids (no accounts are made), so it needs root.
case_shared_scores() {
    [ "$(id -u)" -eq 0 ] || skip "needs root to act as other players"
    command -v setpriv >/dev/null || skip "needs setpriv (util-linux)"
    command -v sqlite3 >/dev/null || skip "needs the sqlite3 program"
    local games_gid
    games_gid="$(getent group games | cut -d: -f3)"
    [ -n "$games_gid" ] || skip "there is no group games"

    make_work
    chmod 0755 "$work"
    local dest="$work/stage" score probe="$work/probe"
    staged_install "$dest" || return
    score="$(score_dir "$dest")"
    install -m 0755 "$OMBRELUX_PROBE" "$probe"

    # as_player UID GROUPS UMASK NAME SCORE -> exit status; output in $work/NAME.*
    as_player() {
        local groups_opt=(--clear-groups)
        [ -n "$2" ] && groups_opt=(--groups "$2")
        # shellcheck disable=SC2016 # the inner shell expands its own arguments
        (cd "$work" && setpriv --reuid "$1" --regid "$1" "${groups_opt[@]}" \
            sh -c 'umask "$1"; shift; exec "$@"' sh "$3" "$probe" "$score/scores.db" "$4" "$5" \
            >"$work/$4.out" 2>"$work/$4.err")
    }

    as_player 64101 "$games_gid" 022 Alice 300 || { cat "$work/Alice.err" >&2; fail "Alice (games) could not store her score"; }
    # Bob keeps everything he makes to himself; the shared folder still works for him.
    as_player 64102 "$games_gid" 077 Bob 500 || { cat "$work/Bob.err" >&2; fail "Bob (games) could not store his score"; }
    expect_eq "best three as Bob sees them" \
        "$(printf 'Bob :   0000500\nAlice :   0000300')" "$(cat "$work/Bob.out")"

    as_player 64103 "" 022 Mallory 900 && fail "Mallory, outside games, could store a score"
    grep -q "Fehler: Kann Highscore nicht schreiben" "$work/Mallory.err" \
        || fail "expected 'Kann Highscore nicht schreiben' for a player outside games, got: $(cat "$work/Mallory.err")"

    expect_eq "rows of the shared table" "$(printf 'Bob|500\nAlice|300')" \
        "$(sqlite3 "$score/scores.db" 'select name, score from scores order by score desc;')"
    expect_eq "owner and mode of scores.db after the games" "root:games 664" \
        "$(owner_of "$score/scores.db") $(mode_of "$score/scores.db")"
    local left
    left="$(find "$score" -mindepth 1 ! -name scores.db)"
    expect_eq "files left beside scores.db" "" "$left"
}

# ---------------------------------------------------------------------------

name="${1:-}"
if ! declare -F "case_$name" >/dev/null; then
    echo "usage: $0 CASE (unknown case '$name')" >&2
    exit 2
fi
"case_$name"
if [ "$failures" -gt 0 ]; then
    echo "$name: $failures check(s) failed" >&2
    exit 1
fi
echo "$name: passed"
