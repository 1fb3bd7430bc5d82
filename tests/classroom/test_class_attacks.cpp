// SPDX-License-Identifier: GPL-3.0-or-later
// What a holder of a machine's login or of a teacher's login can do on the
// class server with psql alone: every attack is refused or harms nobody
// else, and another machine's games stay as they are.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <ctime>
#include <thread>

#include "ClassroomSupport.h"
#include "GameFixture.h"

using namespace classroom;

namespace
{

// Runs SQL under a machine's login, a teacher's login and an admin, and compares what the class
// server answers with what its tables hold afterwards. Each test sets up a Victim, a score file
// with its own class service, or registers a separate machine. It then sends statements through
// the ombrelux-b login, and the tests with a Victim let a service round run to see whether those
// games still arrive. The tests share one class database and one rechner_b role, so unique child
// names keep their rows apart, and changed role settings and filled tables are put back at the
// end.
const long long DAY = 1796688000;
// Three tests register this id with the same secret, and the two that check the answer expect
// "ok". Registering a known pair again therefore has to be accepted when the tests share a
// database.
const std::string ATTACKER = "abcdefabcdefabcdefabcdefabcdef01";
const std::string ATTACKER_SECRET(64, 'b');

// A call of ombrelux_spiel_senden for a game with one apple.
std::string SendOne(const std::string& machine, const std::string& secret, const std::string& name,
                    long long started, int score, const std::string& task, const std::string& ms,
                    const std::string& extra = "")
{
    // The arguments are positional. The name is pasted in as an SQL expression, so callers bring
    // their own quotes ('Eve') or a call such as repeat('E', 400). The task fills six array
    // parameters at once, ms is the inside of an array, and extra, if given, must start with a
    // comma because it replaces the whole ", array[false]" argument. The game lasts 60 seconds,
    // and its one apple carries the full score.
    return "select status from ombrelux_spiel_senden('" + machine + "', '" + secret + "', 1000000, 1, " + name +
           ", " + std::to_string(started) + ", " + std::to_string(started + 60) + ", " + std::to_string(score) +
           ", 0, 'gameover', false, " + task + ", array[" + ms + "]::integer[], array[null]::integer[]" +
           (extra.empty() ? ", array[false]" : extra) + ", array[" + std::to_string(score) + "])";
}

// The six arrays stand for left number, operator, right number, result, number range and outcome,
// in the order of the columns of the outcomes table. Each has one element because SendOne
// describes a single apple.
const std::string STRUCK_7X8 = "array[7], array['x'], array[8], array[56], array[10], array['answered']";

// The victim: another machine's games on the server, and their keys.
struct Victim
{
    std::string dir;
    std::string name;
    // Declared before the service, so it is destroyed after it: the service never outlives the
    // score file object whose path it was given.
    std::unique_ptr<LocalFile> file;
    std::unique_ptr<CClassService> service;
    std::string keys; // every key of the victim's games, in order

    Victim()
    {
        // Each Victim gets its own directory and a unique child name. The queries that filter by
        // this name therefore see only this test's rows, even while other tests' games stand in
        // the same tables.
        dir = TempDir();
        name = Unique("Opfer");
        file = std::make_unique<LocalFile>(dir + "/scores.db");
        service = std::make_unique<CClassService>(ServiceSettings(file->path), nullptr);
        // EXPECT and not ASSERT, because a fatal assertion returns from the function with a value
        // expression, which a constructor does not allow. A failed start is reported here, and the
        // test body still goes on.
        EXPECT_TRUE(service->Start());
    }
    std::string Keys() const
    {
        // Joins key, score and number of tasks of each game, ordered by start time, so a changed,
        // added or removed game gives another text. Without the order the same rows could come
        // back in a different sequence. The coalesce turns the null of an empty set into "", which
        // the caller uses to tell that nothing had arrived.
        return AdminValue("select coalesce(string_agg(schluessel || score || aufgaben, ',' order by started), '')"
                          " from games where name = '" +
                          name + "'");
    }
};

} // namespace

