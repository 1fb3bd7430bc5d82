// SPDX-License-Identifier: GPL-3.0-or-later
// The learning record: every apple that leaves a game is one outcome, stored
// with the game when it ends, beside the unchanged score table.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "ScoreFileFixture.h"
#include "TestSupport.h"
#include "scores/CDBConnection.h"

namespace
{

// Every row a query returns, its columns joined with '|' (NULL as "-").
std::vector<std::string> Query(const std::string& path, const char* sql)
{
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    {
        sqlite3_close(db);
        return {"cannot open " + path};
    }
    auto collect = [](void* user, int columns, char** values, char**) {
        std::string row;
        for (int i = 0; i < columns; ++i)
            row += std::string(i > 0 ? "|" : "") + (values[i] != nullptr ? values[i] : "-");
        static_cast<std::vector<std::string>*>(user)->push_back(row);
        return 0;
    };
    char* error = nullptr;
    if (sqlite3_exec(db, sql, collect, &rows, &error) != SQLITE_OK)
        rows.push_back(std::string("error: ") + (error != nullptr ? error : ""));
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

const char* const OUTCOMES =
    "select lhs || op || rhs, result, numberRange, outcome, "
    "case when seconds is null then '-' else printf('%.2f', seconds) end from outcomes order by id;";
const char* const GAMES = "select name, ending, score, wrongAnswers, ended >= started from games order by id;";

class LearningRecord : public PlayFixture
{
protected:
    // An apple with a task of our choosing straight into the game.
    CApple& AddTask(int lhs, char op, int rhs, float x, float y)
    {
        CApple& apple = AddApple(op == 'x' ? lhs * rhs : lhs / rhs, x, y);
        apple.lhs = lhs;
        apple.op = op;
        apple.rhs = rhs;
        apple.spawnedAt = game->playTime;
        apple.readableAt = game->playTime + apple.SecondsUntilReadable();
        return apple;
    }

    // Runs frames of the given length with no new apples coming.
    void Play(int frames, Uint32 milliseconds)
    {
        for (int i = 0; i < frames; ++i)
        {
            game->spawnTimer = -1000.0f;
            Frame(milliseconds);
        }
    }

    // Each queued key takes a frame of its own; these frames take no time.
    void Type(const std::string& keys)
    {
        PushDigits(keys);
        Play(static_cast<int>(keys.size()), 0);
    }

    void Key(SDL_Scancode key)
    {
        PushKey(key);
        Play(1, 0);
    }
};

// One game to its end: an answer after two seconds of play (with the help
// overlay open in between), a wrong answer, an apple on a horse, one falling
// out between the horses and one still falling at the end.
TEST_F(LearningRecord, GameOverStoresEveryOutcomeBesideTheScore)
{
    PushText("Anna-Lena");
    Frame(0);
    StartGame();
    const std::vector<StoredScore> before = ReadStoredScores(databasePath);

    AddTask(6, 'x', 4, 300.0f, 100.0f);
    Play(4, 250); // one second of play
    Key(SDL_SCANCODE_F1);
    Play(8, 250); // two seconds under the help overlay: not counted
    Key(SDL_SCANCODE_F1);
    Play(4, 250); // another second
    Type("24 ");
    Type("999 ");
    Type(" "); // Space alone is no answer
    AddTask(3, 'x', 3, 40.0f, 400.0f); // on the left horse
    Play(1, 16);
    AddTask(56, ':', 7, 368.0f, 589.0f); // between the horses, about to fall out
    Play(2, 250);
    AddTask(2, 'x', 2, 368.0f, 100.0f); // still falling when the game ends
    PutHorsesOut();
    Play(1, 16);
    ASSERT_EQ(STATE_GAME_OVER, game->state);

    EXPECT_EQ((std::vector<std::string>{"6x4|24|10|answered|2.00", "3x3|9|10|horse|-", "56:7|8|10|fell|-"}),
              Query(databasePath, OUTCOMES));
    EXPECT_EQ(std::vector<std::string>{"AnnaLena|gameover|" + std::to_string(game->score) + "|1|1"},
              Query(databasePath, GAMES));
    // The score row is stored exactly as without the record.
    std::vector<StoredScore> after = ReadStoredScores(databasePath);
    ASSERT_EQ(before.size() + 1, after.size());
    EXPECT_EQ("AnnaLena", after.back().name);
    EXPECT_EQ(game->score, after.back().score);
}

// The child's own answer time runs from the moment the whole task can be
// read, or from the child's previous Space when that came later, to the
// Space that strikes the apple; an answer that strikes apples of two
// different facts is marked on each. Missed apples have neither.
TEST_F(LearningRecord, TheChildsOwnTimeAndAnswersSharedByTwoFacts)
{
    PushText("Ida");
    Frame(0);
    StartGame();

    // Above the screen: its task is whole on the screen only after a while.
    CApple& high = AddTask(6, 'x', 4, 300.0f, -60.0f);
    const double readable = high.readableAt;
    ASSERT_GT(readable, 1.0f);
    ASSERT_LT(readable, 2.75f);
    Play(11, 250); // 2.75 s of play
    Type("24 ");
    // On the screen from the start, but the child answered the other apple
    // first, then pressed Space once on its own: the time runs from there.
    AddTask(7, 'x', 3, 100.0f, 100.0f);
    Play(2, 250);
    Type(" ");
    Play(6, 250);
    Type("21 ");
    // One answer, two facts with its result; then one fact on two apples.
    AddTask(3, 'x', 4, 100.0f, 150.0f);
    AddTask(2, 'x', 6, 500.0f, 150.0f);
    Play(4, 250);
    Type("12 ");
    AddTask(9, 'x', 9, 100.0f, 200.0f);
    AddTask(9, 'x', 9, 500.0f, 200.0f);
    Play(2, 250);
    Type("81 ");
    // Missed: on the left horse.
    AddTask(5, 'x', 5, 40.0f, 400.0f);
    Play(1, 16);
    PushKey(SDL_SCANCODE_F2);
    Play(1, 0);

    char first[64];
    std::snprintf(first, sizeof(first), "6x4|2.75|%.2f|0", static_cast<double>(2.75f - readable));
    EXPECT_EQ((std::vector<std::string>{first, "7x3|2.00|1.50|0", "3x4|1.00|1.00|1", "2x6|1.00|1.00|1",
                                        "9x9|0.50|0.50|0", "9x9|0.50|0.50|0", "5x5|-|-|0"}),
              Query(databasePath, "select lhs || op || rhs, case when seconds is null then '-' else"
                                  " printf('%.2f', seconds) end, case when ownSeconds is null then '-' else"
                                  " printf('%.2f', ownSeconds) end, sharedAnswer from outcomes order by id;"));
}

// A game left early keeps its outcomes but stores no score; how it was left
// is kept with it.
struct Leaving
{
    const char* name;
    const char* ending;
    bool quit; // the window's close button rather than a key
    SDL_Scancode key;
    int state;
    bool running;
};

class LeavingAGame : public LearningRecord, public ::testing::WithParamInterface<Leaving>
{
};

TEST_P(LeavingAGame, StoresTheOutcomesWithoutAScore)
{
    const Leaving& leaving = GetParam();
    PushText("Ben");
    Frame(0);
    StartGame();
    AddTask(7, 'x', 8, 300.0f, 100.0f);
    AddTask(8, 'x', 7, 100.0f, 100.0f);
    Play(2, 250);
    Type("56 ");
    const int score = game->score;
    if (leaving.quit)
    {
        PushQuit();
        Play(1, 0);
    }
    else
    {
        Key(leaving.key);
    }
    EXPECT_EQ(leaving.state, game->state);
    EXPECT_EQ(leaving.running, game->running);

    EXPECT_EQ((std::vector<std::string>{"7x8|56|10|answered|0.50", "8x7|56|10|answered|0.50"}),
              Query(databasePath, OUTCOMES));
    EXPECT_EQ(std::vector<std::string>{"Ben|" + std::string(leaving.ending) + "|" + std::to_string(score) + "|0|1"},
              Query(databasePath, GAMES));
    EXPECT_TRUE(ReadStoredScores(databasePath).empty()) << "a game left early has no score row";
}

const Leaving LEAVINGS[] = {
    {"F2", "f2", false, SDL_SCANCODE_F2, STATE_START, true},
    {"Escape", "escape", false, SDL_SCANCODE_ESCAPE, STATE_PLAYING, false},
    {"CloseButton", "quit", true, SDL_SCANCODE_UNKNOWN, STATE_PLAYING, false},
};

INSTANTIATE_TEST_SUITE_P(Ways, LeavingAGame, ::testing::ValuesIn(LEAVINGS),
                         [](const ::testing::TestParamInfo<Leaving>& info) { return info.param.name; });

// F5 during a game does not start a new record; Return after game over does,
// and each game keeps only its own outcomes. A game left before anything
// happened leaves no row.
TEST_F(LearningRecord, EachGameKeepsItsOwnOutcomes)
{
    StartGame();
    Key(SDL_SCANCODE_F2);
    EXPECT_EQ(std::vector<std::string>{}, Query(databasePath, GAMES)) << "nothing happened in that game";

    StartGame();
    AddTask(5, 'x', 5, 40.0f, 400.0f);
    Play(1, 16);
    Key(SDL_SCANCODE_F5);
    ASSERT_EQ(STATE_PLAYING, game->state);
    AddTask(4, 'x', 4, 40.0f, 400.0f);
    Play(1, 16);
    PutHorsesOut();
    Play(1, 16);
    ASSERT_EQ(STATE_GAME_OVER, game->state);

    Key(SDL_SCANCODE_RETURN);
    ASSERT_EQ(STATE_PLAYING, game->state);
    AddTask(9, 'x', 9, 40.0f, 400.0f);
    Play(1, 16);
    PutHorsesOut();
    Play(1, 16);
    ASSERT_EQ(STATE_GAME_OVER, game->state);
    Key(SDL_SCANCODE_ESCAPE);

    EXPECT_EQ((std::vector<std::string>{"noname|gameover|0|0|1", "noname|gameover|0|0|1"}),
              Query(databasePath, GAMES));
    EXPECT_EQ((std::vector<std::string>{"1|5x5|horse", "1|4x4|horse", "2|9x9|horse"}),
              Query(databasePath, "select game, lhs || op || rhs, outcome from outcomes order by id;"));
}

// A game in range 99 or in division records the task exactly as shown.
TEST_F(LearningRecord, TheTaskIsKeptAsShown)
{
    StartGame();
    Key(SDL_SCANCODE_F11);
    Key(SDL_SCANCODE_F12);
    game->spawnTimer = 100.0f;
    Frame(16);
    ASSERT_EQ(1u, game->apples.size());
    const CApple apple = game->apples.front();
    Type(std::to_string(apple.result) + " ");
    Key(SDL_SCANCODE_F2);
    const std::string expected = std::to_string(apple.lhs) + ":" + std::to_string(apple.rhs) + "|" +
                                 std::to_string(apple.result) + "|99|answered|0.00";
    EXPECT_EQ(std::vector<std::string>{expected}, Query(databasePath, OUTCOMES)) << apple.task;
    EXPECT_EQ(apple.task, std::to_string(apple.lhs) + " : " + std::to_string(apple.rhs));
}

// ------------------------------------------------------------ the file

class RecordFile : public ScoreFileFixture
{
};

// A database from before the record, with only its scores: opening it adds
// the record's tables and keeps every row and the scores table as it was.
TEST_F(RecordFile, AnOldDatabaseIsUpgradedInPlace)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                      "create table if not exists scores ( id INTEGER PRIMARY KEY, name TEXT, "
                                      "score INTEGER DEFAULT 0 );"
                                      "insert into scores(name, score) values('Anna', 900), ('Ben', 700);",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);
    const std::vector<std::string> scoresTable =
        Query(path, "select sql from sqlite_master where name = 'scores';");

