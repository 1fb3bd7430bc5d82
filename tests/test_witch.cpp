// SPDX-License-Identifier: GPL-3.0-or-later
// The witch: her blinking, her cast after a matching answer, and the lines
// of her lightning, plotted pixel by pixel.
#include <list>
#include <set>
#include <utility>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "game/CWitch.h"
#include "game/DrawLine.h"
#include "shell/CFramework.h"
#include "shell/CTimer.h"
#include "shell/CalendarTime.h"

namespace
{

constexpr Uint32 YELLOW = 0xFFFF00u;
constexpr Uint32 RED = 0xFF0000u;

// ---------------------------------------------------------------- eye phases

// What the run starts with, read while the program starts, before any test
// has changed it (both are constants until the first blink).
const float INTERVAL_AT_START = blinkInterval;
const bool STEP_UP_AT_START = blinkStepUp;

TEST(WitchSchedule, TheRunStartsWithThreeAndAHalfSecondsAndAStepDown)
{
    EXPECT_EQ(3.5f, INTERVAL_AT_START);
    EXPECT_FALSE(STEP_UP_AT_START) << "the first change of the interval is a step down";
}

// The blink schedule lives for the whole run; every test starts it afresh.
class WitchEyes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        blinkInterval = 3.5f;
        blinkStepUp = false;
        test::SetCalendarSecond(CALENDAR_START);
        SetCalendarSource(&test::TestCalendarSecond);
    }
    void TearDown() override
    {
        blinkInterval = 3.5f;
        blinkStepUp = false;
        SetCalendarSource(nullptr);
        CTimer::DestroyInstance();
    }

    static constexpr Uint32 CALENDAR_START = 1796515200u;

    // The calendar second at which the end of a blink draws the given step
    // (it reseeds with the second alone and takes rand() mod 2).
    static void NextBlinkSteps(int seconds)
    {
        test::SetCalendarSecond(test::CalendarSecondDrawing(seconds, 2, CALENDAR_START));
    }

    void Step(float delta)
    {
        CTimer::GetInstance()->delta = delta;
        witch.Update();
    }

    CWitch witch;
};

TEST_F(WitchEyes, RestsForTheIntervalThenBlinksForHalfASecond)
{
    Step(3.25f);
    EXPECT_EQ(CWitch::FRAME_REST, witch.frame);
    Step(0.25f);
    EXPECT_EQ(CWitch::FRAME_BLINK, witch.frame) << "3.5 seconds reach the interval";
    EXPECT_EQ(0.0f, witch.timer);
    Step(0.25f);
    EXPECT_EQ(CWitch::FRAME_BLINK, witch.frame);
    EXPECT_EQ(3.5f, blinkInterval) << "unchanged during the blink";
    NextBlinkSteps(1);
    Step(0.25f);
    EXPECT_EQ(CWitch::FRAME_REST, witch.frame);
    EXPECT_EQ(0.0f, witch.timer);
    EXPECT_EQ(2.5f, blinkInterval) << "the first step goes down";
    EXPECT_TRUE(blinkStepUp);
}

// Each blink rests for the interval, blinks for half a second, then steps
// the interval by the drawn 0 or 1 second: down, up, down, ... in turn. A
// step out of the open range 1 to 6 is back at 3.5 before the next rest.
TEST_F(WitchEyes, TheIntervalStepsByTheDrawnSecondDownAndUpInTurn)
{
    struct Blink
    {
        float rest;
        int step;
        float after;
    };
    const Blink blinks[] = {
        {3.5f, 1, 2.5f}, {2.5f, 0, 2.5f}, {2.5f, 1, 1.5f}, {1.5f, 0, 1.5f}, {1.5f, 1, 0.5f},
        {3.5f, 1, 4.5f}, {4.5f, 0, 4.5f}, {4.5f, 1, 5.5f}, {5.5f, 0, 5.5f}, {5.5f, 1, 6.5f},
        {3.5f, 1, 2.5f},
    };
    bool up = false;
    int n = 0;
    for (const Blink& b : blinks)
    {
        SCOPED_TRACE(testing::Message() << "blink " << ++n << ": rest " << b.rest << ", step " << b.step);
        Step(b.rest - 0.25f);
        ASSERT_EQ(CWitch::FRAME_REST, witch.frame);
        Step(0.25f);
        ASSERT_EQ(CWitch::FRAME_BLINK, witch.frame);
        NextBlinkSteps(b.step);
        Step(0.5f);
        ASSERT_EQ(CWitch::FRAME_REST, witch.frame);
        EXPECT_EQ(b.after, blinkInterval);
        up = !up;
        EXPECT_EQ(up, blinkStepUp);
    }
}

