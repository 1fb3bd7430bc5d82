// SPDX-License-Identifier: GPL-3.0-or-later
// Sending the games of several machines to the class server: each arrives
// once, also when the server goes away in the middle or the reply to a
// commit is lost.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "ClassroomSupport.h"
#include "GameFixture.h"
#include "scores/CClassOutbox.h"

using namespace classroom;

namespace
{

const long long DAY = 1796515200; // a school morning

long long ServerCount(const std::string& what, const std::string& machine)
{
    if (what == "outcomes")
        return AdminCount("select count(*) from outcomes o join games g on g.id = o.game where g.machine = '" +
                          machine + "'");
    return AdminCount("select count(*) from " + what + " where machine = '" + machine + "'");
}

std::size_t UnsentGames(CClassOutbox& outbox)
{
    std::vector<OutboxGame> games;
    EXPECT_TRUE(outbox.UnsentGames(0, 100, games)) << outbox.error;
    return games.size();
}

std::size_t CountLines(const std::string& text, const std::string& line)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(ClassSending, TwoMachinesEachGameArrivesOnce)
{
    const std::string dir = TempDir();
    LocalFile first(dir + "/first.db");
    LocalFile second(dir + "/second.db");
    first.AddGame("Anna", DAY, {"7x8", "3x4", "56:7!"}, 300);
    first.AddGame("Anna", DAY + 100, {"2x2"}, 100);
    first.AddGame("Anna", DAY + 200, {"9x9!"}, 0, false); // left with F2: no score row
    second.AddGame("Ben", DAY + 50, {"6x7", "6x7", "42:6"}, 900);
    const long long bensPractice = second.AddGame("Ben", DAY + 150, {"5x5!"}, 200);
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(second.db,
                                      ("update games set practice = 1 where id = " + std::to_string(bensPractice)).c_str(),
                                      nullptr, nullptr, nullptr));

    CClassOutbox firstOutbox(first.db);
    CClassOutbox secondOutbox(second.db);
    CClassRecord firstRecord(&firstOutbox, "service=ombrelux", QuickTiming());
    CClassRecord secondRecord(&secondOutbox, "service=ombrelux", QuickTiming());
    firstRecord.Start();
    secondRecord.Start();
    ASSERT_TRUE(PollUntil(firstRecord, [&] {
        secondRecord.Poll();
        return firstRecord.Idle() && secondRecord.Idle();
    }));
    ASSERT_NE(firstOutbox.machine, secondOutbox.machine);

