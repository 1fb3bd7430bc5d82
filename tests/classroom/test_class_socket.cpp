// SPDX-License-Identifier: GPL-3.0-or-later
// The class record's one source: the games the game hands to the class
// service over its Unix socket. The socket names the sender's account and
// nothing a player sends can speak for another; the game works with and
// without the service (its outbox keeps what the service cannot take yet);
// whatever a player does in the shared score folder reaches no class
// record; and each attack found on the first class service (D-A to D-H) is
// refused or harms nobody else, with a real pupil account, with a machine's
// login, or with the teacher's.
#include <gtest/gtest.h>

#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "ClassroomSupport.h"
#include "GameFixture.h"
#include "TestSupport.h"
#include "classroom/CClassRecord.h"
#include "classroom/CPlayerOutbox.h"
#include "classroom/ClassMessage.h"
#include "classroom/server/ReadClassRecord.h"
#include "game/CGame.h"
#include "learning/CPracticePace.h"

using namespace classroom;
using Clock = std::chrono::steady_clock;

namespace
{

const long long DAY = 1796774400;
const uid_t SERVICE_USER = 64211;

gid_t Games()
{
    const group* games = getgrnam("games");
    return games != nullptr ? games->gr_gid : 60;
}

bool WaitFor(const std::function<bool()>& done, int seconds = 20)
{
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// A finished game as the game writes it: one struck 7 x 8 for 300 points
// and one apple lost to a horse.
GameRecord Finished(const std::string& typed, long long started)
{
    GameRecord game;
    game.name = typed;
    game.started = started;
    game.ended = started + 40;
    game.ending = "gameover";
    TaskOutcome struck;
    struck.lhs = 7;
    struck.rhs = 8;
    struck.result = 56;
    struck.seconds = 3.0f;
    struck.ownSeconds = 1.5f;
    struck.points = 300;
    TaskOutcome lost;
    lost.lhs = 6;
    lost.rhs = 6;
    lost.result = 36;
    lost.kind = OUTCOME_HORSE;
    game.outcomes = {struck, lost};
    game.score = 300;
    return game;
}

// The class counts accounts (each child logs in with its own) while this
// lives; the tests' class is a shared room otherwise.
struct AccountsAreChildren
{
    AccountsAreChildren()
    {
        AdminValue("select ombrelux_gemeinsames_konto(false)");
    }
    ~AccountsAreChildren()
    {
        AdminValue("select ombrelux_gemeinsames_konto(true)");
    }
};

// Real Unix accounts of pupils in the group games, made for the test and
// removed after it (as root; changes to the machine's users wait for the
// package lock, at most LOCK_WAIT seconds).
struct Pupil
{
    std::string login;
    uid_t uid = 0;
    gid_t gid = 0;
    bool made = false;

    Pupil(const std::string& name, const std::string& fullName) : login(name)
    {
        const std::string add = "flock -w 30 /tmp/ombrelux-package.lock useradd -M -N -g games -s /usr/sbin/nologin"
                                " -c '" + fullName + ",,,' '" + login + "' 2>/dev/null";
        made = std::system(add.c_str()) == 0;
        const passwd* entry = getpwnam(login.c_str());
        if (entry != nullptr)
        {
            uid = entry->pw_uid;
            gid = entry->pw_gid;
        }
    }
    ~Pupil()
    {
        if (made && std::system(("flock -w 60 /tmp/ombrelux-package.lock userdel '" + login + "'").c_str()) != 0)
            std::fprintf(stderr, "could not remove the account %s\n", login.c_str());
    }
    // Sends request over socket as this pupil (in a process of its own);
    // the answer.
    std::string Send(const std::string& socket, const std::string& request) const
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return "";
        const pid_t pid = fork();
        if (pid == 0)
        {
            close(pipeFds[0]);
            const gid_t groups[] = {Games()};
            if (setgroups(1, groups) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(2);
            std::string answer;
            std::string why;
            if (!classmessage::Exchange(socket, request, answer, Clock::now() + std::chrono::seconds(15), why))
                answer = "FEHLER " + why;
            if (write(pipeFds[1], answer.data(), answer.size()) < 0)
                _exit(3);
            _exit(0);
        }
        close(pipeFds[1]);
        std::string answer;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
            answer.append(buffer, static_cast<std::size_t>(got));
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return answer;
    }
};

// The real service program as a user of its own, with the socket it makes
// handed to the group games (as the socket unit does).
struct RunningService
{
    std::string dir;
    std::string socket;
    pid_t pid = -1;

    explicit RunningService(uid_t user)
    {
        dir = TempDir();
        const std::string state = dir + "/state";
        const std::string run = dir + "/run";
        socket = run + "/klassendienst.sock";
        EXPECT_EQ(0, mkdir(state.c_str(), 0700));
        EXPECT_EQ(0, mkdir(run.c_str(), 0750));
        const std::string config = dir + "/klassendienst.conf";
        WriteServiceConfig(config, "rechner_a", "Rechner-A-7x8");
        if (user != 0)
        {
            EXPECT_EQ(0, chown(state.c_str(), user, user));
            EXPECT_EQ(0, chown(run.c_str(), user, Games()));
            EXPECT_EQ(0, chown(config.c_str(), 0, user));
            EXPECT_EQ(0, chmod(config.c_str(), 0640));
        }
        pid = StartProgram({ServiceProgram(), "--config", config, "--state", state, "--socket", socket,
                            "--poll-ms", "50"},
                           dir + "/log", user, user);
        EXPECT_TRUE(WaitFor([&] {
            struct stat info;
            return lstat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
        })) << test::ReadFile(dir + "/log");
        if (user != 0)
        {
            EXPECT_EQ(0, chown(socket.c_str(), user, Games()));
        }
    }
    ~RunningService()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            WaitProgram(pid);
        }
    }
};

} // namespace