TEST_F(WitchEyes, AnIntervalOutsideOneToSixIsBackAtThreeAndAHalfBeforeItIsCompared)
{
    struct Case
    {
        float interval;
        float expected;
    };
    const Case cases[] = {{0.5f, 3.5f}, {1.0f, 3.5f}, {6.0f, 3.5f}, {6.5f, 3.5f},
                          {-2.5f, 3.5f}, {1.5f, 1.5f}, {5.5f, 5.5f}, {2.5f, 2.5f}};
    for (const Case& c : cases)
    {
        blinkInterval = c.interval;
        witch.frame = CWitch::FRAME_REST;
        witch.timer = 0.0f;
        Step(0.0f);
        EXPECT_EQ(c.expected, blinkInterval) << "from " << c.interval;
        EXPECT_EQ(CWitch::FRAME_REST, witch.frame);
    }

    // 0.9 seconds of rest would be past an interval of 0.5, not past 3.5.
    blinkInterval = 0.5f;
    witch.timer = 0.9f;
    Step(0.0f);
    EXPECT_EQ(CWitch::FRAME_REST, witch.frame);
    // 4 seconds are past 3.5 though the interval said 6.5.
    blinkInterval = 6.5f;
    witch.timer = 4.0f;
    Step(0.0f);
    EXPECT_EQ(CWitch::FRAME_BLINK, witch.frame);
}

TEST_F(WitchEyes, ACastLastsSevenTenthsOfASecondAndEndsInRestOrBlink)
{
    std::set<float> endings;
    for (int cast = 0; cast < 40; ++cast)
    {
        witch.frame = CWitch::FRAME_CAST;
        witch.timer = 0.0;
        Step(0.5f);
        ASSERT_EQ(CWitch::FRAME_CAST, witch.frame);
        witch.timer = 0.6999;
        Step(0.0f);
        ASSERT_EQ(CWitch::FRAME_CAST, witch.frame);
        witch.timer = 0.7;
        test::SetCalendarSecond(CALENDAR_START + static_cast<Uint32>(cast));
        Step(0.0f);
        ASSERT_NE(CWitch::FRAME_CAST, witch.frame);
        ASSERT_EQ(0.0, witch.timer);
        endings.insert(witch.frame);
    }
    EXPECT_EQ((std::set<float>{CWitch::FRAME_REST, CWitch::FRAME_BLINK}), endings);
}

TEST_F(WitchEyes, SetTargetsReplacesTheOldOnesInOrder)
{
    witch.SetTargets({SDL_Rect{1, 2, 64, 64}, SDL_Rect{3, 4, 64, 64}});
    witch.SetTargets({SDL_Rect{5, 6, 64, 64}, SDL_Rect{7, 8, 64, 64}, SDL_Rect{9, 10, 64, 64}});
    std::vector<int> xs;
    for (const SDL_Rect& r : witch.targets)
        xs.push_back(r.x);
    EXPECT_EQ((std::vector<int>{5, 7, 9}), xs);
    witch.SetTargets({});
    EXPECT_TRUE(witch.targets.empty());
}

// ---------------------------------------------------------------- DrawLine

using Points = std::set<std::pair<int, int>>;

class Lines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface = SDL_CreateRGBSurface(0, 20, 20, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
        ASSERT_NE(nullptr, surface);
        SDL_FillRect(surface, nullptr, 0);
    }
    void TearDown() override
    {
        SDL_FreeSurface(surface);
    }

    // Every pixel that is not black, with its colour as 0xRRGGBB.
    Points Drawn(Uint32 colour = YELLOW) const
    {
        Points points;
        for (int y = 0; y < surface->h; ++y)
            for (int x = 0; x < surface->w; ++x)
            {
                const Uint32 pixel = test::PixelAt(surface, x, y) & 0x00FFFFFFu;
                if (pixel == 0)
                    continue;
                EXPECT_EQ(colour, pixel) << "at " << x << "," << y;
                points.insert({x, y});
            }
        return points;
    }

    SDL_Surface* surface = nullptr;
};

