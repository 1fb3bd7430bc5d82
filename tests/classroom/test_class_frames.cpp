// SPDX-License-Identifier: GPL-3.0-or-later
// The real game in practice mode beside its class service: a server that
// accepts and never answers, and a server flooded with a million apples of
// one child, cost the game no frame; the service says once that the server
// cannot be reached, and the flood reaches the game only up to the
// history's bound, built into a fact book on the game's worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ClassroomSupport.h"
#include "GameFixture.h"
#include "classroom/CClassRecord.h"
#include "game/CPracticeMode.h"
#include "learning/CFactBook.h"
#include "scores/CClassCache.h"
#include "scores/LearningRecordSchema.h"

using namespace classroom;

namespace
{

enum ServerKind
{
    SERVER_SILENT, // a listening port that never answers
    SERVER_FLOODED // the tests' cluster, a million apples of the child
};

struct ServerCase
{
    const char* what;
    ServerKind kind;
};

void PrintTo(const ServerCase& server, std::ostream* out)
{
    *out << server.what;
}

std::size_t CountLines(const std::string& text, const std::string& line)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

// The game in practice mode on a machine whose class service runs in a
// thread beside it.
class GameBesideItsService : public PlayFixture, public ::testing::WithParamInterface<ServerCase>
{
protected:
    bool PracticeMode() const override { return true; }

    void BeforeLoad() override
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(databasePath.c_str(), &db));
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, LEARNING_RECORD_SCHEMA, nullptr, nullptr, nullptr));
        CClassCache cache(db);
        ASSERT_TRUE(cache.Prepare()) << cache.error;
        sqlite3_close(db);
    }

    void StartService()
    {
        CClassService::Settings settings = ServiceSettings(databasePath);
        if (GetParam().kind == SERVER_SILENT)
            settings.conninfo = "host=127.0.0.1 port=" + std::to_string(silent.port) +
                                " dbname=ombrelux user=rechner_a sslmode=disable gssencmode=disable";
        settings.connectMs = 2000;
        settings.statementMs = 20000;
        service = std::make_unique<CClassService>(settings, &stop);
        ASSERT_TRUE(service->Start());
        thread = std::thread([this] { service->Run(); });
    }

    void TearDown() override
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        service.reset();
        PlayFixture::TearDown();
    }

    SilentServer silent;
    std::atomic<bool> stop{false};
    std::unique_ptr<CClassService> service;
    std::thread thread;
};

} // namespace

TEST_P(GameBesideItsService, CostsNoFrame)
{
    ASSERT_NE(nullptr, game->classRecord) << "the service's tables are in the score file";
    const std::string name = Unique("Flut");
    if (GetParam().kind == SERVER_FLOODED)
    {
        // A million apples of one child: 10,000 games of 100 (7 x 8 missed
        // in each), put straight into the tables.
        AdminValue("with g as (insert into games(machine, name, started, ended, score, wrong_answers, ending,"
                   " schluessel, aufgaben) select repeat('f', 32), '" +
                   name + "', 1796515200 + i, 1796515200 + i, 0, 0, 'f2', md5('" + name +
                   "' || i) || md5(i::text), 100 from generate_series(1, 10000) i returning id)"
                   " insert into outcomes(game, position, lhs, op, rhs, result, number_range, outcome)"
                   " select g.id, p, 7, 'x', 8, 56, 10, 'horse' from g, generate_series(1, 100) p");
    }
    StderrCapture errors;
    StartService();

    PushText(name.c_str());
    Frame();
    StartGame();
    ASSERT_TRUE(game->practice->classHistoryPending);
    // Frames and typing go on while the service waits for the server.
    PushDigits("5");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int frames = 0;
    while (game->practice->classHistoryPending && std::chrono::steady_clock::now() < end)
    {
        Frame(0);
        ++frames;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(game->practice->classHistoryPending) << "the service never answered";
    EXPECT_EQ("5", game->answer);
    EXPECT_GT(frames, 1);
    stop = true;
    thread.join();
    const std::string said = errors.Stop();

    if (GetParam().kind == SERVER_SILENT)
    {
        EXPECT_EQ(CClassRecord::HISTORY_FAILED, game->classRecord->History());
        EXPECT_EQ(1u, CountLines(said, "Klassenserver nicht erreichbar")) << said;
        EXPECT_EQ(FACT_UNSEEN, game->practice->book->State(false, 7, 8));
    }
    else
    {
        EXPECT_EQ(CClassRecord::HISTORY_READY, game->classRecord->History());
        EXPECT_EQ(FACT_PRACTICE, game->practice->book->State(false, 7, 8));
        // The history's bound, not the million.
        EXPECT_LE(game->practice->book->Now(), 20000u + 100u);
        EXPECT_GE(game->practice->book->Now(), 20000u);
        AdminValue("delete from games where name = '" + name + "'");
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, GameBesideItsService,
                         ::testing::Values(ServerCase{"silent", SERVER_SILENT}, ServerCase{"flooded", SERVER_FLOODED}),
                         [](const ::testing::TestParamInfo<ServerCase>& info) { return info.param.what; });
