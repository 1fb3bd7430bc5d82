#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, end to end, on this machine: builds the .deb from a
# clean copy of the tree (scripts/package), checks it with lintian, installs
# it with apt-get over a score folder a player's old game left behind,
# checks the files, the menu entry, the metainfo and the repaired score
# folder, the class service's unit (enabled, idle until configured), its
# system user and the folder of its credentials, runs the package's own
# smoke test, plays one game to the end as a player of the group games,
# started the way the menu starts it, removes the package (the scores stay)
# and purges it (the score folder and the service's credentials go).
#
# It needs root, dpkg and apt-get, and says plainly when it skips. It leaves
# the machine as it was: an existing /var/games/Kvimbo is copied aside first
# and put back at the end, and the same Debian packages are installed
# afterwards as before, and the class service's system user is removed again
# when it was not there before. It skips when the package ombrelux is
# installed already (someone uses it).
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
start=$SECONDS
data=/var/games
kvimbo="$data/Kvimbo"
score="$kvimbo/score"
player=64111      # plays the game, in the group games
old_player=64112  # whose old game left the score folder behind
failures=0

say() { echo "60-package: $*"; }
skip() {
    say "SKIPPED: $*"
    exit 0
}
fail() {
    echo "60-package: FAIL: $*" >&2
    failures=$((failures + 1))
}
# expect_eq WHAT EXPECTED GOT
expect_eq() {
    [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"
}
owner_mode() { stat -c '%U:%G %a' "$1" 2>/dev/null || echo missing; }

[ "$(id -u)" -eq 0 ] || skip "needs root to install a package"
if ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
    skip "needs dpkg and apt-get (a Debian machine)"
fi
command -v setpriv >/dev/null || skip "needs setpriv (util-linux)"
getent group games >/dev/null || skip "there is no group games"
# installed, config-files, not-installed, ... (empty when dpkg never heard of it)
package_state() { dpkg-query -W -f='${db:Status-Status}' ombrelux 2>/dev/null || true; }
case "$(package_state)" in
"" | not-installed) ;;
*) skip "the package ombrelux is on this machine ($(package_state)); its players' game stays untouched" ;;
esac

source scripts/lib.sh
install_packages scripts/packages-build.txt scripts/packages-package.txt scripts/packages-test.txt
packages_before="$(dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort)"
service_user=_ombrelux
had_service_user=0
getent passwd "$service_user" >/dev/null && had_service_user=1

work="$(mktemp -d /var/tmp/ombrelux-package-test.XXXXXX)"
chmod 0755 "$work"
had_data=0
[ -d "$data" ] && had_data=1
had_kvimbo=0
if [ -e "$kvimbo" ] || [ -L "$kvimbo" ]; then
    had_kvimbo=1
    cp -a "$kvimbo" "$work/Kvimbo"
    say "the machine's $kvimbo is kept in $work/Kvimbo until the end"
fi