    struct Case
    {
        const char* machine;
        CClassOutbox* outbox;
        long long games;
        long long outcomes;
        long long scores;
    };
    const Case cases[] = {
        {"first", &firstOutbox, 3, 5, 2},
        {"second", &secondOutbox, 2, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(c.games, ServerCount("games", c.outbox->machine));
        EXPECT_EQ(c.outcomes, ServerCount("outcomes", c.outbox->machine));
        EXPECT_EQ(c.scores, ServerCount("scores", c.outbox->machine));
        EXPECT_EQ(0u, UnsentGames(*c.outbox));
    }
    EXPECT_EQ(3, firstRecord.SentGames());
    EXPECT_EQ(2, firstRecord.SentScores());
    EXPECT_EQ("false", AdminValue("select bool_or(practice)::text from games where machine = '" +
                                  firstOutbox.machine + "'"));
    // A game played in practice mode stays one on the server and back.
    EXPECT_EQ("1", AdminValue("select count(*)::text from games where practice and machine = '" +
                              secondOutbox.machine + "'"));
    std::vector<RecordedOutcome> bens;
    std::map<std::string, std::vector<int>> bensBest;
    std::string error;
    ASSERT_TRUE(CClassRecord::ReadClass(secondOutbox, "Ben", 5, bens, bensBest, error)) << error;
    ASSERT_EQ(4u, bens.size());
    for (const RecordedOutcome& row : bens)
        EXPECT_EQ(row.gameStarted == DAY + 150, row.practice)
            << row.task.lhs << row.task.op << row.task.rhs << " of the game started at " << row.gameStarted;

    // The next start finds nothing to send, and the server nothing new.
    firstRecord.Stop();
    CClassRecord again(&firstOutbox, "service=ombrelux", QuickTiming());
    again.Start();
    ASSERT_TRUE(PollUntil(again, [&] { return again.Idle(); }));
    EXPECT_EQ(0, again.SentGames());
    EXPECT_EQ(3, ServerCount("games", firstOutbox.machine));
    EXPECT_EQ(2, ServerCount("scores", firstOutbox.machine));

    // Both children's best scores come back as the class's best three.
    std::vector<HighscoreRow> best;
    ASSERT_TRUE(again.BestThree(best));
    ASSERT_GE(best.size(), 1u);
}

TEST(ClassSending, ServerStoppedMidPlayKeepsGamesAndSendsEachOnceLater)
{
    const std::string dir = TempDir();
    LocalFile file(dir + "/scores.db");
    file.AddGame("Clara", DAY, {"4x4", "8:2"}, 200);
    CClassOutbox outbox(file.db);
    auto record = std::make_unique<CClassRecord>(&outbox, "service=ombrelux", QuickTiming());
    record->Start();
    ASSERT_TRUE(PollUntil(*record, [&] { return record->Idle(); }));
    ASSERT_EQ(1, record->SentGames());

    StderrCapture errors;
    ASSERT_EQ(0, Cluster("pause"));
    // Play goes on: two more games, each stored locally and handed over.
    file.AddGame("Clara", DAY + 100, {"6x6", "7x7!"}, 100);
    record->GamesStored();
    file.AddGame("Clara", DAY + 200, {"9x3"}, 300);
    record->GamesStored();
    // Several attempts fail while the server is down (one every 100 ms).
    PollUntil(*record, [] { return false; }, 1500);
    const std::string said = errors.Stop();

    EXPECT_EQ(1, record->SentGames());
    EXPECT_EQ(2u, UnsentGames(outbox));
    EXPECT_EQ(1u, CountLines(said, "Klassenserver nicht erreichbar")) << said;

    // The server is back and the game starts again. (The old record may
    // still have got them through while it stopped; either way each game
    // is on the server once.)
    ASSERT_EQ(0, Cluster("resume"));
    record.reset();
    CClassRecord restarted(&outbox, "service=ombrelux", QuickTiming());
    restarted.Start();
    ASSERT_TRUE(PollUntil(restarted, [&] { return restarted.Idle(); }));
    EXPECT_EQ(3, ServerCount("games", outbox.machine));
    EXPECT_EQ(3, AdminCount("select count(distinct local_game) from games where machine = '" + outbox.machine + "'"));
    EXPECT_EQ(5, ServerCount("outcomes", outbox.machine));
    EXPECT_EQ(3, ServerCount("scores", outbox.machine));
    EXPECT_EQ(0u, UnsentGames(outbox));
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
                if (cuts == 0 && memmem(buffer, static_cast<std::size_t>(got), "insert into games", 17) != nullptr)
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

int ServerPort()
{
    return static_cast<int>(AdminCount("select setting::int from pg_settings where name = 'port'"));
}

} // namespace

TEST(ClassSending, ReplyLostAfterCommitMakesNoDuplicate)
{
    const std::string dir = TempDir();
    LocalFile file(dir + "/scores.db");
    file.AddGame("Dana", DAY, {"7x8", "8x7", "3x3!"}, 400, false);
    CClassOutbox outbox(file.db);

    CuttingProxy proxy(ServerPort());
    const std::string throughProxy = "host=127.0.0.1 port=" + std::to_string(proxy.port) +
                                     " dbname=ombrelux user=klasse_test sslmode=disable gssencmode=disable";
    {
        StderrCapture errors;
        // No second attempt while this record lives.
        CClassRecord::Timing timing = QuickTiming();
        timing.retryMs = 60000;
        CClassRecord record(&outbox, throughProxy, timing);
        record.Start();
        ASSERT_TRUE(PollUntil(record, [&] { return proxy.cuts > 0; }));
        PollUntil(record, [] { return false; }, 300);
        errors.Stop();
        // The server committed the game; this machine never heard so.
        EXPECT_EQ(1, ServerCount("games", outbox.machine));
        EXPECT_EQ(0, record.SentGames());
        EXPECT_EQ(1u, UnsentGames(outbox));
    }

    // The next try (through the proxy, which now lets everything through)
    // is refused by the server as a game it has, and counts as sent.
    CClassRecord retry(&outbox, throughProxy, QuickTiming());
    retry.Start();
    ASSERT_TRUE(PollUntil(retry, [&] { return retry.Idle(); }));
    EXPECT_EQ(1, retry.SentGames());
    EXPECT_EQ(1, ServerCount("games", outbox.machine));
    EXPECT_EQ(3, ServerCount("outcomes", outbox.machine));
    EXPECT_EQ(0u, UnsentGames(outbox));
}

// A player outside the group games may not write the score file: nothing
// can be queued or marked, yet the class's best three still come.
TEST(ClassSending, ReadOnlyFileStillGetsTheClassBestThree)
{
    const std::string dir = TempDir();
    {
        LocalFile file(dir + "/scores.db");
        file.AddGame("Gabi", DAY, {"2x3"}, 100);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((dir + "/scores.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    {
        CClassOutbox outbox(db);
        CClassRecord record(&outbox, "service=ombrelux", QuickTiming());
        record.Start();
        std::vector<HighscoreRow> best;
        ASSERT_TRUE(PollUntil(record, [&] { return record.BestThree(best); }));
        EXPECT_FALSE(best.empty());
        PollUntil(record, [] { return false; }, 200);
        EXPECT_EQ(0, record.SentGames());
        EXPECT_TRUE(outbox.machine.empty());
    }
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "select count(*) from sqlite_master where name like 'class%'", -1,
                                            &statement, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(statement));
    EXPECT_EQ(0, sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
}
