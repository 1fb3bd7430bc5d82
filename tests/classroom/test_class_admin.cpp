// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux-verwalten with the teacher's login against the tests' cluster: a
// child's access copy and deletion on this machine and the class server
// (every place, nothing of another child), a crash between the two, a
// deleted child's games arriving late from another machine, an unknown
// name and a server out of reach, the whole class, and the retention
// period on the server.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

#include "ClassroomSupport.h"
#include "AdminRun.h"
#include "TestSupport.h"
#include "admin/CAdminCommand.h"
#include "classroom/server/CReceivedGames.h"
#include "scores/CClassCache.h"

using namespace classroom;

namespace
{

// Plays games into score files, lets a class service carry them to the server with Start and
// Round, then runs the admin command and compares what each place holds before and after. A game
// added after the last Round exists only on its machine, and several expected counts rest on that.
// The database outlives each test, so children get names from Unique. CAdminCommand::conninfo is
// shared by the tests in this process: whoever changes it has to put the teacher's service back.
// The fixed start time below is in seconds since the epoch and a whole number of days, so games
// are placed by small offsets from it.
const long long DAY = 1796601600;

using test::RunAdmin;
using Result = test::AdminResult;

// What the class server holds of a child: its games with their keys and
// points, its apples and its score rows.
std::string ServerRowsOf(const std::string& name)
{
    const std::string quoted = "'" + name + "'";
    return AdminValue("select coalesce(string_agg(g.schluessel || ':' || g.score, ',' order by g.id), '') || '/' ||"
                      " (select count(*) from outcomes o join games h on h.id = o.game where h.name = " +
                      quoted + ") || '/' || (select coalesce(string_agg(s.score::text, ',' order by s.id), '')"
                               " from scores s where s.name = " +
                      quoted + ") from games g where g.name = " + quoted);
}

// What this machine's file holds of a child, table by table (the class
// service's tables where it made them).
std::string LocalRowsOf(LocalFile& file, const std::string& name)
{
    std::string rows;
    // A table that does not exist counts as 0. It has to be looked up in sqlite_master first,
    // since Count fails the test on a statement that cannot be prepared.
    for (const char* table : {"scores", "games", "classBest", "classHistory", "classHistoryRequests",
                              "classHistoryAnswers"})
        rows += std::to_string(file.Count(std::string("select count(*) from sqlite_master where name = '") + table +
                                          "'") == 0
                                   ? 0
                                   : file.Count(std::string("select count(*) from ") + table + " where name = '" +
                                                name + "'")) +
                " ";
    return rows + std::to_string(file.Count("select count(*) from outcomes where game in (select id from games "
                                            "where name = '" +
                                            name + "')"));
}

// Counts the lines whose first field begins with origin. The comparison takes in the opening
// quote, one character more than origin, but no closing one, so the field may go on after it; a
// heading line is not counted unless it begins the same way.
long long CsvRowsFrom(const std::string& path, const std::string& origin)
{
    std::istringstream text(test::ReadFile(path));
    std::string line;
    long long rows = 0;
    while (std::getline(text, line))
        rows += line.compare(0, origin.size() + 1, "\"" + origin) == 0 ? 1 : 0;
    return rows;
}

} // namespace