TEST_F(Lines, PlotTheRunWithoutItsFarEnd)
{
    struct Case
    {
        const char* what;
        float x0, y0, x1, y1;
        Points expected;
    };
    const Case cases[] = {
        {"horizontal", 2, 5, 8, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
        {"horizontal drawn backwards: the start point is the far end", 8, 5, 2, 5,
         {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
        {"vertical, steep", 5, 2, 5, 9, {{5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}, {5, 8}}},
        {"vertical upwards", 5, 9, 5, 2, {{5, 2}, {5, 3}, {5, 4}, {5, 5}, {5, 6}, {5, 7}, {5, 8}}},
        {"diagonal", 1, 1, 5, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"diagonal rising", 0, 4, 4, 0, {{0, 4}, {1, 3}, {2, 2}, {3, 1}}},
        {"shallow", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {"steep, leaning", 0, 0, 2, 6, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}},
        {"a point", 4, 4, 4, 4, {}},
        {"a run of length 0", 4.2f, 4, 4.7f, 4.1f, {}},
        {"one step", 4, 4, 5, 4, {{4, 4}}},
    };
    for (const Case& c : cases)
    {
        SDL_FillRect(surface, nullptr, 0);
        DrawLine(surface, c.x0, c.y0, c.x1, c.y1, 255);
        EXPECT_EQ(c.expected, Drawn()) << c.what;
    }
}

TEST_F(Lines, PointsOutsideTheSurfaceAreSkippedOneByOne)
{
    struct Case
    {
        const char* what;
        float x0, y0, x1, y1;
        Points expected;
    };
    const Case cases[] = {
        {"up past the top edge", 5, 4, 5, -10, {{5, 0}, {5, 1}, {5, 2}, {5, 3}}},
        {"in from the left", -5, 3, 3, 3, {{0, 3}, {1, 3}, {2, 3}}},
        // Without the test on the right edge these would wrap into row 4.
        {"out past the right edge", 16, 3, 30, 3, {{16, 3}, {17, 3}, {18, 3}, {19, 3}}},
        {"out past the bottom", 7, 17, 7, 40, {{7, 17}, {7, 18}, {7, 19}}},
        {"wholly outside", -30, -5, -2, -20, {}},
    };
    for (const Case& c : cases)
    {
        SDL_FillRect(surface, nullptr, 0);
        DrawLine(surface, c.x0, c.y0, c.x1, c.y1, 255);
        EXPECT_EQ(c.expected, Drawn()) << c.what;
    }
}

TEST_F(Lines, TheColourIsRedFullGreenAsGivenAndNoBlue)
{
    const std::pair<Uint8, Uint32> colours[] = {{255, YELLOW}, {0, RED}, {128, 0xFF8000u}};
    for (const auto& colour : colours)
    {
        SDL_FillRect(surface, nullptr, 0);
        DrawLine(surface, 1, 1, 4, 1, colour.first);
        EXPECT_EQ((Points{{1, 1}, {2, 1}, {3, 1}}), Drawn(colour.second)) << int(colour.first);
    }
}

TEST(LinesOnAPaddedSurface, RowsFollowThePitch)
{
    // 10 pixels wide, but 16 pixels from one row to the next.
    std::vector<Uint32> memory(16 * 6, 0);
    SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(memory.data(), 10, 6, 32, 16 * 4, 0x00FF0000,
                                                    0x0000FF00, 0x000000FF, 0xFF000000);
    ASSERT_NE(nullptr, surface);
    DrawLine(surface, 2, 3, 12, 3, 0);
    for (int i = 0; i < 16 * 6; ++i)
    {
        const int row = i / 16;
        const int column = i % 16;
        const bool expected = row == 3 && column >= 2 && column < 10;
        EXPECT_EQ(expected, (memory[i] & 0x00FFFFFFu) == RED) << "row " << row << " column " << column;
    }
    SDL_FreeSurface(surface);
}

// ---------------------------------------------------------------- lightning

using Lightning = PlayFixture;

// Lines towards apples above the witch are drawn from the apple end first,
// so row y + 32 of a target shows the first point of each of its lines.
TEST_F(Lightning, SevenLinesPerTargetAlternateYellowAndRed)
{
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    // Steep lines up and to the left, straight up, and up and to the right.
    const std::list<SDL_Rect> targets{{150, 18, 64, 64}, {346, 18, 64, 64}, {550, 18, 64, 64}};
    game->witch->DrawLightning(targets);

    int lines = 0;
    for (const SDL_Rect& r : targets)
    {
        const int row = r.y + 32;
        EXPECT_EQ(0u, ScreenRgb(r.x + 31, row)) << "left of the first line of target x " << r.x;
        for (int i = 0; i < 7; ++i)
        {
            EXPECT_EQ(i % 2 == 0 ? YELLOW : RED, ScreenRgb(r.x + 32 + i, row))
                << "line " << i << " of target x " << r.x;
            ++lines;
        }
        EXPECT_EQ(0u, ScreenRgb(r.x + 39, row)) << "right of the last line of target x " << r.x;
    }
    EXPECT_EQ(21, lines);

    // Straight up: seven columns from the apple down towards the wand. The
    // wand's own row is the far end of every line and is left out.
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(i % 2 == 0 ? YELLOW : RED, ScreenRgb(378 + i, 200));
        EXPECT_EQ(0u, ScreenRgb(378 + i, 322));
    }
}

TEST_F(Lightning, AnAppleJustAboveTheScreenGetsItsVisiblePart)
{
    SDL_Surface* screen = CFramework::GetInstance()->screen;
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    game->witch->DrawLightning({SDL_Rect{346, -60, 64, 64}});
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(i % 2 == 0 ? YELLOW : RED, ScreenRgb(378 + i, 0)) << "line " << i;
        EXPECT_EQ(i % 2 == 0 ? YELLOW : RED, ScreenRgb(378 + i, 150)) << "line " << i;
        EXPECT_EQ(i % 2 == 0 ? YELLOW : RED, ScreenRgb(378 + i, 321)) << "line " << i;
        EXPECT_EQ(0u, ScreenRgb(378 + i, 322)) << "line " << i;
    }
    EXPECT_EQ(0u, ScreenRgb(377, 0));
    EXPECT_EQ(0u, ScreenRgb(385, 0));
}

TEST_F(Lightning, ASecondMatchRestartsTheCastWithOnlyTheNewTargets)
{
    StartGame();
    CApple& first = AddApple(42, 346.0f, 50.0f);
    AddApple(7, 600.0f, 50.0f);
    PushDigits("42");
    Frames(2, 250);
    const SDL_Rect firstRect = first.rect;
    PushKey(SDL_SCANCODE_SPACE);
    Frame(250);
    EXPECT_EQ(CWitch::FRAME_CAST, game->witch->frame);
    EXPECT_EQ(0.25f, game->witch->timer);
    ASSERT_EQ(1u, game->witch->targets.size());
    EXPECT_EQ(firstRect.x, game->witch->targets.front().x);
    EXPECT_EQ(firstRect.y, game->witch->targets.front().y);
    // The witch's casting frame, and lines straight up to the apple.
    EXPECT_EQ(SheetRgb(2), ScreenRgb(320, 280));
    EXPECT_EQ(YELLOW, ScreenRgb(378, 200));
    EXPECT_EQ(RED, ScreenRgb(379, 200));

    PushDigits("7");
    Frame(250);
    EXPECT_EQ(0.5f, game->witch->timer);
    const SDL_Rect secondRect = game->apples.front().rect;
    PushKey(SDL_SCANCODE_SPACE);
    Frame(250);
    EXPECT_EQ(CWitch::FRAME_CAST, game->witch->frame);
    EXPECT_EQ(0.25f, game->witch->timer) << "a full cast again";
    ASSERT_EQ(1u, game->witch->targets.size());
    EXPECT_EQ(secondRect.x, game->witch->targets.front().x);
    EXPECT_EQ(secondRect.y, game->witch->targets.front().y);
    EXPECT_EQ(SheetRgb(0), ScreenRgb(378, 200)) << "no line to the first apple any more";

    Frame(250);
    EXPECT_EQ(CWitch::FRAME_CAST, game->witch->frame);
    Frame(250);
    EXPECT_NE(CWitch::FRAME_CAST, game->witch->frame) << "over after 0.75 seconds";
    EXPECT_EQ(1u, game->witch->targets.size()) << "the targets stay until the next match";
}

TEST_F(Lightning, LinesAndFlashShowOnlyWhileCasting)
{
    StartGame();
    game->witch->SetTargets({SDL_Rect{346, 50, 64, 64}});
    game->witch->frame = CWitch::FRAME_CAST;
    game->witch->timer = 0.0f;
    Frame(250);
    EXPECT_EQ(YELLOW, ScreenRgb(378, 200));
    // The flash lies half-transparent over the witch at her wand.
    const Uint32 underFlash = ScreenRgb(366, 310);
    EXPECT_NE(SheetRgb(2), underFlash);
    EXPECT_NE(SheetRgb(0), underFlash);

    game->witch->frame = CWitch::FRAME_BLINK;
    game->witch->timer = 0.0f;
    Frame(0);
    EXPECT_EQ(SheetRgb(0), ScreenRgb(378, 200)) << "only the tree";
    EXPECT_EQ(SheetRgb(1), ScreenRgb(366, 310)) << "the blinking witch, no flash";
}

} // namespace
