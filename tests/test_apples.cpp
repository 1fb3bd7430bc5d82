// SPDX-License-Identifier: GPL-3.0-or-later
// The falling apples: their tasks, where they appear, how they fall and
// animate, and how the update pass draws, moves and removes them.
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "shell/CFramework.h"
#include "shell/CTimer.h"

namespace
{

// ---------------------------------------------------------------- tasks

struct TaskKind
{
    int range;
    bool multiply;
};

void PrintTo(const TaskKind& kind, std::ostream* out)
{
    *out << "up to " << kind.range << (kind.multiply ? " multiplication" : " division");
}

class AppleTasks : public ::testing::TestWithParam<TaskKind>
{
};

// Every task reads back as two numbers in range whose result is right, in
// the form "A x B" or "P : d" with the dividend first.
TEST_P(AppleTasks, StayInRangeAndAreRight)
{
    const int range = GetParam().range;
    const bool multiply = GetParam().multiply;
    std::set<int> results;
    for (int i = 0; i < 3000; ++i)
    {
        // In the game other draws move the generator between two tasks;
        // within one second the reseeding alone would run in a short circle.
        std::srand(static_cast<unsigned>(i) * 2654435761u);
        CApple apple;
        apple.range = range;
        apple.multiply = multiply;
        apple.MakeTask();
        ASSERT_LE(apple.task.size(), 9u) << apple.task;

        int first = 0;
        int second = 0;
        char rest = 0;
        const char* format = multiply ? "%d x %d%c" : "%d : %d%c";
        ASSERT_EQ(2, std::sscanf(apple.task.c_str(), format, &first, &second, &rest))
            << '"' << apple.task << '"';
        char again[16];
        std::snprintf(again, sizeof(again), multiply ? "%d x %d" : "%d : %d", first, second);
        ASSERT_EQ(std::string(again), apple.task) << "no stray blanks or signs";

        if (multiply)
        {
            ASSERT_TRUE(first >= 1 && first <= range) << apple.task;
            ASSERT_TRUE(second >= 1 && second <= range) << apple.task;
            ASSERT_EQ(first * second, apple.result) << apple.task;
        }
        else
        {
            ASSERT_TRUE(second >= 1 && second <= range) << "divisor of " << apple.task;
            ASSERT_TRUE(apple.result >= 1 && apple.result <= range) << "quotient of " << apple.task;
            ASSERT_EQ(first, apple.result * second) << apple.task << " divides exactly, dividend first";
        }
        results.insert(apple.result);
    }
    EXPECT_GE(results.size(), 5u) << "tasks vary";
}

INSTANTIATE_TEST_SUITE_P(Ranges, AppleTasks,
                         ::testing::Values(TaskKind{10, true}, TaskKind{20, true}, TaskKind{99, true},
                                           TaskKind{10, false}, TaskKind{20, false},
                                           TaskKind{99, false}));

// ---------------------------------------------------------------- moving

class AppleMove : public ::testing::Test
{
protected:
    void TearDown() override
    {
        CTimer::DestroyInstance();
    }