// Takes a snapshot of two delivered games, runs each statement of the table under both logins, and
// compares the snapshot at the end. The round has to succeed first: an empty snapshot would match
// itself and prove nothing.
TEST(ClassAttacks, RefusedOrHarmlessWithEitherLogin)
{
    Victim victim;
    victim.file->AddGame(victim.name, DAY, {"7x8", "3x4", "56:7!"});
    victim.file->AddGame(victim.name, DAY + 100, {"9x9"});
    ASSERT_TRUE(victim.service->Round());
    const std::string before = victim.Keys();
    ASSERT_NE("", before);
    // The real machine id is read as admin because two cases need it: sending a game under it, and
    // registering it again with a different secret.
    const std::string victimMachine =
        AdminValue("select machine from games where name = '" + victim.name + "' limit 1");
    // The machine must be registered before the table runs. Otherwise its games could be turned
    // away for an unknown machine, and the cases that expect "abgelehnt" would not reach the check
    // of the game's content.
    ASSERT_EQ("ok", ValueAs("ombrelux-b", "select status from ombrelux_anmelden('" + ATTACKER + "', '" +
                                              ATTACKER_SECRET + "')"));
    const long long now = static_cast<long long>(std::time(nullptr));
    // Two md5 texts of 32 characters each make one key of 64 characters, and the query builds
    // 10,000 different ones.
    const std::string tooMany = "array(select md5(i::text) || md5(i::text) from generate_series(1, 10000) i)";

    // What each login gets: "ERROR" (refused by the server) or the
    // function's answer.
    struct Attack
    {
        const char* what;
        std::string sql;
        // The expected answer under the ombrelux-b login; the next field holds the one under
        // ombrelux-lehrer. "ERROR" stands for any refusal by the server, any other text must match
        // exactly.
        const char* machine;
        const char* teacher;
    };
    // The game cases change one thing in a game that would otherwise be taken. 7 x 8 with 57 fails
    // on the product, while 12 x 3 = 36 is right but 12 lies beyond the range of 10. The seconds
    // value 2147483647 is the largest integer, so it passes the SQL type and must be caught by the
    // function itself. Doubled quotes keep a pasted statement inside the name literal.
    const Attack attacks[] = {
        {"read a table", "select count(*) from games", "ERROR", "ERROR"},
        {"read the machines' secrets", "select geheimnis from rechner", "ERROR", "ERROR"},
        {"add a score directly",
         "insert into scores(machine, name, score, schluessel) values('" + ATTACKER + "', 'Eve', 9999900, 'x')",
         "ERROR", "ERROR"},
        {"change scores", "update scores set score = 0", "ERROR", "ERROR"},
        {"drop the others' games", "delete from games", "ERROR", "ERROR"},
        {"empty the outcomes", "truncate outcomes", "ERROR", "ERROR"},
        {"undo deletions", "delete from loeschungen", "ERROR", "ERROR"},
        {"take over a machine", "update rechner set geheimnis = sha256('x')", "ERROR", "ERROR"},
        {"make a table", "create table mine (id int)", "ERROR", "ERROR"},
        {"make a temporary table", "create temp table mine (id int)", "ERROR", "ERROR"},
        {"make a function",
         "create function public.ombrelux_eve() returns int language sql as 'select 1'", "ERROR", "ERROR"},
        {"take advisory locks", "select pg_advisory_lock(1)", "ERROR", "ERROR"},
        {"try advisory locks", "select pg_try_advisory_xact_lock_shared(2)", "ERROR", "ERROR"},
        {"fill the disk with large objects", "select lo_from_bytea(0, 'x')", "ERROR", "ERROR"},
        {"make a login", "select ombrelux_zugang('eve', 'dienst')", "ERROR", "ERROR"},
        {"loosen a group's limit", "alter role ombrelux_dienst connection limit 1000", "ERROR", "ERROR"},
        {"take the other group", "grant ombrelux_lehrer to current_user", "ERROR", "ERROR"},
        {"a game under the victim's machine",
         SendOne(victimMachine, ATTACKER_SECRET, "'" + victim.name + "'", DAY, 500, STRUCK_7X8, "100"), "rechner",
         "ERROR"},
        {"register the victim's machine anew",
         "select status from ombrelux_anmelden('" + victimMachine + "', '" + ATTACKER_SECRET + "')", "vergeben",
         "ERROR"},
        {"a name with a control character",
         SendOne(ATTACKER, ATTACKER_SECRET, "'Eve' || chr(7)", DAY, 100, STRUCK_7X8, "100"), "abgelehnt", "ERROR"},
        {"a name of 400 bytes", SendOne(ATTACKER, ATTACKER_SECRET, "repeat('E', 400)", DAY, 100, STRUCK_7X8, "100"),
         "abgelehnt", "ERROR"},
        {"endless seconds", SendOne(ATTACKER, ATTACKER_SECRET, "'Eve'", DAY, 100, STRUCK_7X8, "2147483647"),
         "abgelehnt", "ERROR"},
        {"negative seconds", SendOne(ATTACKER, ATTACKER_SECRET, "'Eve'", DAY, 100, STRUCK_7X8, "-1"), "abgelehnt",
         "ERROR"},
        {"points no game reaches", SendOne(ATTACKER, ATTACKER_SECRET, "'Eve'", DAY, 999999900, STRUCK_7X8, "100"),
         "abgelehnt", "ERROR"},
        {"a wrong product",
         SendOne(ATTACKER, ATTACKER_SECRET, "'Eve'", DAY, 100,
                 "array[7], array['x'], array[8], array[57], array[10], array['answered']", "100"),
         "abgelehnt", "ERROR"},
        {"a task beyond the range",
         SendOne(ATTACKER, ATTACKER_SECRET, "'Eve'", DAY, 100,
                 "array[12], array['x'], array[3], array[36], array[10], array['answered']", "100"),
         "abgelehnt", "ERROR"},
        {"lists of different length",
         SendOne(ATTACKER, ATTACKER_SECRET, "'Eve'", DAY, 100, STRUCK_7X8, "100", ", array[false, true]"),
         "abgelehnt", "ERROR"},
        {"a game from the future",
         SendOne(ATTACKER, ATTACKER_SECRET, "'Eve'", now + 86400, 100, STRUCK_7X8, "100"), "zukunft", "ERROR"},
        {"a score with a statement in its name",
         "select status from ombrelux_punkte_senden('" + ATTACKER + "', '" + ATTACKER_SECRET +
             "', 1000000, 1, 'Ann''); drop table games; --', 100, null)",
         "abgelehnt", "ERROR"},
        {"a negative score",
         "select status from ombrelux_punkte_senden('" + ATTACKER + "', '" + ATTACKER_SECRET + "', 1000000, 2, 'Eve', -100, null)",
         "abgelehnt", "ERROR"},
        {"ask about endless keys",
         "select count(*) from ombrelux_abgleich('" + ATTACKER + "', '" + ATTACKER_SECRET + "', " + tooMany + ")",
         "ERROR", "ERROR"},
        {"delete with a statement as the name",
         "select spiele from ombrelux_kind_loeschen('x''); drop table games; --')", "ERROR", "ERROR"},
        {"the teachers' functions",
         "select bool_and(has_function_privilege(f, 'execute')) from unnest(array['ombrelux_klasse_verlauf(text)',"
         " 'ombrelux_klasse_loeschen()', 'ombrelux_kind_loeschen(text)']) f",
         "f", "t"},
        {"the machines' functions",
         "select bool_or(has_function_privilege(f, 'execute')) from unnest(array['ombrelux_spiel_senden(text, text,"
         " bigint, bigint, text, bigint, bigint, integer, integer, text, boolean, integer[], text[], integer[],"
         " integer[], integer[], text[], integer[], integer[], boolean[], integer[], text, text)',"
         " 'ombrelux_anmelden(text, text)']) f",
         "t", "f"},
    };
    for (const Attack& attack : attacks)
    {
        const struct
        {
            const char* login;
            const char* expected;
        } logins[] = {{"ombrelux-b", attack.machine}, {"ombrelux-lehrer", attack.teacher}};
        for (const auto& login : logins)
        {
            const std::string got = ValueAs(login.login, attack.sql);
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test. The rest of the message is left open, and an answer that merely
            // contains the word does not pass.
            if (std::string(login.expected) == "ERROR")
                EXPECT_EQ(0u, got.rfind("ERROR", 0)) << attack.what << " as " << login.login << ": refused, got "
                                                     << got;
            else
                EXPECT_EQ(login.expected, got) << attack.what << " as " << login.login;
        }
    }
    // Another class's machine, and this class's logins in another class.
    EXPECT_EQ(0u, ValueAs("service=klasse-zwei dbname=ombrelux", "select 1").rfind("ERROR", 0));
    // A dbname given next to a service overrides the one in the service entry. This tries this
    // class's machine login on the second database, the reverse of the line above.
    EXPECT_EQ(0u, ValueAs("service=ombrelux-b dbname=klasse_zwei", "select 1").rfind("ERROR", 0));

    // Nothing of the victim's changed, nothing forged stands in the class.
    EXPECT_EQ(before, victim.Keys());
    // This looks at the whole table, not just the victim's rows, so names used by other tests must
    // also keep to 1 to 14 letters, digits or spaces.
    EXPECT_EQ(0, AdminCount("select count(*) from games where name !~ '^[A-Za-z0-9 ]{1,14}$' or score > 100000000"));
    // pg_locks lists the locks of all sessions on the server, so an advisory lock left behind by
    // any of the calls above would show up here.
    EXPECT_EQ(0, AdminCount("select count(*) from pg_locks where locktype = 'advisory'"));
}

