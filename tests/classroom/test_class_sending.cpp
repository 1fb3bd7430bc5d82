// SPDX-License-Identifier: GPL-3.0-or-later
// The class service sending the games of several machines to the class
// server: each arrives once, with the machine and login it came from, also
// when the server goes away in the middle, the reply to a game is lost, a
// score file is copied to another machine, the class database is made anew
// or loses games, and twenty machines send at once.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <map>
#include <thread>

#include "ClassroomSupport.h"
#include "GameFixture.h"
#include "TestSupport.h"
#include "classroom/GameKey.h"
#include "classroom/server/ReadClassRecord.h"
#include "scores/CClassCache.h"

using namespace classroom;

namespace
{

const long long DAY = 1796515200; // a school morning

long long GamesOf(const std::string& name)
{
    return AdminCount("select count(*) from games where name = '" + name + "'");
}

long long OutcomesOf(const std::string& name)
{
    return AdminCount("select count(*) from outcomes o join games g on g.id = o.game where g.name = '" + name + "'");
}

long long ScoresOf(const std::string& name)
{
    return AdminCount("select count(*) from scores where name = '" + name + "'");
}

std::size_t CountLines(const std::string& text, const std::string& line)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(ClassSending, TwoMachinesEachGameArrivesOnceWithItsSender)
{
    const std::string dir = TempDir();
    const std::string anna = Unique("Anna");
    const std::string ben = Unique("Ben");
    LocalFile first(dir + "/first.db");
    LocalFile second(dir + "/second.db");
    const long long annasFirst = first.AddGame(anna, DAY, {"7x8", "3x4", "56:7!"});
    first.AddGame(anna, DAY + 100, {"2x2"});
    first.AddGame(anna, DAY + 200, {"9x9!"}, 0, false); // left with F2: no score row
    second.AddGame(ben, DAY + 50, {"6x7", "6x7", "42:6"});
    const long long bensPractice = second.AddGame(ben, DAY + 150, {"5x5!"}, 0);
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(second.db, ("update games set practice = 1 where id = " + std::to_string(bensPractice)).c_str(),
                           nullptr, nullptr, nullptr));
    // The first file keeps the child's own answer time and answers that
    // struck more than one apple; the second is older and has neither column.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(first.db, "update outcomes set ownSeconds = 2.5, sharedAnswer = 1 where id = 1;",
                                      nullptr, nullptr, nullptr));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(second.db,
                                      "alter table outcomes drop column ownSeconds;"
                                      "alter table outcomes drop column sharedAnswer;",
                                      nullptr, nullptr, nullptr))
        << sqlite3_errmsg(second.db);

    CClassService firstService(ServiceSettings(first.path, "ombrelux"), nullptr);
    CClassService secondService(ServiceSettings(second.path, "ombrelux-b"), nullptr);
    ASSERT_TRUE(firstService.Start() && secondService.Start());
    ASSERT_TRUE(firstService.Round()) << firstService.error;
    ASSERT_TRUE(secondService.Round()) << secondService.error;

    struct Case
    {
        std::string name;
        CClassService* service;
        const char* login;
        long long games;
        long long outcomes;
        long long scores;
    };
    const Case cases[] = {
        {anna, &firstService, "rechner_a", 3, 5, 2},
        {ben, &secondService, "rechner_b", 2, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.games, GamesOf(c.name));
        EXPECT_EQ(c.outcomes, OutcomesOf(c.name));
        EXPECT_EQ(c.scores, ScoresOf(c.name));
        EXPECT_EQ(c.games, c.service->counts.gamesSent);
        EXPECT_EQ(c.scores, c.service->counts.scoresSent);
        // Every row says which machine and login sent it, and when.
        EXPECT_EQ(c.login, AdminValue("select string_agg(distinct anmeldung, ',') from games where name = '" +
                                      c.name + "'"));
        EXPECT_EQ("1", AdminValue("select count(distinct machine) from games where name = '" + c.name +
                                  "' and received <= now()"));
        EXPECT_EQ(c.login, AdminValue("select string_agg(distinct r.anmeldung, ',') from scores s join rechner r"
                                      " on r.id = s.machine where s.name = '" +
                                      c.name + "'"));
    }
    EXPECT_EQ("2.5|true", AdminValue("select o.own_seconds || '|' || o.shared_answer from outcomes o join games g"
                                  " on g.id = o.game where g.name = '" + anna + "' and o.lhs = 7 and o.rhs = 8"));
    for (const auto& child : {std::make_pair(anna, "1"), std::make_pair(ben, "0")})
        EXPECT_EQ(child.second, AdminValue("select count(*) from outcomes o join games g on g.id = o.game where"
                                           " g.name = '" + child.first +
                                           "' and (o.own_seconds is not null or o.shared_answer)"))
            << child.first;
    // A game played in practice mode stays one on the server.
    EXPECT_EQ("1", AdminValue("select count(*) from games where practice and name = '" + ben + "'"));
    // The server's key of a game is the one the service makes.
    EXPECT_EQ(GameKey(first.Game(annasFirst)),
              AdminValue("select schluessel from games where name = '" + anna + "' and started = " +
                         std::to_string(DAY)));

    // The next round finds nothing to send, and the server nothing new;
    // it answers a request for Anna's history.
    CClassCache cache(first.db);
    ASSERT_TRUE(cache.Ask(anna, 1, static_cast<long long>(std::time(nullptr)))) << cache.error;
    ASSERT_TRUE(firstService.Round());
    EXPECT_EQ(0, firstService.counts.gamesSent);
    EXPECT_EQ(3, GamesOf(anna));

    // The own time and the shared mark come back from the server: in the
    // history the game reads for practice mode, and in the teacher's report.
    bool answered = false;
    bool ok = false;
    std::vector<RecordedOutcome> history;
    ASSERT_TRUE(cache.ReadAnswer(anna, 1, answered, ok) && answered && ok) << "the service did not answer";
    ASSERT_TRUE(cache.ReadHistory(anna, 100, history)) << cache.error;
    std::vector<RecordedOutcome> report;
    std::map<std::string, std::vector<int>> best;
    std::size_t leftOut = 0;
    std::string error;
    ASSERT_TRUE(ReadClassRecord(nullptr, anna, 5, report, best, leftOut, error)) << error;
    for (const auto& read : {std::make_pair("class history", &history), std::make_pair("teacher's report", &report)})
    {
        ASSERT_EQ(5u, read.second->size()) << read.first;
        int marked = 0;
        for (const RecordedOutcome& row : *read.second)
        {
            const bool first = row.task.lhs == 7 && row.task.op == 'x' && row.task.rhs == 8;
            EXPECT_EQ(first ? 2.5f : -1.0f, row.task.ownSeconds)
                << read.first << ": " << row.task.lhs << row.task.op << row.task.rhs;
            marked += row.task.sharedAnswer ? 1 : 0;
        }
        EXPECT_EQ(1, marked) << read.first << ": the one shared answer";
    }
    // The class's best three went into the file for the game (Anna's two
    // scores at least, whatever other tests put above them).
    EXPECT_LT(0, first.Count("select bestUpdated from classService"));
    EXPECT_LE(2, first.Count("select count(*) from classBest"));
}

