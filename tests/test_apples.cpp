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
#include "shell/CalendarTime.h"

namespace
{

// ---------------------------------------------------------------- tasks

struct TaskKind
{
    // Largest value of either factor; a division may therefore show a dividend up to range x
    // range.
    int range;
    bool multiply;
};

void PrintTo(const TaskKind& kind, std::ostream* out)
{
    *out << "up to " << kind.range << (kind.multiply ? " multiplication" : " division");
}

// The task generator as the game runs it, with the calendar second in the
// test's hand.
class TaskDraws
{
protected:
    // A fixed start makes the draws the same in every run, whatever the real date is.
    static constexpr Uint32 START_SECOND = 1796515200u;

    // The second is set before the source that reports it is installed, and the generator gets a
    // fixed seed, so no test depends on what ran before it.
    TaskDraws()
    {
        test::SetCalendarSecond(START_SECOND);
        SetCalendarSource(&test::TestCalendarSecond);
        std::srand(1);
    }
    ~TaskDraws()
    {
        // Takes the test's clock out again, so it does not stay installed for tests that do not
        // derive from this class.
        SetCalendarSource(nullptr);
    }

    // The two numbers of the task text, "A x B" or "P : d", checked for
    // its exact form.
    static ::testing::AssertionResult Read(const CApple& apple, int& first, int& second)
    {
        // Catches anything behind the second number. "6 x 7" fills two fields and passes; "6 x 7!"
        // fills three and fails.
        char rest = 0;
        const char* format = apple.multiply ? "%d x %d%c" : "%d : %d%c";
        // The longest task is "9801 : 99", which has 9 characters.
        if (apple.task.size() > 9u || std::sscanf(apple.task.c_str(), format, &first, &second, &rest) != 2)
            return ::testing::AssertionFailure() << "not a task: \"" << apple.task << '"';
        char again[16];
        // sscanf skips blanks and accepts a plus sign, so " 6 x +7" would get through above.
        // Printing the numbers again and comparing the text rejects it.
        std::snprintf(again, sizeof(again), apple.multiply ? "%d x %d" : "%d : %d", first, second);
        if (std::string(again) != apple.task)
            return ::testing::AssertionFailure() << "stray blanks or signs: \"" << apple.task << '"';
        return ::testing::AssertionSuccess();
    }