TEST(ClassAdmin, AccessAndDeletionCoverThisMachineAndTheServerAndNoOtherChild)
{
    const std::string dir = TempDir();
    const std::string kira = Unique("Kira");
    const std::string leo = Unique("Leo");
    LocalFile here(dir + "/here.db");
    here.AddGame(kira, DAY, {"7x8", "6x6!"});
    here.AddGame(kira, DAY + 300, {"7x8", "8x8", "9x9"});
    here.AddGame(leo, DAY + 400, {"3x3"});
    CClassService service(ServiceSettings(here.path, "ombrelux"), nullptr);
    ASSERT_TRUE(service.Start()) << service.error;
    // This Round brings Kira's first two games and Leo's to the server. No further Round of this
    // service follows, so her third game stays local.
    ASSERT_TRUE(service.Round()) << service.error;
    here.AddGame(kira, DAY + 600, {"2x2"}); // played since: not on the server yet
    // Another machine, off while the child is deleted: its game of her,
    // played before, arrives later.
    LocalFile offline(dir + "/offline.db");
    // Only stored on the second machine for now; its service is not started until the deletion is
    // done.
    offline.AddGame(kira, DAY + 700, {"5x5"});

    // Leo's rows are taken down before the admin command runs, as the measure for the checks that
    // he was left alone.
    const std::string leoHere = LocalRowsOf(here, leo);
    const std::string leoThere = ServerRowsOf(leo);
    const std::string server = "Klassenserver: 127.0.0.1/ombrelux";
    const std::string local = "dieser Rechner: " + here.path;

    // The access copy: every row from both places, each saying where from.
    const Result access = RunAdmin({"auskunft", kira, "--output", dir + "/auskunft", "--database", here.path});
    ASSERT_EQ(CAdminCommand::STATUS_OK, access.status) << access.err;
    struct Expected
    {
        const char* file;
        const std::string& origin;
        long long rows;
    };
    // Locally Kira has games of 2, 3 and 1 tasks, so 3 games, 6 tasks and 3 score rows; the server
    // lacks the last game and has 2, 5 and 2. The missed "6x6!" counts as a task like the struck
    // ones.
    const Expected expected[] = {
        {"spiele.csv", local, 3},
        {"spiele.csv", server, 2},
        {"aufgaben.csv", local, 6},
        {"aufgaben.csv", server, 5},
        {"punkte.csv", local, 3},
        {"punkte.csv", server, 2},
        // The class service keeps nothing in the score file.
        {"klassendienst.csv", local, 0},
        {"klassendienst.csv", server, 0},
    };
    for (const Expected& e : expected)
        EXPECT_EQ(e.rows, CsvRowsFrom(dir + "/auskunft/" + e.file, e.origin)) << e.file << " from " << e.origin;
    EXPECT_EQ(0, CsvRowsFrom(dir + "/auskunft/spiele.csv", leo)) << "nothing of another child";
    const std::string page = test::ReadFile(dir + "/auskunft/auskunft.html");
    EXPECT_NE(std::string::npos, page.find(server)) << "the page says where its rows come from";
    // The figure is the cluster's own setting. The retention test below lowers it for a while and
    // sets it back to 120, which this check relies on.
    EXPECT_NE(std::string::npos, page.find("120 Monate nach dem Spiel")) << "the server's own retention period";

    // The deletion: counted, on both places, and then the other machine.
    const Result deletion = RunAdmin({"loeschen", kira, "--database", here.path}, "ja\n");
    ASSERT_EQ(CAdminCommand::STATUS_OK, deletion.status) << deletion.out << deletion.err;
    EXPECT_NE(std::string::npos, deletion.out.find("Gelöscht auf dem Klassenserver: 2 Spiele, 5 Aufgaben, 2 Zeilen"))
        << deletion.out;
    EXPECT_NE(std::string::npos, deletion.out.find("Gelöscht auf diesem Rechner: 3 Spiele, 6 Aufgaben, 3 Zeilen"))
        << deletion.out;
    EXPECT_EQ("/0/", ServerRowsOf(kira));
    // The deletion leaves one entry with her name on the server, although her rows are gone.
    EXPECT_EQ(1, AdminCount("select count(*) from loeschungen where name = '" + kira + "'"));
    EXPECT_EQ("0 0 0 0 0 0 0", LocalRowsOf(here, kira));
    EXPECT_EQ(leoHere, LocalRowsOf(here, leo));
    EXPECT_EQ(leoThere, ServerRowsOf(leo));

    // The second machine has its own login and its own state folder, made by LocalFile beside
    // offline.db. Its Round both offers the late game and learns of the deletion, so the server
    // and the kept games are checked after it.
    CClassService late(ServiceSettings(offline.path, "ombrelux-b"), nullptr);
    ASSERT_TRUE(late.Start()) << late.error;
    ASSERT_TRUE(late.Round()) << late.error;
    EXPECT_EQ("/0/", ServerRowsOf(kira)) << "her game played before, arriving late, is refused";
    // The other machine's service takes her out of the games it keeps; its
    // score file is no business of the service (ombrelux-verwalten there,
    // or the retention period, deletes her from it).
    CReceivedGames received;
    ASSERT_TRUE(received.Open(offline.stateFolder));
    std::vector<CReceivedGames::Game> left;
    // Kept games are looked up in two ways, by account with false and by the typed name with true;
    // she must be gone under both.
    ASSERT_TRUE(received.ReadOf(AccountOf(kira), false, 100000, left));
    EXPECT_TRUE(left.empty()) << "the other machine's service follows";
    ASSERT_TRUE(received.ReadOf(kira, true, 100000, left));
    EXPECT_TRUE(left.empty()) << "the other machine's service follows";
    EXPECT_EQ(leoThere, ServerRowsOf(leo));
}