    testing::internal::CaptureStderr();
    CDBConnection* connection = CDBConnection::GetInstance();
    ASSERT_TRUE(connection->Open(path.c_str()));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());

    EXPECT_EQ((std::vector<std::string>{"games", "outcomes", "scores"}),
              Query(path, "select name from sqlite_master where type = 'table' order by name;"));
    EXPECT_EQ(scoresTable, Query(path, "select sql from sqlite_master where name = 'scores';"));
    EXPECT_EQ((std::vector<std::string>{"1|Anna|900", "2|Ben|700"}), Query(path, "select * from scores;"));

    // A record stored now goes into the new tables; opening again keeps it.
    GameRecord record;
    record.name = "Carla!";
    record.ending = "f2";
    record.outcomes.push_back(TaskOutcome{3, 'x', 4, 12, 20, OUTCOME_ANSWERED, 4.5f});
    EXPECT_TRUE(connection->StoreRecord(record));
    CDBConnection::DestroyInstance();
    ASSERT_TRUE(CDBConnection::GetInstance()->Open(path.c_str()));
    EXPECT_EQ(std::vector<std::string>{"Carla|f2|0|0|1"}, Query(path, GAMES));
    EXPECT_EQ(std::vector<std::string>{"3x4|12|20|answered|4.50"}, Query(path, OUTCOMES));
}

// A file that is no database: the record says in one line that it was not
// stored, and the file stays as it was.
TEST_F(RecordFile, ARecordThatCannotBeStoredIsReportedInOneLine)
{
    const std::string garbage = "no database here, only words and more words" + std::string(2000, '#');
    test::WriteFile(path, garbage);
    CDBConnection* connection = CDBConnection::GetInstance();
    testing::internal::CaptureStderr();
    connection->Open(path.c_str());
    testing::internal::GetCapturedStderr();

    GameRecord record;
    record.outcomes.push_back(TaskOutcome{});
    testing::internal::CaptureStderr();
    EXPECT_FALSE(connection->StoreRecord(record));
    EXPECT_EQ("Lernstand nicht gespeichert: file is not a database\n", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(garbage == test::ReadFile(path));
}

} // namespace