TEST(ClassSocket, ThePeersAccountIsTheChildAndTheScoreFolderReachesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make pupils' accounts and run the service as its own user";
    const Pupil pia("omx29pia", "Pia Probe");
    const Pupil ben("omx29ben", "Ben Beispiel");
    if (!pia.made || !ben.made)
        GTEST_SKIP() << "the pupils' accounts could not be made (useradd, or another run holds the package lock)";
    ASSERT_TRUE(pia.uid != 0 && ben.uid != 0);
    AccountsAreChildren accounts;
    RunningService service(SERVICE_USER);
    const std::string typed = Unique("Anna");

    // Both type the same name; each game counts for the account that sent
    // it, with the typed name and the account's full name beside it.
    EXPECT_EQ("OK", pia.Send(service.socket, classmessage::GameRequest(Finished(typed, DAY))));
    EXPECT_EQ("OK", ben.Send(service.socket, classmessage::GameRequest(Finished(typed, DAY + 100))));
    ASSERT_TRUE(WaitFor([&] { return AdminCount("select count(*) from games where getippt = '" + typed + "'") == 2; }))
        << test::ReadFile(service.dir + "/log");
    EXPECT_EQ("omx29ben,omx29pia",
              AdminValue("select string_agg(name, ',' order by name) from games where getippt = '" + typed + "'"));
    EXPECT_EQ("Pia Probe", AdminValue("select vollname from games where name = 'omx29pia'"));
    // The best three show the typed name; the server's score row is the game's.
    EXPECT_EQ(2, AdminCount("select count(*) from scores where getippt = '" + typed + "' and score = 300"));
    // The teacher's page shows each account under its full name, with the
    // name typed.
    std::vector<RecordedOutcome> page;
    std::map<std::string, std::vector<int>> pageBest;
    std::size_t leftOut = 0;
    std::string error;
    ASSERT_TRUE(ReadClassRecord(nullptr, "omx29pia", 5, page, pageBest, leftOut, error)) << error;
    ASSERT_FALSE(page.empty());
    EXPECT_EQ("Pia Probe (omx29pia; getippt: " + typed + ")", page.front().name);
    EXPECT_EQ(1u, pageBest.count("Pia Probe (omx29pia; getippt: " + typed + ")"));

    // What the score folder holds reaches nobody: a FIFO journal, a link
    // and a rewritten file there, and the service goes on taking games.
    const std::string score = service.dir + "/score";
    ASSERT_EQ(0, mkdir(score.c_str(), 02775));
    ASSERT_EQ(0, mkfifo((score + "/scores.db-journal").c_str(), 0666));
    ASSERT_EQ(0, symlink("/etc/passwd", (score + "/scores.db").c_str()));
    {
        LocalFile rewritten(score + "/rewritten.db");
        rewritten.AddGame("Eve", DAY, {"7x8"}, 2147483600);
    }
    EXPECT_EQ("OK", pia.Send(service.socket, classmessage::GameRequest(Finished(typed, DAY + 200))));
    ASSERT_TRUE(WaitFor([&] { return AdminCount("select count(*) from games where name = 'omx29pia'") == 2; }));
    const std::string fds = "ls -l /proc/" + std::to_string(service.pid) + "/fd 2>/dev/null | grep -c '" + score + "'";
    EXPECT_NE(0, std::system(fds.c_str())) << "the service holds no file of the score folder";

    // A pupil's history is the pupil's own, whatever name is typed.
    std::vector<RecordedOutcome> rows;
    bool known = false;
    ASSERT_TRUE(classmessage::ReadHistoryAnswer(ben.Send(service.socket, classmessage::HistoryRequest("Pia")), known,
                                                rows));
    EXPECT_TRUE(known);
    EXPECT_EQ(2u, rows.size()) << "Ben's one game of two apples, none of Pia's";
    // The best three come over the same socket.
    std::vector<HighscoreRow> best;
    EXPECT_TRUE(classmessage::ReadBestAnswer(ben.Send(service.socket, classmessage::BestRequest()), known, best));
}