TEST(ClassSending, ScoreFileCopiedToAnotherMachineSendsNothingTwice)
{
    const std::string dir = TempDir();
    const std::string cleo = Unique("Cleo");
    {
        // Played before any class service saw the file.
        LocalFile original(dir + "/original.db");
        original.AddGame(cleo, DAY, {"7x8", "8x7"});
        original.AddGame(cleo, DAY + 60, {"6x6!"});
    }
    ASSERT_EQ(0, std::system(("cp '" + dir + "/original.db' '" + dir + "/copy.db'").c_str()));
    LocalFile original(dir + "/original.db");
    LocalFile copy(dir + "/copy.db");
    CClassService first(ServiceSettings(original.path, "ombrelux"), nullptr);
    CClassService second(ServiceSettings(copy.path, "ombrelux-b"), nullptr);
    ASSERT_TRUE(first.Start() && second.Start());
    ASSERT_TRUE(first.Round());
    ASSERT_TRUE(second.Round());
    EXPECT_EQ(2, GamesOf(cleo));
    EXPECT_EQ(2, ScoresOf(cleo));
    EXPECT_EQ(2, second.counts.gamesSent) << "the copy's games count as on the server";

    // Each machine's next game is its own, also with the same row number.
    original.AddGame(cleo, DAY + 120, {"2x3"});
    copy.AddGame(cleo, DAY + 180, {"2x3"});
    ASSERT_TRUE(first.Round());
    ASSERT_TRUE(second.Round());
    EXPECT_EQ(4, GamesOf(cleo));
    EXPECT_EQ(4, ScoresOf(cleo)) << "the same row number, name and points on two machines";
}