    static CApple Falling(float y, float frame)
    {
        CApple apple;
        apple.x = 100.0f;
        apple.y = y;
        apple.frame = frame;
        apple.alive = true;
        apple.rect = SDL_Rect{100, static_cast<int>(y), 64, 64};
        return apple;
    }
};

TEST_F(AppleMove, FallsTwentyPixelsPerSecondAndAnimatesTwentyFramesPerSecond)
{
    struct Case
    {
        float y, frame, delta;
        float expectedY;
        int expectedRectY;
        float expectedFrame;
    };
    const Case cases[] = {
        {-60.0f, 0.0f, 0.5f, -50.0f, -50, 10.0f},
        {-60.0f, 0.0f, 0.025f, -59.5f, -59, 0.5f},   // rect.y truncates toward zero
        {-0.75f, 3.0f, 0.0f, -0.75f, 0, 3.0f},
        {100.0f, 10.0f, 0.5f, 110.0f, 110, 0.0f},    // exactly 20 wraps to 0
        {100.0f, 19.5f, 0.0375f, 100.75f, 100, 0.25f},
        {100.0f, 19.0f, 1.5f, 130.0f, 130, 29.0f},   // a stalled frame: one subtraction only
        {100.0f, 29.0f, 0.05f, 101.0f, 101, 10.0f},
        {200.0f, 7.0f, 0.0f, 200.0f, 200, 7.0f},
    };
    for (const Case& c : cases)
    {
        CApple apple = Falling(c.y, c.frame);
        CTimer::GetInstance()->delta = c.delta;
        apple.Move();
        SCOPED_TRACE(testing::Message() << "y " << c.y << " frame " << c.frame << " delta " << c.delta);
        EXPECT_NEAR(c.expectedY, apple.y, 1e-4);
        EXPECT_EQ(c.expectedRectY, apple.rect.y);
        EXPECT_NEAR(c.expectedFrame, apple.frame, 1e-4);
        EXPECT_TRUE(apple.alive);
    }
}

TEST_F(AppleMove, IsOutOnlyBelowY590)
{
    struct Case
    {
        float y, delta;
        bool alive;
    };
    const Case cases[] = {
        {590.0f, 0.0f, true},
        {589.5f, 0.025f, true},   // lands on 590 exactly
        {590.01f, 0.0f, false},
        {589.0f, 0.1f, false},
        {-60.0f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        CApple apple = Falling(c.y, 0.0f);
        CTimer::GetInstance()->delta = c.delta;
        apple.Move();
        EXPECT_EQ(c.alive, apple.alive) << "from y " << c.y << " by " << c.delta << " s to " << apple.y;
    }
}

// ---------------------------------------------------------------- in the game

using Apples = PlayFixture;

TEST_F(Apples, InitMakesALivingAppleWithItsLabel)
{
    CApple apple;
    apple.Init(game->appleSprite, 20, 123.75f, -60.0f, false);
    EXPECT_TRUE(apple.alive);
    ASSERT_NE(nullptr, apple.label);
    EXPECT_GE(apple.result, 1);
    EXPECT_EQ(20, apple.range);
    EXPECT_FALSE(apple.multiply);
    EXPECT_NE(std::string::npos, apple.task.find(" : "));
    EXPECT_EQ(0.0f, apple.frame);
    EXPECT_EQ(123, apple.rect.x);
    EXPECT_EQ(-60, apple.rect.y);
    EXPECT_EQ(game->appleSprite, apple.sprite);
    SDL_FreeSurface(apple.label);
}

TEST_F(Apples, AnUnknownRangeMeansUpToTen)
{
    const int ranges[] = {15, 0, -3, 100, 11};
    for (int range : ranges)
    {
        for (int i = 0; i < 40; ++i)
        {
            CApple apple;
            apple.Init(game->appleSprite, range, 100.0f, 100.0f, true);
            SDL_FreeSurface(apple.label);
            ASSERT_EQ(10, apple.range) << "range " << range;
            ASSERT_TRUE(apple.result >= 1 && apple.result <= 100) << apple.task;
        }
    }
    for (int range : {10, 20, 99})
    {
        CApple apple;
        apple.Init(game->appleSprite, range, 100.0f, 100.0f, true);
        SDL_FreeSurface(apple.label);
        EXPECT_EQ(range, apple.range);
    }
}

TEST_F(Apples, ANewAppleStartsAboveTheScreenWhereTheGeneratorSays)
{
    StartGame();
    SetDelta(0.0f);
    for (unsigned seed : {1u, 77u, 4242u, 99999u})
    {
        std::srand(seed);
        const int expectedX = std::rand() % 736;
        std::srand(seed);
        game->spawnTimer = game->spawnInterval;
        game->SpawnApples();
        ASSERT_FALSE(game->apples.empty());
        const CApple& apple = game->apples.back();
        EXPECT_EQ(static_cast<float>(expectedX), apple.x) << "seed " << seed;
        EXPECT_EQ(-60.0f, apple.y);
        EXPECT_EQ(-60, apple.rect.y);
        EXPECT_TRUE(apple.alive);
        EXPECT_EQ(0.0f, game->spawnTimer);
    }
    EXPECT_EQ(4u, game->apples.size());
}

TEST_F(Apples, SpawnedApplesLieInsideTheWidth)
{
    StartGame();
    SetDelta(0.0f);
    for (int i = 0; i < 300; ++i)
    {
        game->spawnTimer = game->spawnInterval;
        game->SpawnApples();
        const CApple& apple = game->apples.back();
        ASSERT_GE(apple.x, 0.0f);
        ASSERT_LE(apple.x, 735.0f);
        ASSERT_EQ(apple.x, static_cast<float>(static_cast<int>(apple.x)));
    }
}

TEST_F(Apples, RangeAndKindKeysChangeOnlyApplesMadeAfterwards)
{
    StartGame();
    SetDelta(0.0f);
    game->spawnTimer = game->spawnInterval;
    game->SpawnApples();
    const std::string firstTask = game->apples.front().task;
    EXPECT_EQ(10, game->apples.front().range);
    EXPECT_TRUE(game->apples.front().multiply);

    PushKey(SDL_SCANCODE_F11);
    PushKey(SDL_SCANCODE_F12);
    Frames(2);
    ASSERT_EQ(1u, game->apples.size());
    EXPECT_EQ(firstTask, game->apples.front().task);
    EXPECT_EQ(10, game->apples.front().range);
    EXPECT_TRUE(game->apples.front().multiply);

    SetDelta(0.0f);
    game->spawnTimer = game->spawnInterval;
    game->SpawnApples();
    ASSERT_EQ(2u, game->apples.size());
    EXPECT_EQ(99, game->apples.back().range);
    EXPECT_FALSE(game->apples.back().multiply);
    EXPECT_NE(std::string::npos, game->apples.back().task.find(" : "));
}

TEST_F(Apples, TheDrawnFrameWrapsFrom19To0AndAStalledPhaseDrawsNothing)
{
    StartGame();
    CApple& apple = AddApple(5, 40.0f, 100.0f);
    apple.frame = 19.5f;
    SetDelta(0.0375f);
    game->UpdateApples();
    EXPECT_EQ(SheetRgb(19), ScreenRgb(41, 101)) << "drawn where it stood, with frame 19";
    EXPECT_NEAR(0.25f, apple.frame, 1e-4);

    SetDelta(0.0f);
    game->UpdateApples();
    EXPECT_EQ(SheetRgb(0), ScreenRgb(41, 101)) << "then frame 0";

    // A phase left at 20 or more asks for a frame beyond the sheet: nothing
    // of the apple shows (the back buffer keeps what was there).
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 1, 2, 3));
    apple.frame = 29.0f;
    game->UpdateApples();
    EXPECT_EQ(0x010203u, ScreenRgb(41, 101));
    EXPECT_EQ(1u, game->apples.size());
}