restore() {
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$(package_state)" ] && [ "$(package_state)" != not-installed ]; then
        env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq ombrelux >/dev/null 2>&1 || dpkg --purge ombrelux || true
    fi
    rm -rf "$kvimbo"
    if [ "$had_service_user" -eq 0 ] && getent passwd "$service_user" >/dev/null; then
        userdel "$service_user" 2>/dev/null || true
        groupdel "$service_user" 2>/dev/null || true
    fi
    if [ "$had_kvimbo" -eq 1 ]; then
        cp -a "$work/Kvimbo" "$kvimbo" && rm -rf "$work/Kvimbo"
    fi
    if [ "$had_data" -eq 0 ] && [ -d "$data" ]; then
        rmdir "$data" 2>/dev/null || true
    fi
    if [ -d "$work/Kvimbo" ]; then
        echo "60-package: could not put $kvimbo back; the copy stays in $work/Kvimbo" >&2
        status=1
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap restore EXIT
trap 'exit 130' INT TERM

# --- build ------------------------------------------------------------------------
step=$SECONDS
scripts/package "$work/out" >"$work/package.log" 2>&1 || {
    tail -n 40 "$work/package.log" >&2
    fail "scripts/package failed"
    exit 1
}
deb="$(tail -n 1 "$work/package.log")"
version="$(sed -n '1s/^ombrelux (\([^)]*\)).*/\1/p' debian/changelog)"
expect_eq "the package's file" "ombrelux_${version}_$(dpkg --print-architecture).deb" "$(basename "$deb")"
expect_eq "the package's version" "1.0.2.0-1" "$version"
if grep -E '(^|[^-])warning:' "$work/package.log" | grep -v '^dpkg-' | grep -q .; then
    fail "the build warns: $(grep -E '(^|[^-])warning:' "$work/package.log" | head -n 5)"
fi
say "built $(basename "$deb") in $((SECONDS - step)) s"

# --- lintian ----------------------------------------------------------------------
lintian_out="$(lintian --display-info --fail-on error,warning "$deb" 2>&1)" || fail "lintian fails the package: $lintian_out"
if grep -qE '^(E|W):' <<<"$lintian_out"; then
    fail "lintian: expected no error and no warning, got: $(grep -E '^(E|W):' <<<"$lintian_out")"
fi
say "lintian: $(grep -cE '^[EWIP]:' <<<"$lintian_out" || true) remark(s), no error, no warning"
grep -E '^[IP]:' <<<"$lintian_out" | sed 's/^/    /' || true

# The report opens its page with /usr/bin/xdg-open.
expect_eq "the package's Recommends" "xdg-utils" "$(dpkg-deb -f "$deb" Recommends)"

contents="$(dpkg-deb -c "$deb")"
grep -qE '^-..s|^-.....s' <<<"$contents" && fail "the package holds a set-user-ID or set-group-ID file"
grep -q '/var/games' <<<"$contents" && fail "the package ships files below /var/games (the maintainer scripts make the score folder)"

# --- a score folder an old game of one player left behind ------------------------
rm -rf "$kvimbo"
mkdir -p "$score"
sqlite3 "$score/scores.db" \
    "create table scores (id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0);
     insert into scores (name, score) values ('Vorher', 200);"
chown -R "$old_player:$old_player" "$kvimbo"
chmod 0755 "$kvimbo" "$score"
chmod 0644 "$score/scores.db"
sum_before="$(cksum <"$score/scores.db")"

# --- install ----------------------------------------------------------------------
step=$SECONDS
env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "apt-get install $deb failed"; exit 1; }
say "installed in $((SECONDS - step)) s"

for program in /usr/games/ombrelux /usr/games/ombrelux-report /usr/lib/games/ombrelux/ombrelux \
    /usr/lib/games/ombrelux/ombrelux-score-folder; do
    [ -x "$program" ] || fail "expected the program $program, got none"
done
for folder in ImgData Sound; do
    [ -n "$(ls -A "/usr/share/games/ombrelux/$folder" 2>/dev/null)" ] || fail "expected files in /usr/share/games/ombrelux/$folder, got none"
done
[ -f /usr/share/ombrelux/class-server.sql ] || fail "expected the class server's tables /usr/share/ombrelux/class-server.sql, got none"

# --- the class service: enabled, idle until configured, a user of its own ----------
unit=/lib/systemd/system/ombrelux-klassendienst.service
[ -f "$unit" ] || fail "expected the class service's unit $unit, got none"
report="$(systemd-analyze verify "$unit" 2>&1)" || fail "systemd-analyze verify $unit: $report"
expect_eq "ExecStart of the class service" "/usr/sbin/ombrelux-klassendienst" "$(sed -n 's/^ExecStart=//p' "$unit")"
[ -L /etc/systemd/system/multi-user.target.wants/ombrelux-klassendienst.service ] ||
    fail "expected the class service enabled (a link in multi-user.target.wants), got none"
[ -x /usr/sbin/ombrelux-klassendienst ] || fail "expected the program /usr/sbin/ombrelux-klassendienst, got none"
for program in ombrelux-klassendienst ombrelux-verwalten; do
    [ -f "/usr/share/man/man8/$program.8.gz" ] || fail "expected the manual page $program(8), got none"
done
[ -x /usr/sbin/ombrelux-verwalten ] || fail "expected the program /usr/sbin/ombrelux-verwalten, got none"
getent passwd "$service_user" >/dev/null || fail "expected the system user $service_user, got none"
case " $(id -nG "$service_user" 2>/dev/null) " in
*" games "*) ;;
*) fail "expected $service_user in the group games, got groups: $(id -nG "$service_user" 2>&1)" ;;
esac
expect_eq "owner and mode of /etc/ombrelux" "root:$service_user 751" "$(owner_mode /etc/ombrelux)"
# Its state folder is there before the unit ever ran, and its socket unit
# (idle until configured) is enabled beside it.
expect_eq "owner and mode of the service's state folder" "$service_user:$service_user 700" \
    "$(owner_mode /var/lib/ombrelux-klassendienst)"