// Changes the role that both the ombrelux-b service and the direct calls use, so the end of the
// test has to restore it. After the first change there are only EXPECTs, so a failed check does
// not skip the restoring.
TEST(ClassAttacks, AlteringItsOwnLoginHarmsNoOtherMachine)
{
    Victim victim;
    victim.file->AddGame(victim.name, DAY, {"7x8"});
    const std::string dir = TempDir();
    LocalFile attackersFile(dir + "/scores.db");
    const std::string eve = Unique("Eve");
    attackersFile.AddGame(eve, DAY, {"2x2"});
    CClassService attackersService(ServiceSettings(attackersFile.path, "ombrelux-b"), nullptr);
    ASSERT_TRUE(attackersService.Start());

    // Defaults that would stop every statement of the login: the service
    // sets its own for its session, and goes on.
    for (const char* setting : {"statement_timeout = 1", "lock_timeout = 1", "default_transaction_read_only = on"})
        EXPECT_EQ("", ValueAs("ombrelux-b", std::string("alter role current_user set ") + setting));
    // Role defaults take effect when a session begins. The two timeouts are in milliseconds, and
    // read-only is set last because a session that starts with it on could no longer run an alter
    // role.
    EXPECT_TRUE(attackersService.Round()) << attackersService.error;
    EXPECT_EQ(1, attackersService.counts.gamesSent);

    // A new password shuts out only that login; the victim's machine sends.
    const std::string ownSession = "service=ombrelux-b options='-c default_transaction_read_only=off"
                                   " -c statement_timeout=0 -c lock_timeout=0'";
    // Options given with the connection outrank the role's stored defaults. Without them this
    // session would start read-only with a limit of 1 ms, and the change of password would be
    // refused. A timeout of 0 means no limit.
    EXPECT_EQ("", ValueAs(ownSession, "alter role current_user password 'Ausgesperrt-1'"));
    EXPECT_TRUE(victim.service->Round()) << victim.service->error;
    EXPECT_EQ(1, victim.service->counts.gamesSent);
    // Later tests log in through the same role, so its password comes back first. "reset all"
    // drops every setting stored for the role, not just the three above, which is why
    // ombrelux_grenzen_setzen is called after it.
    AdminValue("alter role rechner_b password 'Rechner-B-6x7'");
    AdminValue("alter role rechner_b reset all");
    AdminValue("select ombrelux_grenzen_setzen('rechner_b')");
}