TEST(ClassSending, ServerStoppedMidPlayKeepsGamesAndSendsEachOnceLater)
{
    const std::string dir = TempDir();
    const std::string dora = Unique("Dora");
    LocalFile file(dir + "/scores.db");
    file.AddGame(dora, DAY, {"4x4", "8:2"});
    const CClassService::Settings settings = ServiceSettings(file.path);
    CClassService service(settings, nullptr);
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.Round());
    ASSERT_EQ(1, GamesOf(dora));

    StderrCapture errors;
    ASSERT_EQ(0, Cluster("pause"));
    file.AddGame(dora, DAY + 100, {"6x6", "7x7!"});
    file.AddGame(dora, DAY + 200, {"9x3"});
    EXPECT_FALSE(service.Round());
    EXPECT_FALSE(service.Round());
    const std::string said = errors.Stop();
    EXPECT_EQ(1u, CountLines(said, "Klassenserver nicht erreichbar")) << said;
    EXPECT_EQ(std::string::npos, said.find("Rechner-A")) << "no password in a message";
    EXPECT_EQ(0, file.Count("select bestUpdated from classService")) << "the game shows this machine's own";

    ASSERT_EQ(0, Cluster("resume"));
    // The service started again after the pause, with its own state.
    CClassService restarted(settings, nullptr);
    ASSERT_TRUE(restarted.Start());
    ASSERT_TRUE(restarted.Round()) << restarted.error;
    EXPECT_EQ(3, GamesOf(dora));
    EXPECT_EQ(5, OutcomesOf(dora));
    EXPECT_EQ(3, ScoresOf(dora));
}

namespace
{

// A TCP proxy in front of the class server that lets everything through
// until the client sends a game; then the server's reply to it (sent after
// the commit) is thrown away and both connections are cut.
class CuttingProxy
{
public:
    explicit CuttingProxy(int serverPort) : server(serverPort)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
        EXPECT_EQ(0, listen(listener, 4));
        socklen_t length = sizeof(address);
        EXPECT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length));
        port = ntohs(address.sin_port);
        worker = std::thread([this] { Serve(); });
    }

    ~CuttingProxy()
    {
        stop = true;
        worker.join();
        close(listener);
    }

    int port = 0;
    std::atomic<int> cuts{0};

private:
    int ConnectServer() const
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(server));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        {
            close(fd);
            return -1;
        }
        return fd;
    }

    void Relay(int client, int upstream)
    {
        bool armed = false;
        char buffer[65536];
        while (!stop)
        {
            pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (poll(fds, 2, 20) <= 0)
                continue;
            if (fds[0].revents != 0)
            {
                const ssize_t got = read(client, buffer, sizeof(buffer));
                if (got <= 0)
                    return;
                if (cuts == 0 && memmem(buffer, static_cast<std::size_t>(got), "ombrelux_spiel_senden", 21) != nullptr)
                    armed = true;
                if (write(upstream, buffer, static_cast<std::size_t>(got)) != got)
                    return;
            }
            if (fds[1].revents != 0)
            {
                const ssize_t got = read(upstream, buffer, sizeof(buffer));
                if (got <= 0)
                    return;
                if (armed)
                {
                    ++cuts;
                    return;
                }
                if (write(client, buffer, static_cast<std::size_t>(got)) != got)
                    return;
            }
        }
    }

    void Serve()
    {
        while (!stop)
        {
            pollfd waiting{listener, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0)
                continue;
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            const int upstream = ConnectServer();
            if (upstream >= 0)
            {
                Relay(client, upstream);
                close(upstream);
            }
            close(client);
        }
    }

    int server;
    int listener = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
};

} // namespace