TEST_F(Apples, AnAppleThatFallsOutVanishesAtTheNextPassWithoutAnyOtherEffect)
{
    StartGame();
    CApple& apple = AddApple(8, 400.0f, 589.0f);   // between the horses
    game->score = 300;
    Frame(100);
    ASSERT_EQ(1u, game->apples.size());
    EXPECT_FALSE(game->apples.front().alive) << "at y " << apple.y;
    Frame(100);
    EXPECT_TRUE(game->apples.empty());
    EXPECT_TRUE(game->popups.empty());
    EXPECT_TRUE(TakeSounds().empty());
    EXPECT_EQ(300, game->score);
    EXPECT_EQ(STATE_PLAYING, game->state);
    for (const CHorse& horse : game->horses)
    {
        EXPECT_EQ(0, horse.hits);
        EXPECT_TRUE(horse.alive);
    }
}

TEST_F(Apples, OnePassRemovesEveryDeadAppleAndDrawsAndMovesEveryLivingOneOnce)
{
    StartGame();
    struct Placed
    {
        float x;
        bool alive;
    };
    const Placed placed[] = {{20.0f, false}, {100.0f, true}, {180.0f, false},
                             {20.0f, false}, {180.0f, true}, {100.0f, false}};
    for (const Placed& p : placed)
    {
        CApple& apple = AddApple(3, p.x, 100.0f);
        apple.frame = 7.0f;
        apple.alive = p.alive;
    }
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 1, 2, 3));
    SetDelta(0.25f);
    game->UpdateApples();

    ASSERT_EQ(2u, game->apples.size());
    for (const CApple& apple : game->apples)
    {
        EXPECT_EQ(105.0f, apple.y) << "moved once, at x " << apple.x;
        EXPECT_EQ(12.0f, apple.frame);
    }
    EXPECT_EQ(100.0f, game->apples.front().x);
    EXPECT_EQ(180.0f, game->apples.back().x);
    EXPECT_EQ(SheetRgb(7), ScreenRgb(101, 101));
    EXPECT_EQ(SheetRgb(7), ScreenRgb(181, 101));
    EXPECT_EQ(0x010203u, ScreenRgb(21, 101)) << "a dead apple is not drawn";

    // Removing the last apples of the list ends the pass normally.
    for (CApple& apple : game->apples)
        apple.alive = false;
    game->UpdateApples();
    EXPECT_TRUE(game->apples.empty());
}

TEST_F(Apples, ApplesAreDrawnOldestFirstSoNewerOnesLieOnTop)
{
    StartGame();
    CApple& older = AddApple(3, 100.0f, 100.0f);
    older.frame = 4.0f;
    CApple& newer = AddApple(4, 120.0f, 100.0f);
    newer.frame = 9.0f;
    SetDelta(0.0f);
    game->UpdateApples();
    EXPECT_EQ(SheetRgb(4), ScreenRgb(101, 101));
    EXPECT_EQ(SheetRgb(9), ScreenRgb(121, 101));
}

} // namespace