socket_unit=/lib/systemd/system/ombrelux-klassendienst.socket
report="$(systemd-analyze verify "$socket_unit" 2>&1)" || fail "systemd-analyze verify $socket_unit: $report"
[ -L /etc/systemd/system/sockets.target.wants/ombrelux-klassendienst.socket ] ||
    fail "expected the class service's socket enabled (a link in sockets.target.wants), got none"
[ -e /etc/ombrelux/klassendienst.conf ] && fail "the package brings credentials of its own"
# Not set up yet: the service says so and ends, as its own user; a player
# cannot even look into the folder of the credentials.
idle="$(setpriv --reuid "$service_user" --regid "$service_user" --init-groups \
    /usr/sbin/ombrelux-klassendienst --check 2>&1)" && fail "the unconfigured class service claims to work: $idle"
grep -q "nicht eingerichtet" <<<"$idle" || fail "the unconfigured class service: expected 'nicht eingerichtet', got: $idle"
setpriv --reuid "$player" --regid "$player" --groups "$(getent group games | cut -d: -f3)" ls /etc/ombrelux \
    >/dev/null 2>&1 && fail "a player of the group games can look into /etc/ombrelux"

# --- the retention setting, the description, the daily retention run -------------
# The setting is a conffile every user reads by its name (the tool run by a
# teacher needs the period), in the folder nobody but the service lists.
expect_eq "the retention setting" "monate = 18" "$(grep -v '^#' /etc/ombrelux/aufbewahrung.conf | grep .)"
dpkg-query -W -f='${Conffiles}\n' ombrelux | grep -q '^ /etc/ombrelux/aufbewahrung.conf ' ||
    fail "expected /etc/ombrelux/aufbewahrung.conf to be a conffile, got: $(dpkg-query -W -f='${Conffiles}' ombrelux)"
expect_eq "the retention setting read by a player" "monate = 18" \
    "$(setpriv --reuid "$player" --regid "$player" --clear-groups cat /etc/ombrelux/aufbewahrung.conf 2>&1 | grep -v '^#' | grep .)"
zgrep -q '^# Ombrelux: Beschreibung der Verarbeitung personenbezogener Daten' /usr/share/doc/ombrelux/datenschutz.md.gz ||
    fail "expected the description /usr/share/doc/ombrelux/datenschutz.md.gz, got none"
timer=/lib/systemd/system/ombrelux-aufbewahrung.timer
retention=/lib/systemd/system/ombrelux-aufbewahrung.service
for file in "$timer" "$retention"; do
    [ -f "$file" ] || fail "expected the retention run's unit $file, got none"
    report="$(systemd-analyze verify "$file" 2>&1)" || fail "systemd-analyze verify $file: $report"
done
[ -L /etc/systemd/system/timers.target.wants/ombrelux-aufbewahrung.timer ] ||
    fail "expected the retention timer enabled (a link in timers.target.wants), got none"
expect_eq "ExecStart of the retention run" "/usr/sbin/ombrelux-verwalten aufbewahrung --local" \
    "$(sed -n 's/^ExecStart=//p' "$retention")"
dpkg -L ombrelux | grep -qE '^/usr/share/man/man8/ombrelux-verwalten\.8\.gz$' ||
    fail "expected the manual page of ombrelux-verwalten, got none"
font=/usr/share/games/ombrelux/fonts/FreeSans.ttf
[ -L "$font" ] || fail "expected $font to be a link to the system's font, got $(stat -c %F "$font" 2>/dev/null || echo nothing)"
expect_eq "the font link's target" "/usr/share/fonts/truetype/freefont/FreeSans.ttf" "$(readlink -f "$font")"
for page in ombrelux ombrelux-report; do
    [ -f "/usr/share/man/man6/$page.6.gz" ] || fail "expected the manual page $page(6), got none"
done
# The report's catalogues where Debian puts them.
for lang in $(grep -v '^#' po/LINGUAS); do
    [ -f "/usr/share/locale/$lang/LC_MESSAGES/ombrelux-report.mo" ] ||
        fail "expected the catalogue /usr/share/locale/$lang/LC_MESSAGES/ombrelux-report.mo, got none"