    // Sets the two inputs of MakeTask and skips Init, so no sprite or label is needed and the
    // range reaches the generator unchanged.
    static CApple Task(int range, bool multiply)
    {
        CApple apple;
        apple.range = range;
        apple.multiply = multiply;
        apple.MakeTask();
        return apple;
    }
};

// TaskDraws comes first among the bases, so the clock and the seed are in place before the
// GoogleTest part is built.
class AppleTasks : public TaskDraws, public ::testing::TestWithParam<TaskKind>
{
};

// One task a second, as a slow game draws them: each operand takes every
// value from 1 to the limit and nothing else, the corners (1 x 1 and the
// limit times itself) come up, and every result is right.
TEST_P(AppleTasks, OperandsTakeEveryValueFromOneToTheLimit)
{
    const int range = GetParam().range;
    const bool multiply = GetParam().multiply;
    // Range 99 has 99 x 99 = 9801 pairs, so 60000 draws give about six per pair if they fall
    // evenly. Range 20 has 400 pairs and gets ten each from 4000. Far fewer draws could miss a
    // corner, which is a single pair.
    const int tasks = range == 99 ? 60000 : 4000;
    std::set<int> firstOperands;
    std::set<int> secondOperands;
    bool lowest = false;
    bool highest = false;
    for (int i = 0; i < tasks; ++i)
    {
        test::SetCalendarSecond(START_SECOND + static_cast<Uint32>(i));
        const CApple apple = Task(range, multiply);
        int first = 0;
        int second = 0;
        ASSERT_TRUE(Read(apple, first, second));
        if (multiply)
        {
            ASSERT_TRUE(first >= 1 && first <= range) << apple.task;
            ASSERT_TRUE(second >= 1 && second <= range) << apple.task;
            ASSERT_EQ(first * second, apple.result) << apple.task;
            firstOperands.insert(first);
            secondOperands.insert(second);
        }
        else
        {
            // The dividend first; divisor and quotient are the two factors.
            ASSERT_TRUE(second >= 1 && second <= range) << "divisor of " << apple.task;
            ASSERT_TRUE(apple.result >= 1 && apple.result <= range) << "quotient of " << apple.task;
            ASSERT_EQ(first, apple.result * second) << apple.task << " divides exactly";
            // Sorted by role, not by place in the text: for "56 : 7" the divisor 7 goes into the
            // first set and the quotient 8 into the second, so both kinds of task share the checks
            // after the loop.
            firstOperands.insert(second);
            secondOperands.insert(apple.result);
        }
        // "1 x 1" and "1 : 1"; "99 x 99" and "9801 : 99".
        lowest = lowest || (first == 1 && second == 1);
        highest = highest || (first == (multiply ? range : range * range) && second == range);
    }
    // Comparing whole sets finds a value that did not come up as well as one that should not have.
    std::set<int> all;
    for (int n = 1; n <= range; ++n)
        all.insert(n);
    EXPECT_EQ(all, firstOperands) << (multiply ? "first factors" : "divisors");
    EXPECT_EQ(all, secondOperands) << (multiply ? "second factors" : "quotients");
    EXPECT_TRUE(lowest) << "no task with both operands 1 in " << tasks;
    EXPECT_TRUE(highest) << "no task with both operands " << range << " in " << tasks;
}

INSTANTIATE_TEST_SUITE_P(Ranges, AppleTasks,
                         ::testing::Values(TaskKind{10, true}, TaskKind{20, true}, TaskKind{99, true},
                                           TaskKind{10, false}, TaskKind{20, false},
                                           TaskKind{99, false}));

class DivisionTasks : public TaskDraws, public ::testing::Test
{
};

// A division draws its two factors A and B as a multiplication would, then
// reseeds with the calendar second plus 3 x (rand() mod 65365) and draws once
// more: an even number divides by A (quotient B), an odd one by B.
TEST_F(DivisionTasks, TheParityOfTheNextDrawChoosesTheDivisor)
{
    // Counted so that the test cannot pass with just one of the two branches taken.
    int evenSeen = 0;
    int oddSeen = 0;
    for (int i = 0; i < 300; ++i)
    {
        const Uint32 second = START_SECOND + static_cast<Uint32>(7 * i);
        const unsigned state = static_cast<unsigned>(i) + 1u;
        test::SetCalendarSecond(second);

        // From here to the parity draw the test repeats the generator's own sequence. The
        // multiplication uses up the draws for A and B and leaves the generator where a division
        // would take its next one, so another rand() call in between would spoil the prediction.
        std::srand(state);
        int a = 0;
        int b = 0;
        ASSERT_TRUE(Read(Task(99, true), a, b));
        const unsigned k = static_cast<unsigned>(std::rand() % 65365);
        std::srand(second + 3u * k);
        const bool even = std::rand() % 2 == 0;

        // Back to the same state, so the division draws the same A and B. With 6 and 7 an even
        // draw gives "42 : 6" with result 7, an odd one "42 : 7" with result 6.
        std::srand(state);
        const CApple division = Task(99, false);
        int dividend = 0;
        int divisor = 0;
        ASSERT_TRUE(Read(division, dividend, divisor));
        SCOPED_TRACE(testing::Message() << a << " x " << b << ", draw " << (even ? "even" : "odd"));
        EXPECT_EQ(a * b, dividend);
        EXPECT_EQ(even ? a : b, divisor) << division.task;
        EXPECT_EQ(even ? b : a, division.result) << division.task;
        // With equal factors both branches give the same task, so such a round proves neither.
        if (a != b)
            ++(even ? evenSeen : oddSeen);
    }
    EXPECT_GT(evenSeen, 0);
    EXPECT_GT(oddSeen, 0);
}

// ---------------------------------------------------------------- moving

class AppleMove : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The timer is a singleton; without this, the delta set by one test would carry over into
        // the next.
        CTimer::DestroyInstance();
    }

    // Move needs neither sprite nor label, so these apples do without the game. The rectangle
    // starts at the truncated y, as Move itself would leave it.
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
    // Both rates are 20 per second. Frame 19.5 with 0.0375 s becomes 20.25 and wraps to 0.25.
    // Frame 19 with 1.5 s becomes 49 and, with one subtraction, stays at 29; the next step takes
    // it to 30 and back to 10.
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
        // A tolerance, since steps such as 0.025 and 0.0375 have no exact binary form.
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
    // The limit is strict: 589.5 + 0.025 x 20 = 590 still lives, while 589 + 0.1 x 20 = 591 is
    // out. The check uses the position after the move.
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
    EXPECT_GE(apple.result, 1);
    EXPECT_EQ(20, apple.range);
    EXPECT_FALSE(apple.multiply);
    EXPECT_NE(std::string::npos, apple.task.find(" : "));
    EXPECT_EQ(0.0f, apple.frame);
    EXPECT_EQ(123, apple.rect.x);
    EXPECT_EQ(-60, apple.rect.y);
    EXPECT_EQ(game->appleSprite, apple.sprite);
    // Init made this surface and the apple is a local outside the game's list, so the test frees
    // it after its last use.
    SDL_FreeSurface(apple.label);
}