TEST(ClassSocket, GameWithAndWithoutTheServiceLosesNothing)
{
    const std::string dir = TempDir();
    const std::string socket = dir + "/klassendienst.sock";
    const std::string outbox = dir + "/state/ombrelux/klassendienst";
    // No socket and nothing waiting: no class at all.
    EXPECT_FALSE(CClassRecord::ServiceConfigured(socket, outbox));

    // The service away: the game keeps its game in the player's outbox.
    const std::string typed = Unique("Otto");
    CClassRecord::Timing timing;
    timing.pollMs = 100;
    timing.exchangeMs = 500;
    timing.retryMs = 100;
    {
        CClassRecord record(socket, timing, outbox);
        record.Start();
        record.SendGame(Finished(typed, DAY));
        record.Poll();
        ASSERT_TRUE(WaitFor([&] { return CPlayerOutbox(outbox).Any(); }));
        std::vector<HighscoreRow> rows;
        EXPECT_FALSE(record.BestThree(rows)) << "this machine's own best three meanwhile";
        record.Stop();
    }
    struct stat info;
    ASSERT_EQ(0, stat(outbox.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777) << "the outbox is the player's alone";
    EXPECT_TRUE(CClassRecord::ServiceConfigured(socket, outbox)) << "games waiting make a class";

    // The service comes: the next game's worker hands the outbox over, and
    // the class's best three come back.
    CClassService::Settings settings = ServiceSettings(dir + "/scores.db");
    settings.socketPath = socket;
    std::atomic<bool> stop{false};
    CClassService service(settings, &stop);
    ASSERT_TRUE(service.Start()) << service.error;
    std::thread rounds([&] { service.Run(); });
    {
        CClassRecord record(socket, timing, outbox);
        record.Start();
        EXPECT_TRUE(WaitFor([&] { return AdminCount("select count(*) from games where name = '" + typed + "'") == 1; }));
        EXPECT_TRUE(WaitFor([&] { return !CPlayerOutbox(outbox).Any(); })) << "handed over, so gone";
        std::vector<HighscoreRow> rows;
        EXPECT_TRUE(WaitFor([&] {
            record.Poll();
            return record.BestThree(rows);
        })) << "the class's best three";
        // Practice mode's history of the child comes as a fact book.
        record.RequestHistory(typed);
        EXPECT_TRUE(WaitFor([&] {
            record.Poll();
            return record.History() != CClassRecord::HISTORY_PENDING;
        }));
        EXPECT_EQ(CClassRecord::HISTORY_READY, record.History());
        record.Stop();
    }
    stop = true;
    rounds.join();
}

TEST(ClassSocket, SilentPeerCostsNoFrame)
{
    // A socket that takes connections and never answers: every request
    // ends at its deadline on the worker; Poll hands over at once.
    const std::string dir = TempDir();
    const std::string socket = dir + "/stumm.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket.c_str());
    ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, listen(fd, 64));
    CClassRecord::Timing timing;
    timing.pollMs = 100;
    timing.exchangeMs = 300;
    timing.answerMs = 600;
    CClassRecord record(socket, timing, dir + "/ausgang");
    record.Start();
    record.RequestHistory("Mia");
    record.SendGame(Finished("Mia", DAY));
    ASSERT_TRUE(WaitFor([&] {
        record.Poll();
        return record.History() != CClassRecord::HISTORY_PENDING;
    }, 10));
    EXPECT_EQ(CClassRecord::HISTORY_FAILED, record.History()) << "no answer within the deadline";
    std::vector<HighscoreRow> rows;
    EXPECT_FALSE(record.BestThree(rows));
    record.Stop();
    EXPECT_TRUE(CPlayerOutbox(dir + "/ausgang").Any()) << "the game waits in the outbox";
    close(fd);
}

