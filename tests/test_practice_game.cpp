// SPDX-License-Identifier: GPL-3.0-or-later
// Practice mode in the running game: the child's record decides the tasks
// of new apples, the mark shows, and the games are recorded as practice;
// without the option the game draws its tasks exactly as before.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "RecordFixture.h"
#include "TestSupport.h"
#include "game/CGame.h"
#include "learning/CFactBook.h"
#include "scores/CDBConnection.h"
#include "scores/CLearningRecordReader.h"

namespace
{

// Mia's record: every fact of the tables 1 to 10 answered three times
// quickly, then 7 x 8, 6 x 9 and 4 x 7 missed.
std::vector<test::FixtureOutcome> MiasRecord()
{
    std::vector<test::FixtureOutcome> rows;
    for (int round = 0; round < 3; ++round)
        for (int a = 1; a <= 10; ++a)
            for (int b = 1; b <= 10; ++b)
                rows.push_back(test::FixtureOutcome{"Mia", 1796000000LL + round * 1000, a, 'x', b, "answered", 4.0});
    for (const auto& fact : {std::make_pair(7, 8), std::make_pair(6, 9), std::make_pair(4, 7)})
        rows.push_back(test::FixtureOutcome{"Mia", 1796100000LL, fact.first, 'x', fact.second, "horse", -1.0});
    return rows;
}

// A whole game run by hand: set up as the test fixture does, in the mode
// asked for, so that one test can compare two games.
class GameRun : public PlayFixture
{
public:
    explicit GameRun(bool practice) : practice(practice) {}
    void TestBody() override {}
    bool PracticeMode() const override { return practice; }

    // The tasks of the first count apples of a game by name, with or
    // without Mia's record in the file.
    std::vector<std::string> FirstTasks(const char* name, bool withRecord, int count)
    {
        SetUp();
        if (withRecord)
            test::WriteRecordDatabase(databasePath, MiasRecord());
        PushText(name);
        Frame(0);
        // F5: the first playing frame brings the first apple. The clock
        // stands still, so the apples stay where they appeared.
        PushKey(SDL_SCANCODE_F5);
        Frame(0);
        std::vector<std::string> tasks;
        for (const CApple& apple : game->apples)
            tasks.push_back(apple.task);
        while (static_cast<int>(tasks.size()) < count)
        {
            game->spawnTimer = game->spawnInterval;
            Frame(0);
            tasks.push_back(game->apples.back().task);
        }
        markShown = game->practiceMark != nullptr;
        TearDown();
        return tasks;
    }

    bool practice;
    bool markShown = false;
};

int CountOf(const std::vector<std::string>& tasks, const std::set<std::string>& wanted)
{
    int n = 0;
    for (const std::string& task : tasks)
        n += wanted.count(task) > 0;
    return n;
}

TEST(PracticeRun, TheRecordDecidesTheTasksOnlyInPracticeMode)
{
    const std::set<std::string> missed{"7 x 8", "6 x 9", "4 x 7"};
    const std::set<std::string> easiest{"1 x 1", "1 x 2", "2 x 1", "2 x 2", "1 x 5", "5 x 1", "2 x 5", "5 x 2"};

    GameRun normal(false);
    const std::vector<std::string> normalTasks = normal.FirstTasks("Mia", false, 12);
    GameRun normalWithRecord(false);
    EXPECT_EQ(normalTasks, normalWithRecord.FirstTasks("Mia", true, 12))
        << "the normal game draws the same tasks whatever the record holds";
    EXPECT_FALSE(normal.markShown);

    GameRun practice(true);
    const std::vector<std::string> practiceTasks = practice.FirstTasks("Mia", true, 12);
    EXPECT_TRUE(practice.markShown);
    const std::vector<std::string> firstFour(practiceTasks.begin(), practiceTasks.begin() + 4);
    EXPECT_GE(CountOf(firstFour, missed), 2) << "the first apples carry Mia's facts to practise: "
                                             << testing::PrintToString(practiceTasks);
    // Each comes once: while its apple falls, the others are reviewed.
    EXPECT_EQ(3, CountOf(practiceTasks, missed)) << testing::PrintToString(practiceTasks);

    // Another child, with no history, starts from nothing: the easiest facts.
    GameRun beginner(true);
    const std::vector<std::string> beginnerTasks = beginner.FirstTasks("Ben", true, 12);
    EXPECT_EQ(12, CountOf(beginnerTasks, easiest)) << testing::PrintToString(beginnerTasks);
}

class PracticeGame : public PlayFixture
{
protected:
    bool PracticeMode() const override { return true; }

    std::vector<std::string> Games()
    {
        std::vector<std::string> rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "select name, ending, practice from games order by id;", -1,
                                                &statement, nullptr));
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + "|" +
                           reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)) + "|" +
                           std::to_string(sqlite3_column_int(statement, 2)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }
};

// A fact missed in this game comes back within three new apples, and the
// game goes into the record marked as practice.
TEST_F(PracticeGame, AMissComesBackAndTheGameIsRecordedAsPractice)
{
    PushText("Lina");
    Frame(0);
    StartGame();
    // The first apple falls out at the bottom.
    game->spawnTimer = game->spawnInterval;
    Frame(0);
    ASSERT_EQ(1u, game->apples.size());
    const std::string missed = game->apples.back().task;
    game->apples.back().y = CApple::BOTTOM + 1.0f;
    game->apples.back().alive = false;
    Frame(0);
    ASSERT_TRUE(game->apples.empty());

    std::vector<std::string> next;
    for (int i = 0; i < 3; ++i)
    {
        game->spawnTimer = game->spawnInterval;
        Frame(0);
        next.push_back(game->apples.back().task);
    }
    EXPECT_EQ(1, CountOf(next, {missed}) > 0) << "missed " << missed << ", then " << testing::PrintToString(next);

    PushKey(SDL_SCANCODE_F2);
    Frame(0);
    EXPECT_EQ(std::vector<std::string>{"Lina|f2|1"}, Games());

    CLearningRecordReader reader;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.Open(databasePath));
    std::vector<RecordedOutcome> rows;
    ASSERT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(rows));
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(rows.front().practice);
}

// The mark stands in the sky below the score frame on the start page and
// during play, and under the help overlay it is covered like everything.
TEST_F(PracticeGame, TheMarkShowsOnTheStartPageAndDuringPlay)
{
    ASSERT_NE(nullptr, game->practiceMark);
    const int x = CGame::PRACTICE_MARK_X + 2;
    const int y = CGame::PRACTICE_MARK_Y + 2;
    Frame(0);
    EXPECT_EQ(0x2d2058u, ScreenRgb(x, y)) << "start page";
    StartGame();
    Frame(0);
    EXPECT_EQ(0x2d2058u, ScreenRgb(x, y)) << "playing";
}

} // namespace
