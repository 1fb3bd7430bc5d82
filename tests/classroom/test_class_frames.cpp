// SPDX-License-Identifier: GPL-3.0-or-later
// The real game with the class service configured: a server that never
// answers and a host that does not exist cost no frame, and a reachable
// server puts the class's best three on the start page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "ClassroomSupport.h"
#include "GameFixture.h"
#include "learning/CFactBook.h"
#include "scores/CClassOutbox.h"

using namespace classroom;

namespace
{

enum ServerKind
{
    SERVER_SILENT,        // a listening port that never answers
    SERVER_UNKNOWN_HOST,  // a host name that does not exist
    SERVER_WRONG_PASSWORD // the tests' cluster, with a wrong password
};

struct ServerCase
{
    const char* what;
    ServerKind kind;
    bool slowFailure; // the failure only comes after the connect deadline
};

const char* const WRONG_PASSWORD = "Falsches-Passwort-42";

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

// The game, loaded with its own service file pointing at the case's server.
class UnreachableClassServer : public GameFixture, public ::testing::WithParamInterface<ServerCase>
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("PGSERVICEFILE");
        oldServiceFile = old != nullptr ? old : "";
        serviceDir = TempDir();
        const std::string file = serviceDir + "/pg_service.conf";
        std::ofstream out(file);
        out << "[ombrelux]\n";
        if (GetParam().kind == SERVER_SILENT)
            out << "host=127.0.0.1\nport=" << silent.port << "\n";
        else if (GetParam().kind == SERVER_UNKNOWN_HOST)
            out << "host=ombrelux-klasse.invalid\n";
        else
            out << "host=127.0.0.1\nport=" << AdminCount("select setting from pg_settings where name = 'port'")
                << "\npassword=" << WRONG_PASSWORD << "\n";
        out << "dbname=ombrelux\nuser=klasse_test\nsslmode=disable\n";
        out.close();
        setenv("PGSERVICEFILE", file.c_str(), 1);
        errors = std::make_unique<StderrCapture>();
        GameFixture::SetUp();
    }

    void TearDown() override
    {
        GameFixture::TearDown();
        if (errors != nullptr)
            errors->Stop();
        setenv("PGSERVICEFILE", oldServiceFile.c_str(), 1);
    }

    SilentServer silent;
    std::string serviceDir;
    std::string oldServiceFile;
    std::unique_ptr<StderrCapture> errors;
};

} // namespace

TEST_P(UnreachableClassServer, CostsNoFrameAndSaysSoOnce)
{
    ASSERT_NE(nullptr, game->classRecord) << "the service file names the class server";

    // The first frames and a typed letter come at once.
    Frame();
    PushText("M");
    Frame();
    EXPECT_EQ("M", game->playerName);
    Frames(30);
    EXPECT_NE(nullptr, game->highscorePanel);
    if (GetParam().slowFailure)
    {
        // The connect deadline (seconds) has not passed yet, so no frame
        // waited for it.
        const std::string early = errors->Stop();
        EXPECT_EQ(0u, CountLines(early, "Klassenserver")) << early;
        errors = std::make_unique<StderrCapture>();
    }

    // Frames go on past the worker's connect deadline (5 s); by then one
    // line says that the server cannot be reached.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < end)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string said = errors->Stop();
    errors.reset();
    EXPECT_EQ(1u, CountLines(said, "Klassenserver nicht erreichbar")) << said;
    EXPECT_EQ(std::string::npos, said.find("Tafel-7x8")) << "no password in a message";
    EXPECT_EQ(std::string::npos, said.find(WRONG_PASSWORD)) << "no password in a message";

    // Still the local panel, and the game still plays.
    std::vector<HighscoreRow> rows;
    EXPECT_FALSE(game->classRecord->BestThree(rows));
    PushKey(SDL_SCANCODE_F5);
    Frame();
    EXPECT_EQ(STATE_PLAYING, game->state);
}

INSTANTIATE_TEST_SUITE_P(Servers, UnreachableClassServer,
                         ::testing::Values(ServerCase{"silent", SERVER_SILENT, true},
                                           ServerCase{"unknown", SERVER_UNKNOWN_HOST, false},
                                           ServerCase{"wrongpassword", SERVER_WRONG_PASSWORD, false}),
                         [](const ::testing::TestParamInfo<ServerCase>& info) { return info.param.what; });

// The service of the tests' cluster: the start page shows the class's best
// three, also a score this machine never saw.
class ReachableClassServer : public GameFixture
{
};