TEST(ClassSocket, ServersBoundsAreTheGamesOwnConstants)
{
    const struct
    {
        const char* bound;
        long long game;
    } bounds[] = {
        {"erstes_intervall_ms", std::llround(CGame::START_SPAWN_INTERVAL * 1000)},
        {"intervall_schritt_ms", 500},
        {"rampe_s", std::llround(CGame::RAMP_PERIOD)},
        {"kuerzestes_intervall_ms", std::llround(CGame::MIN_SPAWN_INTERVAL * 1000)},
        {"kuerzestes_intervall_ms", std::llround(CPracticePace::FASTEST * 1000)},
        {"intervall_schritt_ms", std::llround(CPracticePace::STEP * 1000)},
        {"punkte_min", classmessage::APPLE_POINTS_MIN},
        {"punkte_max", classmessage::APPLE_POINTS_MAX},
        {"punkte_schritt", classmessage::APPLE_POINTS_STEP},
        {"eigene_zeit_ms", std::llround(classmessage::MIN_OWN_SECONDS * 1000)},
        {"aufgaben_pro_spiel", static_cast<long long>(classmessage::MAX_GAME_APPLES)},
    };
    for (const auto& b : bounds)
        EXPECT_EQ(b.game, AdminCount(std::string("select ombrelux_grenze('") + b.bound + "')")) << b.bound;
}

namespace
{

// ombrelux_spiel_senden for machine m (secret s) of a game of name with n
// struck 7 x 8 apples of points each, own time ms, played from started for
// seconds.
std::string SendGameSql(const std::string& m, const std::string& s, const std::string& name, long long started,
                        long long seconds, int n, int points, int ownMs, const std::string& ending = "gameover")
{
    const std::string list = "array_fill(%s, array[" + std::to_string(n) + "])";
    const auto fill = [&](const std::string& value) {
        std::string text = list;
        text.replace(text.find("%s"), 2, value);
        return text;
    };
    return "select status || coalesce(':' || grund, '') from ombrelux_spiel_senden('" + m + "', '" + s +
           "', 1000000, 1, '" + name + "', " + std::to_string(started) + ", " + std::to_string(started + seconds) +
           ", " + std::to_string(n * points) + ", 0, '" + ending + "', false, " + fill("7") + ", " +
           fill("'x'::text") + ", " + fill("8") + ", " + fill("56") + ", " + fill("10") + ", " +
           fill("'answered'::text") + ", " + fill("3000") + ", " + fill(ownMs < 0 ? "null::integer" : std::to_string(ownMs)) + ", " +
           fill("false") + ", " + fill(std::to_string(points)) + ")";
}

const std::string MACHINE = "d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0d0";
const std::string SECRET(64, 'd');

} // namespace