TEST(ClassSending, ReplyLostAfterCommitMakesNoDuplicate)
{
    const std::string dir = TempDir();
    const std::string emma = Unique("Emma");
    LocalFile file(dir + "/scores.db");
    file.AddGame(emma, DAY, {"7x8", "8x7", "3x3!"}, 200, false);

    CuttingProxy proxy(ServerPort());
    CClassService::Settings settings = ServiceSettings(file.path);
    settings.conninfo = "host=127.0.0.1 port=" + std::to_string(proxy.port) +
                        " dbname=ombrelux user=rechner_a sslmode=disable gssencmode=disable";
    CClassService service(settings, nullptr);
    ASSERT_TRUE(service.Start());
    {
        StderrCapture errors;
        service.Round();
        errors.Stop();
    }
    // The server stored the game; this machine never heard so.
    ASSERT_EQ(1, proxy.cuts.load());
    EXPECT_EQ(1, GamesOf(emma));
    EXPECT_EQ(0, service.counts.gamesSent);

    // The next round (the proxy now lets everything through) finds it there.
    ASSERT_TRUE(service.Round()) << service.error;
    EXPECT_EQ(1, service.counts.gamesSent);
    EXPECT_EQ(1, GamesOf(emma));
    EXPECT_EQ(3, OutcomesOf(emma));
}

TEST(ClassSending, ServerMadeAnewOrMissingGamesGetsThemBack)
{
    const std::string dir = TempDir();
    const std::string finn = Unique("Finn");
    LocalFile file(dir + "/scores.db");
    for (int i = 0; i < 5; ++i)
        file.AddGame(finn, DAY + 100 * i, {"7x8", "6x6!"});
    CClassService::Settings settings = ServiceSettings(file.path);
    {
        CClassService service(settings, nullptr);
        ASSERT_TRUE(service.Start());
        ASSERT_TRUE(service.Round());
        ASSERT_EQ(5, GamesOf(finn));
    }

    // Two games lost on the server (a backup restored from before them):
    // the next start of the service compares and sends them again.
    AdminValue("delete from games where id in (select id from games where name = '" + finn +
               "' order by started desc limit 2)");
    AdminValue("delete from scores where id in (select id from scores where name = '" + finn +
               "' order by id desc limit 1)");
    {
        CClassService service(settings, nullptr);
        ASSERT_TRUE(service.Start());
        ASSERT_TRUE(service.Round());
        EXPECT_EQ(5, GamesOf(finn));
        EXPECT_EQ(5, ScoresOf(finn));
        EXPECT_EQ(10, OutcomesOf(finn));
    }

    // The class database dropped and made anew, empty: the running service
    // notices at its next round and sends everything again.
    CClassService service(settings, nullptr);
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.Round());
    ASSERT_EQ(0, Cluster("renew"));
    ASSERT_EQ(0, GamesOf(finn));
    StderrCapture errors;
    ASSERT_TRUE(service.Round()) << service.error;
    const std::string said = errors.Stop();
    EXPECT_NE(std::string::npos, said.find("Neue Klassendatenbank")) << said;
    EXPECT_EQ(5, GamesOf(finn));
    EXPECT_EQ(5, ScoresOf(finn));
    EXPECT_EQ(10, OutcomesOf(finn));
}

TEST(ClassSending, TwentyMachinesAtOnceEachGameOnce)
{
    // Twenty real class services at once, on one login shared by the room.
    const std::string dir = TempDir();
    const std::string config = dir + "/klassendienst.conf";
    WriteServiceConfig(config, "klasse_test", "Tafel-7x8");
    const int machines = 20;
    std::vector<std::string> names;
    std::vector<pid_t> services;
    for (int i = 0; i < machines; ++i)
    {
        const std::string folder = dir + "/m" + std::to_string(i);
        ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "/state'").c_str()));
        names.push_back(Unique("Kind" + std::to_string(i)));
        {
            LocalFile file(folder + "/scores.db");
            for (int game = 0; game < 3; ++game)
                file.AddGame(names.back(), DAY + 60 * game, {"7x8", "8x7", "9x9!"});
        }
        services.push_back(StartProgram({ServiceProgram(), "--config", config, "--state", folder + "/state",
                                         "--database", folder + "/scores.db", "--once"},
                                        folder + "/log"));
    }
    for (int i = 0; i < machines; ++i)
        EXPECT_EQ(0, WaitProgram(services[i])) << test::ReadFile(dir + "/m" + std::to_string(i) + "/log");
    for (const std::string& name : names)
    {
        EXPECT_EQ(3, GamesOf(name)) << name;
        EXPECT_EQ(9, OutcomesOf(name)) << name;
        EXPECT_EQ(3, ScoresOf(name)) << name;
    }
}