done
report_entry=/usr/share/applications/org.ombrelux.OmbreluxReport.desktop
report="$(desktop-file-validate "$report_entry" 2>&1)" || fail "desktop-file-validate $report_entry: $report"
grep -qE 'error:|warning:' <<<"$report" && fail "desktop-file-validate complains: $report"
expect_eq "Exec of the report's menu entry" "/usr/games/ombrelux-report" "$(sed -n 's/^Exec=//p' "$report_entry")"
entry=/usr/share/applications/org.ombrelux.Ombrelux.desktop
report="$(desktop-file-validate "$entry" 2>&1)" || fail "desktop-file-validate $entry: $report"
grep -qE 'error:|warning:' <<<"$report" && fail "desktop-file-validate complains: $report"
expect_eq "Exec of the menu entry" "/usr/games/ombrelux" "$(sed -n 's/^Exec=//p' "$entry")"
expect_eq "Path of the menu entry" "/usr/share/games/ombrelux" "$(sed -n 's/^Path=//p' "$entry")"
practice_entry=/usr/share/applications/org.ombrelux.OmbreluxUeben.desktop
report="$(desktop-file-validate "$practice_entry" 2>&1)" || fail "desktop-file-validate $practice_entry: $report"
grep -qE 'error:|warning:' <<<"$report" && fail "desktop-file-validate complains: $report"
expect_eq "Exec of the practice menu entry" "/usr/games/ombrelux --ueben" "$(sed -n 's/^Exec=//p' "$practice_entry")"
expect_eq "Name[de] of the practice menu entry" "Ombrelux Üben" "$(sed -n 's/^Name\[de\]=//p' "$practice_entry")"
expect_eq "Name[tr] of the report's menu entry" "Ombrelux Öğrenme Durumu" "$(sed -n 's/^Name\[tr\]=//p' "$report_entry")"
for lang in de en tr ru uk pl ar; do
    grep -q "<summary xml:lang=\"$lang\">" /usr/share/metainfo/org.ombrelux.Ombrelux.metainfo.xml ||
        fail "expected the metainfo's summary in $lang, got none"
done
report="$(appstreamcli validate --no-net /usr/share/metainfo/org.ombrelux.Ombrelux.metainfo.xml 2>&1)" ||
    fail "appstreamcli validate: $report"
grep -qE '^(E|W):' <<<"$report" && fail "appstreamcli validate complains: $report"

# The old folder and table are the group's again, every score kept; the
# folder above is root's alone, so nobody can swap the score folder.
expect_eq "owner and mode of $kvimbo after installing" "root:root 755" "$(owner_mode "$kvimbo")"
expect_eq "owner and mode of $score after installing" "root:games 2775" "$(owner_mode "$score")"
expect_eq "owner and mode of scores.db after installing" "root:games 664" "$(owner_mode "$score/scores.db")"
expect_eq "scores.db after installing" "$sum_before" "$(cksum <"$score/scores.db")"

# --- the package's own smoke test, then one game ------------------------------------
step=$SECONDS
bash debian/tests/smoke >"$work/smoke.log" 2>&1 || { cat "$work/smoke.log" >&2; fail "debian/tests/smoke failed"; }
say "smoke test passed in $((SECONDS - step)) s"

step=$SECONDS
bash tests/package/play_installed.sh "$entry" "$data" "$player" "$root/build-package-artifacts" ||
    fail "the game of the installed package did not play to the end"
say "one game played in $((SECONDS - step)) s"
expect_eq "names in the shared table" "$(printf 'Vorher\nPaket')" \
    "$(sqlite3 "$score/scores.db" "select name from scores order by id;")"
expect_eq "the score kept from before" "200" \
    "$(sqlite3 "$score/scores.db" "select score from scores where name = 'Vorher';")"
expect_eq "owner and mode of scores.db after the game" "root:games 664" "$(owner_mode "$score/scores.db")"
expect_eq "files beside scores.db after the game" "" "$(find "$score" -mindepth 1 ! -name scores.db)"

# The game's learning record, read by the installed report as the player.
chmod a+rwx "$work"
setpriv --reuid "$player" --regid "$player" --groups "$(getent group games | cut -d: -f3)" \
    /usr/games/ombrelux-report --name Paket --output "$work/lernstand.html" >"$work/report.log" 2>&1 ||
    fail "the installed ombrelux-report failed: $(cat "$work/report.log")"
grep -q 'data-name="Paket"' "$work/lernstand.html" 2>/dev/null ||
    fail "expected the player's section on the Lernstand page, got none"
# In a parents' language, from the installed catalogues.
setpriv --reuid "$player" --regid "$player" --groups "$(getent group games | cut -d: -f3)" \
    /usr/games/ombrelux-report --name Paket --sprache tr --output "$work/lernstand-tr.html" >"$work/report-tr.log" 2>&1 ||
    fail "the installed ombrelux-report --sprache tr failed: $(cat "$work/report-tr.log")"
