// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting a child, or the whole class, with the teacher's functions: the
// server forgets the child, refuses its games played before that arrive
// later, and every machine's class service takes the child out of its
// score file, also when the deletion comes while the service sends, or
// while it is down after a power cut.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

#include "ClassroomSupport.h"
#include "GameFixture.h"
#include "TestSupport.h"
#include "scores/CClassCache.h"

using namespace classroom;

namespace
{

const long long DAY = 1796601600;

long long GamesOf(const std::string& name)
{
    return AdminCount("select count(*) from games where name = '" + name + "'");
}

bool WaitFor(const std::function<bool()>& done, int seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

TEST(ClassDeletion, ChildGoneEverywhereWhileSendingAndAfterAPowerCut)
{
    struct Case
    {
        const char* what;
        bool powerCut; // the service is killed with -9 before the deletion
    };
    const Case cases[] = {{"while the service sends", false}, {"after kill -9 of the service", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string dir = TempDir();
        const std::string kira = Unique("Kira");
        const std::string leo = Unique("Leo");
        const std::string database = dir + "/scores.db";
        const int games = 60;
        {
            LocalFile file(database);
            for (int i = 0; i < games; ++i)
                file.AddGame(i % 2 == 0 ? kira : leo, DAY + 60 * i, {"7x8", "8x7", "6x6!"});
        }
        const std::string config = dir + "/klassendienst.conf";
        WriteServiceConfig(config, "rechner_a", "Rechner-A-7x8");
        const std::vector<std::string> run = {ServiceProgram(), "--config", config, "--state", database + ".dienst",
                                              "--socket", dir + "/klassendienst.sock", "--poll-ms", "20"};
        pid_t service = StartProgram(run, dir + "/log");

        // Some of Kira's games are on the server, not all.
        ASSERT_TRUE(WaitFor([&] { return GamesOf(kira) >= 3; })) << test::ReadFile(dir + "/log");
        if (c.powerCut)
        {
            ASSERT_EQ(0, kill(service, SIGKILL));
            EXPECT_EQ(128 + SIGKILL, WaitProgram(service));
        }
        EXPECT_EQ("t", ValueAs("ombrelux-lehrer", "select spiele >= 0 from ombrelux_kind_loeschen('" + kira + "')"));
        // Running it again is harmless.
        EXPECT_EQ("0", ValueAs("ombrelux-lehrer", "select spiele from ombrelux_kind_loeschen('" + kira + "')"));
        if (c.powerCut)
            service = StartProgram(run, dir + "/log.2");

        // The service applies the deletion and sends the rest.
        LocalFile file(database);
        ASSERT_TRUE(WaitFor([&] { return ReceivedOf(file, kira) == 0 && GamesOf(leo) == games / 2; }))
            << test::ReadFile(dir + "/log");
        ASSERT_EQ(0, kill(service, SIGTERM));
        EXPECT_EQ(0, WaitProgram(service)) << "SIGTERM ends the service in good order";
        EXPECT_EQ(0, GamesOf(kira)) << "none of the deleted child's games came back";
        EXPECT_EQ(0, AdminCount("select count(*) from scores where name = '" + kira + "'"));
        EXPECT_EQ(games / 2, ReceivedOf(file, leo));
        // A game Kira plays after the deletion is a new record.
        file.AddGame(kira, static_cast<long long>(std::time(nullptr)) + 2, {"2x2"});
        CClassService restarted(ServiceSettings(database), nullptr);
        ASSERT_TRUE(restarted.Start());
        ASSERT_TRUE(restarted.Round()) << restarted.error;
        EXPECT_EQ(1, GamesOf(kira));
    }
}

TEST(ClassDeletion, GameOfADeletedChildPlayedBeforeIsRefusedAfterwards)
{
    // A machine that was off during the deletion: its game of the child,
    // played before, arrives later and is refused for good; the machine
    // takes the child out of its file.
    const std::string dir = TempDir();
    const std::string mona = Unique("Mona");
    LocalFile offline(dir + "/offline.db");
    offline.AddGame(mona, DAY, {"7x8"});
    LocalFile online(dir + "/online.db");
    online.AddGame(mona, DAY + 60, {"8x8"});
    CClassService onlineService(ServiceSettings(online.path), nullptr);
    ASSERT_TRUE(onlineService.Start());
    ASSERT_TRUE(onlineService.Round());
    ASSERT_EQ(1, GamesOf(mona));
    ASSERT_EQ("1", ValueAs("ombrelux-lehrer", "select spiele from ombrelux_kind_loeschen('" + mona + "')"));

    CClassService offlineService(ServiceSettings(offline.path, "ombrelux-b"), nullptr);
    ASSERT_TRUE(offlineService.Start());
    ASSERT_TRUE(offlineService.Round());
    EXPECT_EQ(0, GamesOf(mona));
    EXPECT_EQ(0, ReceivedOf(offline, mona));
    EXPECT_GE(offlineService.counts.deletions, 1);

    // An old game of the child handed over again later (a backup of an
    // outbox put back): the service's own record of the deletion keeps it
    // out, and nothing goes to the server.
    offline.AddGame(mona, DAY + 120, {"9x9"});
    ASSERT_TRUE(offlineService.Round());
    EXPECT_EQ(0, offlineService.counts.refused + offlineService.counts.gamesSent);
    EXPECT_EQ(0, GamesOf(mona));
    ASSERT_TRUE(offlineService.Round());
    EXPECT_EQ(0, offlineService.counts.refused + offlineService.counts.gamesSent);
}

TEST(ClassDeletion, WholeClassLeavesAnEmptyUsableDatabaseAndClearsTheMachines)
{
    // In the second class database, whose teacher is the same login.
    const std::string admin = "service=ombrelux_admin dbname=klasse_zwei";
    const std::string teacher = "service=ombrelux-lehrer dbname=klasse_zwei";
    const std::string dir = TempDir();
    const std::string nora = Unique("Nora");
    LocalFile file(dir + "/scores.db");
    file.AddGame(nora, DAY, {"7x8", "3x3"});
    CClassService service(ServiceSettings(file.path, "klasse-zwei"), nullptr);
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.Round());
    ASSERT_EQ("1", ValueAs(admin, "select count(*) from games where name = '" + nora + "'"));

    EXPECT_EQ("1", ValueAs(teacher, "select kinder from ombrelux_klasse_loeschen()"));
    EXPECT_EQ("0", ValueAs(admin, "select count(*) from games"));
    EXPECT_EQ("0", ValueAs(admin, "select count(*) from scores"));
    ASSERT_TRUE(service.Round()) << service.error;
    EXPECT_EQ(0, ReceivedOf(file, nora));

    // The class goes on: a game played after the deletion reaches the
    // empty class database; one played before is kept out by the service's
    // own record of the deletion.
    file.AddGame(nora, static_cast<long long>(std::time(nullptr)) + 2, {"4x4"});
    file.AddGame(nora, DAY + 600, {"5x5"}, 100, false);
    ASSERT_TRUE(service.Round()) << service.error;
    EXPECT_EQ("1", ValueAs(admin, "select count(*) from games where name = '" + nora + "'"))
        << "sent " << service.counts.gamesSent << ", refused " << service.counts.refused << ", deferred "
        << service.counts.deferred;
    EXPECT_EQ(1, ReceivedOf(file, nora));
}