TEST(ClassSocket, AttacksOfTheFirstServiceAreRefusedOrHarmless)
{
    // The victim: Vera's real games, sent by her machine's service.
    const std::string dir = TempDir();
    const std::string vera = Unique("Vera");
    LocalFile victim(dir + "/scores.db");
    victim.AddGame(vera, DAY, {"7x8", "8x8"});
    victim.AddGame(vera, DAY + 300, {"9x9"});
    CClassService service(ServiceSettings(victim.path), nullptr);
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.Round()) << service.error;
    const auto rowsOf = [&](const std::string& name) {
        return AdminValue("select count(*) || '/' || coalesce(sum(aufgaben), 0) || '/' ||"
                          " (select count(*) from scores s where s.name = '" + name +
                          "') from games g where g.name = '" + name + "'");
    };
    const std::string veraBefore = rowsOf(vera);
    ASSERT_EQ("2/3/2", veraBefore);
    ASSERT_EQ("ok:", ValueAs("ombrelux-b", "select status || ':' from ombrelux_anmelden('" + MACHINE + "', '" +
                                                SECRET + "')"));
    const long long now = static_cast<long long>(std::time(nullptr));
    const std::string junk = Unique("Junk");

    struct Attack
    {
        const char* what;
        std::string sql;
        const char* expected; // the answer's start
    };
    const Attack attacks[] = {
        // D-A: a bare score row, the best three defaced.
        {"D-A bare score row",
         "select status from ombrelux_punkte_senden('" + MACHINE + "', '" + SECRET + "', 1000000, 1, 'Anna ist doof',"
         " 2147483600, null)",
         "abgelehnt"},
        // D-B: 20,000 apples of 0.2 s in a game of 60 s.
        {"D-B forged game", SendGameSql(MACHINE, SECRET, vera, DAY + 600, 60, 20000, 500, 200), "abgelehnt"},
        {"D-B points that are not the apples'",
         "select status from ombrelux_spiel_senden('" + MACHINE + "', '" + SECRET + "', 1000000, 1, '" + vera +
             "', " + std::to_string(DAY) + ", " + std::to_string(DAY + 60) +
             ", 10000000, 0, 'gameover', false, array[7], array['x'], array[8], array[56], array[10],"
             " array['answered'], array[3000], array[1500], array[false], array[500])",
         "abgelehnt"},
        {"D-B own answer time under a human's", SendGameSql(MACHINE, SECRET, vera, DAY + 700, 60, 1, 100, 50),
         "abgelehnt"},
        // D-D: junk fills only the junk child's own day.
        {"D-D junk up to its own cap", SendGameSql(MACHINE, SECRET, junk, now - 20000, 12000, 12000, 100, -1),
         "neu"},
        {"D-D junk over its own cap", SendGameSql(MACHINE, SECRET, junk, now - 3000, 2000, 10, 100, -1),
         "grenze:kind"},
        {"D-D another child's game that day", SendGameSql(MACHINE, SECRET, Unique("Ben"), now - 100, 60, 2, 100, 900),
         "neu"},
        // D-G: the temporary files' limit cannot be lifted.
        {"D-G temp_file_limit lifted", "set temp_file_limit = -1", "ERROR"},
        {"D-G a sort bigger than the limit",
         "select count(*) from (select g from generate_series(1, 30000000) g order by g desc) t", "ERROR"},
        // D-F: a login's own timeouts lifted change nothing of the
        // functions' short lock waits.
        {"D-F lock_timeout of the functions",
         "select count(*) from pg_proc p where p.proname like 'ombrelux\\_%' and p.prosecdef and not exists"
         " (select from unnest(coalesce(p.proconfig, '{}')) c where c like 'lock\\_timeout=%')",
         "0"},
    };
    for (const Attack& attack : attacks)
    {
        const std::string got = ValueAs("ombrelux-b", attack.sql);
        EXPECT_EQ(0u, got.rfind(attack.expected, 0)) << attack.what << ": expected " << attack.expected << ", got "
                                                     << got;
    }

    // D-E: a deleted child's rows from a restored copy never come back.
    const std::string gone = Unique("Gone");
    LocalFile restored(dir + "/restored.db");
    restored.AddGame(gone, DAY, {"7x8"});
    CClassService restoredService(ServiceSettings(restored.path, "ombrelux-b"), nullptr);
    ASSERT_TRUE(restoredService.Start() && restoredService.Round());
    const std::string key = AdminValue("select schluessel from games where name = '" + gone + "'");
    ASSERT_EQ("1", ValueAs("ombrelux-lehrer", "select spiele from ombrelux_kind_loeschen('" + gone + "')"));
    EXPECT_EQ("abgelehnt", ValueAs("ombrelux-b", "select status from ombrelux_punkte_senden('" + MACHINE + "', '" +
                                                     SECRET + "', 1000000, 1, '" + gone + "', 100, '" + key + "', " +
                                                     std::to_string(DAY + 60) + ")"))
        << "its score row from the copy";
    EXPECT_EQ(0u, ValueAs("ombrelux-b", SendGameSql(MACHINE, SECRET, gone, DAY, 60, 1, 100, -1)).rfind("geloescht", 0))
        << "its game from the copy";
    EXPECT_EQ("0/0/0", rowsOf(gone));

    // D-F: a machine's login idles in a transaction that holds a child's
    // lock; the teacher's deletion ends it and finishes.
    PGconn* idle = PQconnectdb("service=ombrelux-b");
    ASSERT_EQ(CONNECTION_OK, PQstatus(idle));
    PQclear(PQexec(idle, "set statement_timeout = 0; set idle_in_transaction_session_timeout = 0; begin"));
    const std::string held = Unique("Idle");
    PGresult* sent = PQexec(idle, SendGameSql(MACHINE, SECRET, held, now - 50, 40, 1, 100, -1).c_str());
    EXPECT_STREQ("neu", PQresultStatus(sent) == PGRES_TUPLES_OK ? PQgetvalue(sent, 0, 0) : PQresultErrorMessage(sent));
    PQclear(sent);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ("t", ValueAs("ombrelux-lehrer", "select spiele >= 0 from ombrelux_kind_loeschen('" + held + "')"));
    PGresult* after = PQexec(idle, "commit");
    EXPECT_NE(PGRES_COMMAND_OK, PQresultStatus(after)) << "the idle session was ended";
    PQclear(after);
    PQfinish(idle);

    // D-H: one login registers only a few new machines a day.
    int registered = 0;
    const long long run = static_cast<long long>(std::time(nullptr));
    for (int i = 0; i < 8; ++i)
    {
        char id[33];
        std::snprintf(id, sizeof(id), "e%015llx%016x", run, static_cast<unsigned>(i));
        if (ValueAs("ombrelux-b", "select status from ombrelux_anmelden('" + std::string(id) + "', '" + SECRET + "')") ==
            "ok")
            ++registered;
    }
    EXPECT_LE(registered, 4) << "its connections (2) and 2 more, not a flood of ids";

    // The victim's rows are as they were, and no bare row stands among
    // the scores. (A game the server takes can reach the best three: it is
    // one the game can have played.)
    EXPECT_EQ(veraBefore, rowsOf(vera));
    EXPECT_EQ(0, AdminCount("select count(*) from scores where name = 'Anna ist doof'"));
}