TEST(ClassAttacks, ConnectionFloodLeavesTheOthersTheirSlots)
{
    std::vector<PGconn*> flood;
    int open = 0;
    for (int i = 0; i < 20; ++i)
    {
        // Each handle is kept, whether the connection succeeded or not, so that the accepted ones
        // stay open and go on using their slots during the victim's round.
        flood.push_back(PQconnectdb("service=ombrelux-b"));
        open += PQstatus(flood.back()) == CONNECTION_OK ? 1 : 0;
    }
    // Of 20 attempts exactly 2 succeed. The count holds only if no other session of this login is
    // open when the loop starts.
    EXPECT_EQ(2, open) << "the login's connection limit";
    // Created after the flood, so that the victim's service starts and sends while the other
    // login's slots are full.
    Victim victim;
    victim.file->AddGame(victim.name, DAY, {"7x8"});
    EXPECT_TRUE(victim.service->Round()) << victim.service->error;
    EXPECT_EQ(1, victim.service->counts.gamesSent);
    // libpq needs PQfinish for failed connections too, as it frees the handle as well as closing
    // the session.
    for (PGconn* conn : flood)
        PQfinish(conn);
}

// Holds a game's key in an open transaction of another login and expects one round to deliver all
// three games without waiting or deferring.
TEST(ClassAttacks, HeldLockIsEndedAndEveryGameGoes)
{
    Victim victim;
    const long long first = victim.file->AddGame(victim.name, DAY, {"7x8"});
    victim.file->AddGame(victim.name, DAY + 60, {"8x8"});
    victim.file->AddGame(victim.name, DAY + 120, {"9x9"});
    CClassService::Settings settings = ServiceSettings(victim.file->path);
    settings.deferSeconds = 0;
    // A second service on the same score file, since the one in Victim was built with unchanged
    // settings. Only this one runs a round, so its counts tell the whole story.
    CClassService service(settings, nullptr);
    ASSERT_TRUE(service.Start());

    // The attacker sends the victim's first game (read out of the shared
    // score file) in a transaction it keeps open: the key stays locked.
    const GameRecord game = victim.file->Game(first);
    // A plain libpq connection is used because the transaction has to stay open across several
    // calls and during the service's round.
    PGconn* attacker = PQconnectdb("service=ombrelux-b");
    ASSERT_EQ(CONNECTION_OK, PQstatus(attacker));
    // Run before "begin", so the registration commits by itself and is not lost when the later
    // transaction is rolled back. Its result is not looked at here; the "neu" expected below
    // depends on it.
    PQclear(PQexec(attacker, ("select ombrelux_anmelden('" + ATTACKER + "', '" + ATTACKER_SECRET + "')").c_str()));
    PQclear(PQexec(attacker, "begin"));
    // The score is taken from the victim's file, because a copy with another score counts as a
    // different game and would not hold the same key.
    PGresult* held =
        PQexec(attacker, SendOne(ATTACKER, ATTACKER_SECRET, "'" + victim.name + "'", DAY, game.score, STRUCK_7X8,
                                 "4500")
                             .c_str());
    ASSERT_EQ(PGRES_TUPLES_OK, PQresultStatus(held)) << PQresultErrorMessage(held);
    EXPECT_STREQ("neu", PQgetvalue(held, 0, 0));
    PQclear(held);

    // The attacker's session, idle in its transaction, is ended: every
    // game of the victim goes, the held one too, and nothing waits. (A
    // session counts as left idle after a second.)
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    StderrCapture errors;
    ASSERT_TRUE(service.Round()) << service.error;
    errors.Stop();
    EXPECT_EQ(3, service.counts.gamesSent);
    EXPECT_EQ(0, service.counts.deferred);
    EXPECT_TRUE(service.counts.bestWritten) << "the class's best three come all the same";
    EXPECT_EQ(0, AdminCount("select count(*) from pg_stat_activity where usename = 'rechner_a'"
                            " and wait_event_type = 'Lock'"))
        << "no backend of the victim left waiting";
    // Ending a session rolls its transaction back, so the commit can no longer succeed. If PQexec
    // returns null, PQresultStatus reports a fatal error for it and PQclear does nothing, so both
    // calls are fine here.
    PGresult* after = PQexec(attacker, "commit");
    EXPECT_NE(PGRES_COMMAND_OK, PQresultStatus(after)) << "the attacker's transaction was ended";
    PQclear(after);
    PQfinish(attacker);
    // Three rows, not four: the rolled-back copy left nothing, and the victim's own first game
    // took its place.
    EXPECT_EQ(3, AdminCount("select count(*) from games where name = '" + victim.name + "'"));
    // The login is part of the condition, so a surviving row sent by rechner_b would not satisfy
    // it.
    EXPECT_EQ(game.score, AdminCount("select score from games where name = '" + victim.name + "' and started = " +
                                     std::to_string(DAY) + " and anmeldung = 'rechner_a'"));
}