TEST_F(Apples, AnUnknownRangeMeansUpToTen)
{
    // Accepted are 10, 20 and 99. The values 11 and 100 lie right beside them, so rounding to the
    // nearest one would show.
    const int ranges[] = {15, 0, -3, 100, 11};
    for (int range : ranges)
    {
        // Repeated because one product from a larger range could be 100 or less by chance; 10 x 10
        // = 100 is the highest allowed.
        for (int i = 0; i < 40; ++i)
        {
            CApple apple;
            apple.Init(game->appleSprite, range, 100.0f, 100.0f, true);
            // Freed before the assertions, which leave the test at once when they fail.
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
    // No time passes, so a timer put at the interval is exactly due and comes back to exactly 0.
    SetDelta(0.0f);
    for (unsigned seed : {1u, 77u, 4242u, 99999u})
    {
        // The place is worked out from the first draw after the seed, then the seed is set again
        // for SpawnApples. A draw added before the place would break this match. 736 is 800 - 64.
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

// Over many spawns, a second apart, the places run from x 0 to x 735 (the
// 64-pixel cell always inside the 800-pixel width), whole pixels only.
TEST_F(Apples, SpawnedApplesStartAnywhereFromXZeroTo735)
{
    StartGame();
    SetDelta(0.0f);
    std::set<float> places;
    // 6000 spawns over 736 places make about eight for each if they fall evenly, enough to expect
    // both ends.
    for (int i = 0; i < 6000; ++i)
    {
        test::SetCalendarSecond(CALENDAR_START + static_cast<Uint32>(i));
        game->spawnTimer = game->spawnInterval;
        game->SpawnApples();
        ASSERT_EQ(1u, game->apples.size());
        const float x = game->apples.back().x;
        ASSERT_EQ(x, static_cast<float>(static_cast<int>(x))) << x;
        places.insert(x);
        // Keeps the list at one apple per pass.
        ClearApples();
    }
    // The set is sorted, so its first and last elements are the leftmost and rightmost places.
    EXPECT_EQ(0.0f, *places.begin());
    EXPECT_EQ(735.0f, *places.rbegin());
}

TEST_F(Apples, RangeAndKindKeysChangeOnlyApplesMadeAfterwards)
{
    StartGame();
    SetDelta(0.0f);
    game->spawnTimer = game->spawnInterval;
    game->SpawnApples();
    // A copy of the text, to compare after the keys have been handled.
    const std::string firstTask = game->apples.front().task;
    EXPECT_EQ(10, game->apples.front().range);
    EXPECT_TRUE(game->apples.front().multiply);

    PushKey(SDL_SCANCODE_F11);
    PushKey(SDL_SCANCODE_F12);
    // Two keys, one per frame: F11 moves the range to 99 and F12 switches to division.
    Frames(2);
    ASSERT_EQ(1u, game->apples.size());
    EXPECT_EQ(firstTask, game->apples.front().task);
    EXPECT_EQ(10, game->apples.front().range);
    EXPECT_TRUE(game->apples.front().multiply);

    // Set again after the frames, so that the second spawn happens under the same conditions as
    // the first.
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
    // 19.5 + 0.0375 x 20 = 20.25, which wraps to 0.25. The pass draws before it moves, so frame 19
    // is on the screen although the apple already holds 0.25.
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
    // A marker colour, read back below as 0x010203; if it is still there, nothing was drawn over
    // it.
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
    // The apple passes y 590 during this pass, after the step that removes dead ones, so it is
    // marked dead but still listed. The second frame takes it out.
    Frame(100);
    ASSERT_EQ(1u, game->apples.size());
    EXPECT_FALSE(game->apples.front().alive) << "at y " << apple.y;
    Frame(100);
    EXPECT_TRUE(game->apples.empty());
    EXPECT_TRUE(game->popups.empty());
    EXPECT_TRUE(TakeSounds().empty());
    EXPECT_EQ(300, game->score);
    EXPECT_EQ(STATE_PLAYING, game->state);
    // Falling past the horses without touching them must not count as a hit.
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
    // Dead apples stand first, last and twice in a row, the places where removal during a walk
    // through the list can skip an element or run past the end. Only dead ones stand at x 20, so
    // that spot shows whether they are drawn.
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
    // 0.25 s means 5 pixels and 5 frames: y 100 becomes 105 and frame 7 becomes 12. A second move
    // in the same pass would give 110 and 17.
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
    // Row 101 lies above the new y of 105, so frame 7 here shows that the apple was drawn before
    // it was moved.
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
    // The 64-pixel cells overlap from x 120 to 163. Pixel 101 belongs to the older apple alone; at
    // 121 both were drawn and the later one remains.
    CApple& newer = AddApple(4, 120.0f, 100.0f);
    newer.frame = 9.0f;
    SetDelta(0.0f);
    game->UpdateApples();
    EXPECT_EQ(SheetRgb(4), ScreenRgb(101, 101));
    EXPECT_EQ(SheetRgb(9), ScreenRgb(121, 101));
}

} // namespace