TEST(ClassAdmin, CrashBetweenServerAndLocalDeletionLeavesEachPlaceWholeAndARunAgainFinishes)
{
    const std::string dir = TempDir();
    const std::string mona = Unique("Mona");
    LocalFile here(dir + "/scores.db");
    here.AddGame(mona, DAY, {"7x8", "6x6"});
    here.AddGame(mona, DAY + 60, {"4x4"});
    CClassService service(ServiceSettings(here.path, "ombrelux"), nullptr);
    ASSERT_TRUE(service.Start()) << service.error;
    ASSERT_TRUE(service.Round()) << service.error;
    // Both games must have arrived first, or the empty server after the crash would prove nothing.
    ASSERT_EQ("2", AdminValue("select count(*) from games where name = '" + mona + "'"));
    const std::string whole = LocalRowsOf(here, mona);

    // The program ends right before the file's commit, after the server's.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // _exit ends the process at once, without destructors, so nothing rolls the open
        // transaction back in an orderly way; SQLite has to do that when the file is next read.
        CAdminCommand::beforeLocalCommit = [] { _exit(70); };
        RunAdmin({"loeschen", mona, "--ja", "--database", here.path});
        // Reached only if the hook never ran. Status 0 instead of 70 then shows that the command
        // did not get as far as the local commit.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 70) << "status " << status;

    EXPECT_EQ("/0/", ServerRowsOf(mona)) << "the server's deletion is whole";
    EXPECT_EQ(whole, LocalRowsOf(here, mona)) << "the file keeps the child whole";
    EXPECT_EQ(1, here.Count("select count(*) from pragma_integrity_check where integrity_check = 'ok'"));

    // The server no longer knows Mona, but the file still does, so this is not the case of an
    // unknown name and the run succeeds. The 3 tasks are the 2 of her first game and the 1 of her
    // second.
    const Result again = RunAdmin({"loeschen", mona, "--ja", "--database", here.path});
    EXPECT_EQ(CAdminCommand::STATUS_OK, again.status) << again.out << again.err;
    EXPECT_NE(std::string::npos, again.out.find("Gelöscht auf diesem Rechner: 2 Spiele, 3 Aufgaben")) << again.out;
    EXPECT_EQ("0 0 0 0 0 0 0", LocalRowsOf(here, mona));
}