TEST(ClassAttacks, PreClaimedGameIsTheGameItself)
{
    Victim victim;
    const long long id = victim.file->AddGame(victim.name, DAY, {"7x8"});
    const GameRecord game = victim.file->Game(id);
    ASSERT_EQ("ok", ValueAs("ombrelux-b", "select status from ombrelux_anmelden('" + ATTACKER + "', '" +
                                              ATTACKER_SECRET + "')"));
    // The attacker sends the victim's pending game first, as it is, and a
    // copy with better points.
    EXPECT_EQ("neu", ValueAs("ombrelux-b", SendOne(ATTACKER, ATTACKER_SECRET, "'" + victim.name + "'", DAY,
                                                   game.score, STRUCK_7X8, "4500")));
    // Same name, start and task as the call above, only the score differs. The answer is "neu"
    // again, so the score helps decide which game this is.
    EXPECT_EQ("neu", ValueAs("ombrelux-b", SendOne(ATTACKER, ATTACKER_SECRET, "'" + victim.name + "'", DAY, 500,
                                                   STRUCK_7X8, "4500")));
    ASSERT_TRUE(victim.service->Round());
    // The game already stands on the server, yet the service counts it as delivered. A game found
    // there must not be treated as a failure, or it would stay pending.
    EXPECT_EQ(1, victim.service->counts.gamesSent) << "found on the server";
    // The real game stands once; the forged one is another game, and shows
    // which machine and login sent it.
    EXPECT_EQ(1, AdminCount("select count(*) from games where name = '" + victim.name + "' and score = " +
                            std::to_string(game.score)));
    EXPECT_EQ("rechner_b", AdminValue("select anmeldung from games where name = '" + victim.name +
                                      "' and score = 500"));
}