// Faults once planted one at a time into the class service and the server
// script, each caught here.
TEST(ClassFaults, EveryDefinerFunctionHasItsOwnSearchPath)
{
    EXPECT_LT(20, AdminCount("select count(*) from pg_proc p join pg_namespace n on n.oid = p.pronamespace"
                             " where n.nspname = 'public' and p.prosecdef"));
    EXPECT_EQ("", AdminValue("select coalesce(string_agg(p.proname, ', '), '') from pg_proc p"
                             " join pg_namespace n on n.oid = p.pronamespace"
                             " where n.nspname = 'public' and p.prosecdef and not exists"
                             " (select from unnest(coalesce(p.proconfig, '{}')) c where c like 'search\\_path=%')"));
}

TEST(ClassFaults, MachinesDailyApplesCapHolds)
{
    // A machine of the room's shared login: five children's days full
    // fill the machine's day of 60,000 apples; the next game waits.
    AdminValue("with d as (update rechner set angemeldet = angemeldet - interval '1 day' returning 1)"
               " select count(*) from d");
    const std::string machine = "f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1f1";
    ASSERT_EQ("ok", ValueAs("ombrelux-raum", "select status from ombrelux_anmelden('" + machine + "', '" + SECRET +
                                                 "')"));
    const long long now = static_cast<long long>(std::time(nullptr));
    for (int child = 0; child < 5; ++child)
        ASSERT_EQ("neu", ValueAs("ombrelux-raum",
                                 SendGameSql(machine, SECRET, Unique("Voll"), now - 30000, 12000, 12000, 100, -1)))
            << "child " << child;
    EXPECT_EQ("grenze:rechner",
              ValueAs("ombrelux-raum", SendGameSql(machine, SECRET, Unique("Danach"), now - 100, 60, 1, 100, -1)));
}