// Runs the same deletion under two conditions that must stop it, and compares both places with
// their state before. With known false the file is left empty and the name has never been used;
// with known true there is something to lose on both sides.
TEST(ClassAdmin, UnknownNameOrServerOutOfReachDeletesNothing)
{
    struct Case
    {
        const char* what;
        const char* conninfo;
        bool known; // the child has games here and on the server
        const char* said;
    };
    const Case cases[] = {
        {"unknown on both places", "service=ombrelux-lehrer", false,
         "weder auf diesem Rechner noch auf dem Klassenserver). Nichts gelöscht."},
        {"server out of reach", "host=127.0.0.1 port=1 dbname=ombrelux user=lehrerin sslmode=disable", true,
         "nicht zu erreichen"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string dir = TempDir();
        const std::string ida = Unique("Ida");
        LocalFile here(dir + "/scores.db");
        if (c.known)
        {
            here.AddGame(ida, DAY, {"7x7"});
            CClassService service(ServiceSettings(here.path, "ombrelux"), nullptr);
            ASSERT_TRUE(service.Start()) << service.error;
            ASSERT_TRUE(service.Round()) << service.error;
        }
        // Taken after the service's Round, so that the known child's game is already in both
        // strings. ServerRowsOf uses the admin's service and still works while the teacher's
        // conninfo points nowhere.
        const std::string localBefore = LocalRowsOf(here, ida);
        const std::string serverBefore = ServerRowsOf(ida);
        CAdminCommand::conninfo = c.conninfo;
        const Result result = RunAdmin({"loeschen", ida, "--ja", "--database", here.path});
        // Put back right after the one run, before any check and before the next case.
        CAdminCommand::conninfo = "service=ombrelux-lehrer";
        EXPECT_EQ(CAdminCommand::STATUS_FAILED, result.status);
        EXPECT_NE(std::string::npos, result.err.find(c.said)) << result.err;
        EXPECT_EQ(localBefore, LocalRowsOf(here, ida));
        EXPECT_EQ(serverBefore, ServerRowsOf(ida));
        // A refused deletion must leave no entry either, since the entry is what remains of a
        // deletion that took place.
        EXPECT_EQ(0, AdminCount("select count(*) from loeschungen where name = '" + ida + "'"));
    }
}

TEST(ClassAdmin, WholeClassOnlyAfterConfirmation)
{
    // In a class database of its own, whose teacher is the same login: a
    // class's deletion refuses every game played before it.
    const std::string admin = "service=ombrelux_admin dbname=klasse_drei";
    const std::string dir = TempDir();
    const std::string nils = Unique("Nils");
    LocalFile file(dir + "/scores.db");
    file.AddGame(nils, DAY, {"7x8"});
    CClassService service(ServiceSettings(file.path, "klasse-drei"), nullptr);
    ASSERT_TRUE(service.Start()) << service.error;
    ASSERT_TRUE(service.Round()) << service.error;
    ASSERT_EQ("1", ValueAs(admin, "select count(*) from games where name = '" + nils + "'"));

    // Up to the line that sets this back only EXPECTs are used: an ASSERT would leave the test
    // early and hand this database to the tests after it.
    CAdminCommand::conninfo = "service=ombrelux-lehrer dbname=klasse_drei";
    const Result refused = RunAdmin({"klasse-loeschen"}, "nein\n");
    EXPECT_EQ(CAdminCommand::STATUS_FAILED, refused.status);
    EXPECT_EQ("1", ValueAs(admin, "select count(*) from games where name = '" + nils + "'"));
    const Result done = RunAdmin({"klasse-loeschen"}, "ja\n");
    CAdminCommand::conninfo = "service=ombrelux-lehrer";
    EXPECT_EQ(CAdminCommand::STATUS_OK, done.status) << done.out << done.err;
    EXPECT_NE(std::string::npos, done.out.find("Die Klasse ist gelöscht")) << done.out;
    // Counted without a name, because the whole class has to be gone and not only Nils.
    EXPECT_EQ("0", ValueAs(admin, "select count(*) from games"));
    EXPECT_EQ("0", ValueAs(admin, "select count(*) from scores"));
    // The machine hears of the deletion only when its service talks to the server again, so the
    // kept games are looked at after another Round.
    ASSERT_TRUE(service.Round()) << service.error;
    CReceivedGames received;
    ASSERT_TRUE(received.Open(file.stateFolder));
    // The expression is true when a game is still kept, and 0 is expected. With LastRow at 0 the
    // reading is left out.
    EXPECT_EQ(0, received.LastRow() > 0 && [&] {
        std::vector<CReceivedGames::Game> left;
        long long next = 0;
        return received.Read(0, 10, left, next) && !left.empty();
    }()) << "the machine's service follows";
}

TEST(ClassAdmin, RetentionRunsOnThisMachineAndOnTheServerWithItsOwnSetting)
{
    const std::string dir = TempDir();
    const std::string olga = Unique("Olga");
    // Real time is needed here, because retention is measured from today: with one month, a game
    // 90 days old is past it and one from yesterday is not, however long the month.
    const long long now = static_cast<long long>(std::time(nullptr));
    LocalFile here(dir + "/scores.db");
    here.AddGame(olga, now - 90 * 86400, {"7x8"});
    here.AddGame(olga, now - 86400, {"6x7", "6x8"});
    CClassService service(ServiceSettings(here.path, "ombrelux"), nullptr);
    ASSERT_TRUE(service.Start()) << service.error;
    ASSERT_TRUE(service.Round()) << service.error;
    // The server takes the 90-day-old game because its setting is still 120 months at this point;
    // that is why the setting is lowered only after the Round.
    ASSERT_EQ("2", AdminValue("select count(*) from games where name = '" + olga + "'"));
    test::WriteFile(dir + "/aufbewahrung.conf", "monate = 1\n");

    AdminValue("select ombrelux_aufbewahrung_setzen(1)");
    const Result result = RunAdmin({"aufbewahrung", "--database", here.path, "--einstellungen",
                                    dir + "/aufbewahrung.conf"});
    // The cluster's setting back for the other tests' fixed days.
    AdminValue("select ombrelux_aufbewahrung_setzen(120)");
    ASSERT_EQ(CAdminCommand::STATUS_OK, result.status) << result.out << result.err;
    EXPECT_NE(std::string::npos, result.out.find("Aufbewahrung 1 Monate auf dem Klassenserver")) << result.out;
    EXPECT_EQ("1", AdminValue("select count(*) from games where name = '" + olga + "'"));
    // The count alone does not say which game is left. Yesterday's ended at now - 86400 + 60,
    // inside the last two days; the old one lies far outside.
    EXPECT_EQ("1", AdminValue("select count(*) from games where name = '" + olga + "' and ended > " +
                              std::to_string(now - 2 * 86400)));
    // The game and its score row are separate tables in the file, so both are checked to have lost
    // the old entry and kept the new one.
    EXPECT_EQ(1, here.Count("select count(*) from games where name = '" + olga + "'"));
    EXPECT_EQ(1, here.Count("select count(*) from scores where name = '" + olga + "'"));
}
