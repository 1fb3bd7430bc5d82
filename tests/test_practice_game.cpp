// SPDX-License-Identifier: GPL-3.0-or-later
// Practice mode in the running game: the child's record decides the tasks
// of new apples, the mark shows, a missed task shows with its answer, no two
// falling apples share a result, a child who knows the easy tables moves on
// quickly, and the games are recorded as practice; without the option the
// game draws its tasks exactly as before and shows nothing new.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "RecordFixture.h"
#include "TestSupport.h"
#include "game/CGame.h"
#include "game/CPracticeMode.h"
#include "learning/CFactBook.h"
#include "learning/ChoosePracticeTask.h"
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
        markShown = game->practice != nullptr && game->practice->mark != nullptr;
        TearDown();
        return tasks;
    }

    // The record of a scripted child's game (see ScriptedGame below), its
    // frames drawn or not.
    std::vector<std::string> ScriptedGame(bool draw);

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

    // Mia's facts to practise come among the first apples, each once (while
    // its apple falls, no other apple has its result); the rest are her
    // known facts, due again since the day she answered them, the ones met
    // longest ago first.
    GameRun practice(true);
    const std::vector<std::string> practiceTasks = practice.FirstTasks("Mia", true, 12);
    EXPECT_TRUE(practice.markShown);
    EXPECT_EQ(3, CountOf(practiceTasks, missed)) << testing::PrintToString(practiceTasks);
    std::vector<std::string> reviews;
    for (const std::string& task : practiceTasks)
        if (missed.count(task) == 0)
            reviews.push_back(task);
    const std::vector<std::string> oldestFirst{"1 x 1", "1 x 2", "1 x 3", "1 x 4", "1 x 5",
                                               "1 x 6", "1 x 7", "1 x 8", "1 x 9"};
    EXPECT_EQ(oldestFirst, reviews) << testing::PrintToString(practiceTasks);

    // Another child, with no history, starts from nothing: the easiest
    // facts, never two falling with one result.
    GameRun beginner(true);
    const std::vector<std::string> beginnerTasks = beginner.FirstTasks("Ben", true, 5);
    EXPECT_EQ(5, CountOf(beginnerTasks, easiest)) << testing::PrintToString(beginnerTasks);
}

// The keys of a number's digits and Space, as SDL delivers them.
void PressDigits(int number)
{
    PlayFixture::PushDigits(std::to_string(number) + " ");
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

    // The next apple comes now; its task.
    std::string NextApple()
    {
        game->spawnTimer = game->spawnInterval;
        const std::size_t before = game->apples.size();
        Frame(0);
        EXPECT_EQ(before + 1, game->apples.size()) << "expected a new apple";
        return game->apples.empty() ? std::string() : game->apples.back().task;
    }

    // Strikes the newest apple with its result.
    void Answer()
    {
        const int result = game->apples.back().result;
        PressDigits(result);
        for (std::size_t i = 0; i < std::to_string(result).size() + 1; ++i)
            Frame(0);
    }
};

// The plate of a solved task: the colour of the practice mark's plate.
constexpr Uint32 PLATE = 0x2d2058u;