TEST_F(ReachableClassServer, StartPageShowsTheClassBestThree)
{
    // Another machine's game, sent before this game starts.
    const std::string dir = TempDir();
    {
        LocalFile other(dir + "/other.db");
        other.AddGame("Zora", 1796515200, {"7x7"}, 987654);
        CClassOutbox outbox(other.db);
        CClassRecord record(&outbox, "service=ombrelux", QuickTiming());
        record.Start();
        ASSERT_TRUE(PollUntil(record, [&] { return record.Idle(); }));
    }
    // This game was loaded before Zora's score arrived; a new start reads it.
    GameFixture::TearDown();
    GameFixture::SetUp();
    ASSERT_NE(nullptr, game->classRecord);

    std::vector<HighscoreRow> rows;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!game->classRecord->BestThree(rows) && std::chrono::steady_clock::now() < end)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Other tests' best scores may stand above Zora's.
    bool zora = false;
    for (const HighscoreRow& row : rows)
        zora = zora || (row.name == "Zora" && row.points == ":   0987654");
    EXPECT_TRUE(zora) << "the class's best three without Zora's 987654";
    // The panel is rebuilt from them in the next frame on the start page.
    Frame();
    EXPECT_FALSE(game->highscoreDirty);
    EXPECT_NE(nullptr, game->highscorePanel);
}

// A game played to its end in the real game reaches the class server: its
// score row and its record, sent after the game without a frame waiting.
class ClassGamePlay : public PlayFixture
{
};

TEST_F(ClassGamePlay, FinishedGameReachesTheServer)
{
    ASSERT_NE(nullptr, game->classRecord);
    const std::string folder = TempDir();
    const std::string name = "Hanna" + folder.substr(folder.size() - 6);
    PushText(name.c_str());
    Frame();
    ASSERT_EQ(name, game->playerName);
    StartGame();
    PushDigits("7 ");
    Frames(2);
    PutHorsesOut();
    Frame();
    ASSERT_EQ(STATE_GAME_OVER, game->state);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!game->classRecord->Idle() && std::chrono::steady_clock::now() < end)
    {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(game->classRecord->Idle());
    EXPECT_EQ(1, AdminCount("select count(*) from scores where name = '" + name + "'"));
    EXPECT_EQ(1, AdminCount("select count(*) from games where name = '" + name + "' and ending = 'gameover'"
                            " and wrong_answers = 1 and not practice"));
}

// Practice mode in a class: the child's record on the server (played on
// another machine) decides the tasks once the server has answered.
class ClassPractice : public PlayFixture
{
protected:
    bool PracticeMode() const override { return true; }
};

TEST_F(ClassPractice, TheChildsRecordOnTheServerDecidesTheTasks)
{
    ASSERT_NE(nullptr, game->classRecord);
    const std::string folder = TempDir();
    const std::string tag = folder.substr(folder.size() - 6);
    const std::string name = "Jonas" + tag;
    // On another machine: every fact of the tables up to 10 answered
    // quickly three times, then 7 x 8 missed.
    AdminValue("with g as (insert into games(machine, local_game, name, started, ended, score, wrong_answers, ending)"
               " values(repeat('e', 32), " +
               std::to_string(800000 + std::atoll(tag.c_str() + 1) % 1000) + ", '" + name +
               "', 1796515200, 1796515800, 0, 0, 'gameover') returning id)"
               " insert into outcomes(game, position, lhs, op, rhs, result, number_range, outcome, seconds)"
               " select g.id, row_number() over (order by r, a, b), a, 'x', b, a * b, 10, 'answered', 3.0"
               " from g, generate_series(1, 3) r, generate_series(1, 10) a, generate_series(1, 10) b"
               " union all select g.id, 1000, 7, 'x', 8, 56, 10, 'horse', null from g returning 'x'");

    PushText(name.c_str());
    Frame();
    StartGame();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (game->classHistoryPending && std::chrono::steady_clock::now() < end)
    {
        Frame(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(game->classHistoryPending) << "the class server's history never came";

    // This machine never saw the child; the game now judges every fact by
    // the class record: 7 x 8 to practise, the rest of the tables answered
    // quickly (known, though not yet sure: all on one day).
    ASSERT_NE(nullptr, game->practiceBook);
    const struct
    {
        int a;
        int b;
        FactState expected;
    } facts[] = {{7, 8, FACT_PRACTICE}, {8, 7, FACT_LEARNING}, {3, 3, FACT_LEARNING}, {11, 2, FACT_UNSEEN}};
    for (const auto& fact : facts)
        EXPECT_EQ(fact.expected, game->practiceBook->State(false, fact.a, fact.b))
            << fact.a << " x " << fact.b << ": expected state " << fact.expected << ", got "
            << game->practiceBook->State(false, fact.a, fact.b);
    EXPECT_TRUE(game->practiceBook->Trace(false, 8, 7).Fluent()) << "8 x 7 is known";

    // So the next apple brings 7 x 8 or a review, never a new fact.
    game->spawnTimer = game->spawnInterval;
    Frame(0);
    const CApple& apple = game->apples.back();
    EXPECT_NE(FACT_UNSEEN, game->practiceBook->State(false, apple.lhs, apple.rhs)) << apple.task;
}