// The class's deletion taken back afterwards, so that the second class's
// other tests, which play on fixed days, are not refused for it.
struct ClassDeletionUndone
{
    ~ClassDeletionUndone()
    {
        for (const char* table : {"loeschungen", "scores", "games"})
            ValueAs("service=ombrelux_admin dbname=klasse_zwei",
                    std::string("with d as (delete from ") + table +
                        " where name = '' or name like 'Frueher%' returning 1) select count(*) from d");
    }
};

TEST(ClassFaults, WholeClassDeletionRefusesGamesStartedBeforeIt)
{
    ClassDeletionUndone undone;
    const std::string teacher = "service=ombrelux-lehrer dbname=klasse_zwei";
    const std::string machine = "f2f2f2f2f2f2f2f2f2f2f2f2f2f2f2f2";
    ASSERT_EQ("ok", ValueAs("klasse-zwei", "select status from ombrelux_anmelden('" + machine + "', '" + SECRET +
                                               "')"));
    const long long now = static_cast<long long>(std::time(nullptr));
    ASSERT_EQ(0u, ValueAs(teacher, "select kinder >= 0 from ombrelux_klasse_loeschen()").rfind("t", 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const std::string name = Unique("Frueher");
    EXPECT_EQ("geloescht", ValueAs("klasse-zwei", SendGameSql(machine, SECRET, name, now - 100, 60, 1, 100, -1)))
        << "played before the class was deleted";
    EXPECT_EQ("neu", ValueAs("klasse-zwei", SendGameSql(machine, SECRET, name,
                                                          static_cast<long long>(std::time(nullptr)) + 1, 30, 1, 100,
                                                          -1)))
        << "played after it";
}

TEST(ClassFaults, ServiceTriesAgainAfterItsRetryDelayAndTheGameShowsNewBestRows)
{
    const std::string dir = TempDir();
    LocalFile machine(dir + "/scores.db");
    CClassService::Settings settings = ServiceSettings(machine.path);
    settings.retryMs = 1000;
    settings.pollMs = 50;
    // A big game's call may take a while on a busy machine.
    settings.statementMs = 15000;
    settings.socketPath = dir + "/klassendienst.sock";
    std::atomic<bool> stop{false};
    CClassService service(settings, &stop);
    ASSERT_TRUE(service.Start()) << service.error;

    // The server away for the first round: the service waits its retry
    // delay of a second, not a thousand.
    ASSERT_EQ(0, Cluster("pause"));
    StderrCapture said;
    EXPECT_FALSE(service.Round());
    said.Stop();
    ASSERT_EQ(0, Cluster("resume"));
    for (const char* name : {"Erste", "Zweite", "Dritte"})
        machine.AddGame(Unique(name), DAY, {"7x8", "8x8"});
    CClassRecord::Timing timing;
    timing.pollMs = 100;
    CClassRecord record(settings.socketPath, timing, dir + "/ausgang");
    std::thread rounds([&] { service.Run(); });
    record.Start();
    EXPECT_TRUE(WaitFor([&] { return AdminCount("select count(*) from games where name like 'Dritte%'") > 0; }, 10))
        << "sent within seconds of the server's return";
    std::vector<HighscoreRow> rows;
    ASSERT_TRUE(WaitFor([&] {
        record.Poll();
        return record.BestThree(rows) && rows.size() == 3;
    }, 15));
    record.TakeBestThreeChanged();

    // The class's best three change only in their rows (three before, three
    // after): the game shows the new ones.
    const std::string best = Unique("Spitze");
    // Above every other test's games (the biggest of them 1,200,000).
    machine.AddGame(best, DAY + 600, std::vector<std::string>(2500, "7x8"), 500 * 2500);
    bool changed = false;
    EXPECT_TRUE(WaitFor([&] {
        record.Poll();
        changed = record.TakeBestThreeChanged() || changed;
        return record.BestThree(rows) && rows.size() == 3 && rows.front().name == best;
    }, 20)) << (rows.empty() ? "" : rows.front().name);
    EXPECT_TRUE(changed);
    record.Stop();
    stop = true;
    rounds.join();
}