// A missed task stands solved above the horses for two seconds of play,
// where the apple was lost; the fact comes back within three new apples,
// and the game goes into the record marked as practice.
TEST_F(PracticeGame, AMissShowsItsAnswerComesBackAndTheGameIsRecordedAsPractice)
{
    PushText("Lina");
    Frame(0);
    StartGame();
    // The first apple falls out at the bottom.
    const std::string missed = NextApple();
    CApple& lost = game->apples.back();
    const int result = lost.result;
    lost.x = 300.0f;
    lost.y = CApple::BOTTOM + 1.0f;
    lost.alive = false;
    Frame(0);
    ASSERT_TRUE(game->apples.empty());
    ASSERT_EQ(1, game->practice->solvedTasks.Count());
    const CSolvedTasks::Shown& shown = game->practice->solvedTasks.At(0);
    EXPECT_EQ(result, shown.result);
    EXPECT_EQ(missed, std::to_string(shown.lhs) + " " + shown.op + " " + std::to_string(shown.rhs));
    // Centred over the lost apple, just above the horses, on its plate.
    EXPECT_EQ(332, shown.at.x + shown.at.w / 2);
    EXPECT_EQ(CSolvedTasks::BOTTOM, shown.at.y + shown.at.h);
    EXPECT_GE(shown.at.h, 30) << "large letters";
    EXPECT_EQ(PLATE, ScreenRgb(shown.at.x + 2, shown.at.y + 2));

    // Each new apple is struck before the next: the miss is back by the third.
    std::vector<std::string> next;
    for (int i = 0; i < 3; ++i)
    {
        next.push_back(NextApple());
        Answer();
    }
    EXPECT_EQ(1, CountOf(next, {missed})) << "missed " << missed << ", then " << testing::PrintToString(next);

    // Time under the help overlay does not count; two seconds of play do.
    PushKey(SDL_SCANCODE_F1);
    Frame(0);
    Frames(20, 250);
    PushKey(SDL_SCANCODE_F1);
    Frame(0);
    EXPECT_EQ(1, game->practice->solvedTasks.Count()) << "under the help overlay the solved task stays";
    game->spawnTimer = -1000.0f;
    Frames(8, 250);
    EXPECT_EQ(0, game->practice->solvedTasks.Count()) << "gone after two seconds of play";
    EXPECT_NE(PLATE, ScreenRgb(shown.at.x + 2, shown.at.y + 2));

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

// Misses at once stack upwards, away from the horses: a plate that would
// cover one still showing goes above it, never below it onto the horses;
// plates apart from each other both stand on the lowest line.
TEST_F(PracticeGame, PlatesOfMissesAtOnceStackUpwards)
{
    struct Case
    {
        const char* what;
        std::vector<float> xs; // where the apples were lost, in this order
        std::vector<int> levels; // each plate's place: 0 on the lowest line, 1 above one, ...
    };
    const Case cases[] = {
        {"two at one place", {300.0f, 300.0f}, {0, 1}},
        {"three at one place", {300.0f, 310.0f, 290.0f}, {0, 1, 2}},
        {"two far apart", {40.0f, 600.0f}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        PushText("Lina");
        Frame(0);
        StartGame();
        game->practice->solvedTasks.Clear();
        game->spawnTimer = -1000.0f;
        for (float x : c.xs)
        {
            CApple& lost = AddApple(12, x, CApple::BOTTOM + 1.0f);
            lost.alive = false;
        }
        Frame(0);
        ASSERT_EQ(static_cast<int>(c.xs.size()), game->practice->solvedTasks.Count()) << c.what;
        for (int i = 0; i < game->practice->solvedTasks.Count(); ++i)
        {
            const SDL_Rect& at = game->practice->solvedTasks.At(i).at;
            EXPECT_LE(at.y + at.h, CSolvedTasks::BOTTOM) << c.what << ", plate " << i << ": over the horses";
            const int level = (CSolvedTasks::BOTTOM - (at.y + at.h)) / (at.h + CSolvedTasks::GAP);
            EXPECT_EQ(c.levels[static_cast<std::size_t>(i)], level)
                << c.what << ", plate " << i << ": expected level " << c.levels[static_cast<std::size_t>(i)]
                << ", got " << level << " (bottom at " << at.y + at.h << ")";
            for (int j = 0; j < i; ++j)
            {
                const SDL_Rect& other = game->practice->solvedTasks.At(j).at;
                const bool overlap = at.x < other.x + other.w && other.x < at.x + at.w && at.y < other.y + other.h &&
                                     other.y < at.y + at.h;
                EXPECT_FALSE(overlap) << c.what << ": plates " << j << " and " << i << " overlap";
            }
        }
        PushKey(SDL_SCANCODE_F2);
        Frame(0);
    }
}

// The mark stands in the sky below the score frame on the start page and
// during play, and under the help overlay it is covered like everything.
TEST_F(PracticeGame, TheMarkShowsOnTheStartPageAndDuringPlay)
{
    ASSERT_NE(nullptr, game->practice->mark);
    const int x = CPracticeMode::MARK_X + 2;
    const int y = CPracticeMode::MARK_Y + 2;
    Frame(0);
    EXPECT_EQ(PLATE, ScreenRgb(x, y)) << "start page";
    StartGame();
    Frame(0);
    EXPECT_EQ(PLATE, ScreenRgb(x, y)) << "playing";
}

// In the normal game a lost apple only costs its life: nothing is shown.
TEST_F(PlayFixture, TheNormalGameShowsNoSolvedTask)
{
    StartGame();
    struct Case
    {
        const char* what;
        float x;
        float y;
    };
    for (const Case& c : {Case{"on a horse", 40.0f, 400.0f}, Case{"fallen out", 368.0f, CApple::BOTTOM + 1.0f}})
    {
        CApple& apple = AddApple(12, c.x, c.y);
        apple.alive = c.y < CApple::BOTTOM;
        game->spawnTimer = -1000.0f;
        Frame(16);
        EXPECT_TRUE(game->apples.empty()) << c.what;
        EXPECT_EQ(nullptr, game->practice) << c.what << ": the normal game has no practice mode, no plates";
    }
}

// Apples fall and nobody answers: in division up to 10 (ten results only)
// and in multiplication, no two falling apples ever share a result, misses
// coming back included, and new apples keep coming while results are free.
TEST_F(PracticeGame, NoTwoFallingApplesShareAResult)
{
    PushText("Noah");
    Frame(0);
    StartGame();
    struct Case
    {
        const char* what;
        SDL_Scancode operation; // F12 switches to division
    };
    for (const Case& c : {Case{"multiplication", SDL_SCANCODE_UNKNOWN}, Case{"division", SDL_SCANCODE_F12}})
    {
        if (c.operation != SDL_SCANCODE_UNKNOWN)
            PushKey(c.operation);
        Frame(0);
        int spawned = 0;
        double lastSpawn = -1.0;
        for (int frame = 0; frame < 1500 && game->state == STATE_PLAYING; ++frame)
        {
            test::AdvanceTicks(200);
            game->StepRules();
            std::set<int> results;
            for (const CApple& apple : game->apples)
                ASSERT_TRUE(results.insert(apple.result).second)
                    << c.what << ", frame " << frame << ": two apples with " << apple.result;
            if (!game->apples.empty() && game->apples.back().spawnedAt != lastSpawn)
            {
                lastSpawn = game->apples.back().spawnedAt;
                ++spawned;
            }
        }
        EXPECT_GT(spawned, 20) << c.what;
        // A new game for the next case.
        if (game->state == STATE_GAME_OVER)
        {
            PushKey(SDL_SCANCODE_RETURN);
            Frame(0);
        }
    }
}

// A child playing the real game: it reads the apple nearest the horses,
// answers a fact after seconds(fact) of play (it lets the apple fall when
// that is negative), typing one key per frame. Frames run the game's rules
// alone, or draw as well.
class ScriptedChild
{
public:
    using Seconds = float (*)(int a, int b);

    ScriptedChild(CGame& game, Seconds seconds) : game(game), seconds(seconds) {}

    // One frame of the given milliseconds.
    void Frame(Uint32 milliseconds, bool draw)
    {
        Think();
        test::AdvanceTicks(milliseconds);
        if (draw)
            game.RunFrame();
        else
            game.StepRules();
        if (game.playTime < lastSpawn)
            lastSpawn = -1.0f;
        if (!game.apples.empty() && game.apples.back().spawnedAt != lastSpawn)
        {
            lastSpawn = game.apples.back().spawnedAt;
            tasks.push_back(game.apples.back().task);
        }
    }

    // Every task that came on an apple, in order.
    std::vector<std::string> tasks;

private:
    // The apple nearest the horses that the child can still answer before
    // it gets there.
    const CApple* Target() const
    {
        const CApple* best = nullptr;
        for (const CApple& apple : game.apples)
        {
            if (apple.readableAt > game.playTime || Skipped(apple) || (best != nullptr && apple.y <= best->y))
                continue;
            const float needs = seconds(apple.op == 'x' ? apple.lhs : apple.rhs,
                                        apple.op == 'x' ? apple.rhs : apple.result);
            if ((HORSE_LINE - apple.y) / CApple::FALL_SPEED > needs + 0.5f)
                best = &apple;
        }
        return best;
    }

    // Where an apple reaches the horses.
    static constexpr float HORSE_LINE = 386.0f;

    bool Skipped(const CApple& apple) const
    {
        return std::find(skipped.begin(), skipped.end(), apple.spawnedAt) != skipped.end();
    }

    void Think()
    {
        if (game.state != STATE_PLAYING)
            return;
        // A new game: its apples are counted from the start again.
        if (game.playTime < lastPlayTime)
        {
            skipped.clear();
            targetSpawn = -1.0f;
            answerAt = 0.0f;
        }
        lastPlayTime = game.playTime;
        bool present = false;
        for (const CApple& apple : game.apples)
            present = present || apple.spawnedAt == targetSpawn;
        if (!present)
            targetSpawn = -1.0f;
        if (targetSpawn < 0.0f)
        {
            const CApple* apple = Target();
            if (apple == nullptr)
                return;
            const int a = apple->op == 'x' ? apple->lhs : apple->rhs;
            const int b = apple->op == 'x' ? apple->rhs : apple->result;
            const float needs = seconds(a, b);
            if (needs < 0.0f)
            {
                skipped.push_back(apple->spawnedAt);
                return;
            }
            targetSpawn = apple->spawnedAt;
            targetResult = apple->result;
            answerAt = game.playTime + needs;
            return;
        }
        if (game.playTime >= answerAt)
        {
            PressDigits(targetResult);
            skipped.push_back(targetSpawn);
            targetSpawn = -1.0f;
            // The keys take a frame each; the child waits for them.
            answerAt = game.playTime + 1.0f;
        }
    }

    CGame& game;
    Seconds seconds;
    double lastSpawn = -1.0;
    double targetSpawn = -1.0;
    int targetResult = 0;
    double answerAt = 0.0;
    double lastPlayTime = 0.0;
    std::vector<double> skipped;
};

bool EasyNumber(int n)
{
    return n == 1 || n == 2 || n == 5 || n == 10;
}

// The harder number of a task as shown ("6 x 7": 7, since 7 comes later).
int HarderNumber(const std::string& task)
{
    int lhs = 0;
    int rhs = 0;
    char op = 'x';
    std::sscanf(task.c_str(), "%d %c %d", &lhs, &op, &rhs);
    const int a = op == 'x' ? lhs : rhs;
    const int b = op == 'x' ? rhs : lhs / rhs;
    return IntroductionRank(a) > IntroductionRank(b) ? a : b;
}

// Placement: a child who answers the easy tables quickly (and works out the
// others slowly) meets a fact of 6, 7 or 8 within its first two practice
// games; a beginner, slow at everything, starts with 1, 2, 5 and 10 only.
TEST_F(PracticeGame, AChildWhoKnowsTheEasyTablesMovesOnABeginnerStartsWithThem)
{
    struct Case
    {
        const char* what;
        ScriptedChild::Seconds seconds;
        bool reachesHardFacts;
    };
    const Case cases[] = {
        {"knows the easy tables", [](int a, int b) { return EasyNumber(a) || EasyNumber(b) ? 1.5f : 7.0f; }, true},
        {"a beginner", [](int, int) { return 7.0f; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = c.reachesHardFacts ? "Paul" : "Rosa";
        PushText(name.c_str());
        Frame(0);
        StartGame();
        ScriptedChild child(*game, c.seconds);
        for (int played = 0; played < 2; ++played)
        {
            // A game to its end, or five minutes of it.
            for (int frame = 0; frame < 3000 && game->state == STATE_PLAYING; ++frame)
                child.Frame(100, false);

            PushKey(SDL_SCANCODE_F2);
            Frame(0);
            PushText(name.c_str());
            Frame(0);
            PushKey(SDL_SCANCODE_F5);
            Frame(0);
        }
        PushKey(SDL_SCANCODE_F2);
        Frame(0);
        ASSERT_GT(child.tasks.size(), 40u);

        std::vector<std::string> firstFacts;
        for (const std::string& task : child.tasks)
            if (std::find(firstFacts.begin(), firstFacts.end(), task) == firstFacts.end())
                firstFacts.push_back(task);
        int hard = 0;
        for (const std::string& task : child.tasks)
            hard += HarderNumber(task) == 6 || HarderNumber(task) == 7 || HarderNumber(task) == 8;
        if (c.reachesHardFacts)
        {
            EXPECT_GT(hard, 0) << testing::PrintToString(firstFacts);
        }
        else
        {
            for (std::size_t i = 0; i < std::min<std::size_t>(WORKING_SET_ABOVE, firstFacts.size()); ++i)
                EXPECT_TRUE(EasyNumber(HarderNumber(firstFacts[i]))) << firstFacts[i];
            EXPECT_EQ(0, hard) << testing::PrintToString(firstFacts);
        }
    }
}

std::vector<std::string> GameRun::ScriptedGame(bool draw)
{
    SetUp();
    PushText("Ole");
    Frame(0);
    PushKey(SDL_SCANCODE_F5);
    Frame(0);
    // Knows products up to 20 quickly, works out the rest slowly, lets 7
    // and 8 fall: lives are lost and the pace changes.
    ScriptedChild child(*game, [](int a, int b) { return a * b <= 20 ? 1.0f : (a == 7 || b == 8 ? -1.0f : 6.0f); });
    for (int frame = 0; frame < 800 && game->state == STATE_PLAYING; ++frame)
        child.Frame(120, draw);
    std::vector<std::string> outcomes;
    for (const TaskOutcome& outcome : game->record.outcomes)
        outcomes.push_back(std::to_string(outcome.lhs) + outcome.op + std::to_string(outcome.rhs) + " " +
                           OutcomeName(outcome.kind) + " " + std::to_string(outcome.ownSeconds));
    outcomes.push_back("score " + std::to_string(game->score) + ", interval " + std::to_string(game->spawnInterval));
    TearDown();
    return outcomes;
}

// The rules are the same whether a frame draws or not: the same child in
// the same game gives the same record, apple for apple, in both modes.
TEST(StepRules, TheRulesWithoutDrawingPlayTheSameGame)
{
    for (bool practice : {false, true})
    {
        GameRun drawn(practice);
        const std::vector<std::string> withDrawing = drawn.ScriptedGame(true);
        GameRun stepped(practice);
        const std::vector<std::string> rulesOnly = stepped.ScriptedGame(false);
        EXPECT_GT(withDrawing.size(), 20u) << (practice ? "practice" : "normal");
        EXPECT_EQ(withDrawing, rulesOnly) << (practice ? "practice" : "normal");
    }
}

} // namespace