expect_eq "the installed report's message in Turkish" "Öğrenme durumu yazıldı: $work/lernstand-tr.html" \
    "$(cat "$work/report-tr.log")"
grep -q '<html lang="tr">' "$work/lernstand-tr.html" 2>/dev/null || fail "expected the Turkish page, got another"
expect_eq "the recorded game" "Paket|gameover" \
    "$(sqlite3 "$score/scores.db" "select name, ending from games;")"
# The player's access copy, by the installed admin tool, reading the file
# as a player of the group games can.
setpriv --reuid "$player" --regid "$player" --groups "$(getent group games | cut -d: -f3)" \
    /usr/sbin/ombrelux-verwalten auskunft Paket --local --output "$work/auskunft" >"$work/verwalten.log" 2>&1 ||
    fail "the installed ombrelux-verwalten auskunft failed: $(cat "$work/verwalten.log")"
expect_eq "games in the installed tool's access copy" "1" \
    "$(tail -n +2 "$work/auskunft/spiele.csv" 2>/dev/null | wc -l)"

# The retention run's command, as the unit runs it (its user, its groups):
# a game that ended three years ago goes, the one just played stays, and
# on a machine without a score file it makes none.
run_retention() {
    setpriv --reuid "$service_user" --regid "$service_user" --init-groups --inh-caps=-all \
        sh -c "umask 0002 && exec $(sed -n 's/^ExecStart=//p' "$retention")" >>"$work/retention.log" 2>&1
}
sqlite3 "$score/scores.db" "insert into games (name, started, ended, score, wrongAnswers, ending)
    values ('Alt', strftime('%s', 'now', '-3 years'), strftime('%s', 'now', '-3 years', '+100 seconds'), 0, 1, 'f2');"
run_retention || fail "the retention run failed: $(cat "$work/retention.log")"
expect_eq "games after the retention run" "Paket" "$(sqlite3 "$score/scores.db" "select name from games order by id;")"
expect_eq "owner and mode of scores.db after the retention run" "root:games 664" "$(owner_mode "$score/scores.db")"
mv "$score/scores.db" "$work/scores.db.aside"
run_retention || true # it may say there is no file; it must make none
[ -e "$score/scores.db" ] && fail "the retention run made a score file where there was none: $(owner_mode "$score/scores.db")"
rm -f "$score/scores.db"
mv "$work/scores.db.aside" "$score/scores.db"
say "the retention run as $service_user: $(tr '\n' ' ' <"$work/retention.log")"


# --- remove: the scores stay; purge: the score folder goes -----------------------------
sum_played="$(cksum <"$score/scores.db")"
env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq ombrelux >"$work/remove.log" 2>&1 ||
    { cat "$work/remove.log" >&2; fail "apt-get remove failed"; }
[ -e /usr/games/ombrelux ] && fail "expected /usr/games/ombrelux to be gone after removing, it is there"
[ -e /usr/lib/games/ombrelux ] && fail "expected /usr/lib/games/ombrelux to be gone after removing, it is there"
expect_eq "scores.db after removing" "$sum_played" "$(cksum <"$score/scores.db" 2>/dev/null)"
expect_eq "owner and mode of the score folder after removing" "root:games 2775" "$(owner_mode "$score")"

env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq ombrelux >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
[ -e "$score" ] && fail "expected $score to be gone after purging, it is there"
[ -e "$kvimbo" ] && fail "expected the empty $kvimbo to be gone after purging, it is there"
[ -e /etc/ombrelux ] && fail "expected /etc/ombrelux to be gone after purging, it is there"
[ -e /lib/systemd/system/ombrelux-klassendienst.service ] && fail "expected the class service's unit to be gone after purging"
[ -e /etc/systemd/system/multi-user.target.wants/ombrelux-klassendienst.service ] &&
    fail "expected the class service no longer enabled after purging"
case "$(package_state)" in
"" | not-installed) ;;
*) fail "the package's state after purging: expected not-installed, got $(package_state)" ;;
esac

packages_after="$(dpkg-query -W -f='${Package} ${Version} ${Status}\n' | sort)"
expect_eq "Debian packages changed by the test" "" "$(diff <(echo "$packages_before") <(echo "$packages_after") || true)"

if [ "$failures" -gt 0 ]; then
    say "$failures check(s) failed after $((SECONDS - start)) s"
    exit 1
fi
say "passed in $((SECONDS - start)) s"