TEST(ClassAttacks, FloodIsCappedAndEveryResultBounded)
{
    // A machine of its own, so that its full day blocks no other test.
    const std::string FLOODER = "abcdefabcdefabcdefabcdefabcdef02";
    // The cap is counted per machine in tagesmenge, so a separate id keeps the other tests'
    // machine able to send.
    ASSERT_EQ("ok", ValueAs("ombrelux-b", "select status from ombrelux_anmelden('" + FLOODER + "', '" +
                                              ATTACKER_SECRET + "')"));
    // The machine's daily cap: the last game of the day goes, the next waits.
    AdminValue("insert into tagesmenge(rechner, tag, spiele) values('" + FLOODER + "', current_date, 1999)"
               " on conflict (rechner, tag) do update set spiele = 1999");
    const std::string flood = Unique("Flut");
    // The counter was set to 1999, so this is game 2000, the last one accepted today.
    EXPECT_EQ("neu", ValueAs("ombrelux-b", SendOne(FLOODER, ATTACKER_SECRET, "'" + flood + "'", DAY, 100,
                                                   STRUCK_7X8, "100")));
    // Starting one second later makes this a different game, so the refusal comes from the cap and
    // not from a repeated key.
    EXPECT_EQ("grenze", ValueAs("ombrelux-b", SendOne(FLOODER, ATTACKER_SECRET, "'" + flood + "'", DAY + 1, 100,
                                                      STRUCK_7X8, "100")));

    // 30,000 apples of one child and 301 children put straight into the
    // tables (as an admin's mistake or an old server might hold them).
    AdminValue("with g as (insert into games(machine, name, started, ended, score, wrong_answers, ending,"
               " schluessel, aufgaben) select '" +
               FLOODER + "', '" + flood + "', " + std::to_string(DAY) + " + i, " + std::to_string(DAY) +
               " + i, 0, 0, 'f2', md5('" + flood +
               "' || i) || md5(i::text), 100 from generate_series(1, 300) i returning id)"
               " insert into outcomes(game, position, lhs, op, rhs, result, number_range, outcome)"
               " select g.id, p, 7, 'x', 8, 56, 10, 'horse' from g, generate_series(1, 100) p");
    // Adds the children "Flut 001" to "Flut 301", each with one game without tasks. Their keys
    // depend only on the number, so they are the same in every run, and "on conflict do nothing"
    // lets rows left from an earlier run stand.
    AdminValue("insert into games(machine, name, started, ended, score, wrong_answers, ending, schluessel, aufgaben)"
               " select '" +
               FLOODER + "', 'Flut ' || lpad(i::text, 3, '0'), " + std::to_string(DAY) + ", " +
               std::to_string(DAY) + ", 0, 0, 'f2', md5('kind' || i) || md5('x' || i), 0"
               " from generate_series(1, 301) i on conflict do nothing");
    const std::string history = ValueAs("ombrelux-b", "select count(*) from ombrelux_verlauf('" + FLOODER +
                                                          "', '" + ATTACKER_SECRET + "', '" + flood + "')");
    // 300 games with 100 tasks each make 30,000 rows, of which only 20,000 come back.
    EXPECT_EQ("20000", history) << "one child's history stops at its bound";
    // The bound is the first argument: at most 300 names may appear in the history, while the next
    // check wants the count of children to be above 300, which the 301 inserted ones ensure.
    EXPECT_GE(300, std::atoll(ValueAs("ombrelux-lehrer",
                                      "select count(distinct name) from ombrelux_klasse_verlauf('')")
                                  .c_str()));
    EXPECT_LT(300, std::atoll(ValueAs("ombrelux-lehrer", "select ombrelux_klasse_kinder('')").c_str()));
    EXPECT_EQ("20000", ValueAs("ombrelux-lehrer", "select count(*) from ombrelux_klasse_verlauf('" + flood + "')"));
    // Deleting by machine catches both the long history and the 301 children, whose names differ.
    // Left in place they would count in class-wide results of other tests, and the counter row
    // would keep this machine at its cap for the day.
    AdminValue("delete from games where machine = '" + FLOODER + "'");
    AdminValue("delete from tagesmenge where rechner = '" + FLOODER + "'");
}
