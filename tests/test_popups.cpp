// SPDX-License-Identifier: GPL-3.0-or-later
// The points pop-ups: drawn where an apple left the game, sinking, and gone
// after about a second or below the bottom.
#include "GameFixture.h"
#include "TestSupport.h"
#include "shell/CFramework.h"

namespace
{

// Exercises the life of points pop-ups from placement through ageing, sinking and drawing to
// removal. Tests put pop-ups straight into the game's list, advance time through whole frames or
// one direct update, then compare the remaining entries and single screen pixels. A pass tests the
// age before adding the frame's time, so a pop-up reaching 1 during a pass is still drawn in it
// and removed by the next.
class Popups : public PlayFixture
{
protected:
    CPopup& AddPopup(int x, int y, int frame, float age = 0.0f)
    {
        game->popups.emplace_back();
        CPopup& popup = game->popups.back();
        popup.Init(game->popupSprite, x, y, frame);
        // Set after Init, which leaves the age at 0.
        popup.age = age;
        return popup;
    }

    static void FillScreen()
    {
        SDL_Surface* screen = CFramework::GetInstance()->screen;
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 1, 2, 3));
    }
    // Must match the 1, 2, 3 that FillScreen paints, as untouched pixels are compared with it.
    static constexpr Uint32 FILL = 0x010203u;
};

TEST_F(Popups, InitPlacesThePopupWhereTheAppleWas)
{
    CPopup& popup = AddPopup(-12, 588, 3);
    EXPECT_EQ(-12.0f, popup.x);
    EXPECT_EQ(588.0f, popup.y);
    EXPECT_EQ(3, popup.frame);
    EXPECT_EQ(0.0f, popup.age);
    EXPECT_EQ(-12, popup.rect.x);
    EXPECT_EQ(588, popup.rect.y);
    EXPECT_EQ(game->popupSprite, popup.sprite);
}

TEST_F(Popups, WithQuarterSecondFramesAPopupIsDrawnFourTimesAndGoneInTheFifth)
{
    StartGame();
    Frame(250);
    AddPopup(40, 100, 5);   // the mark of an apple caught by a horse
    // Ages after the passes are 0.25, 0.5, 0.75 and 1.0. The fourth pass still draws because it
    // starts at 0.75; the fifth starts at 1.0 and removes. Quarters are exact in a float, so plain
    // equality works.
    for (int pass = 1; pass <= 4; ++pass)
    {
        Frame(250);
        ASSERT_EQ(1u, game->popups.size()) << "pass " << pass;
        EXPECT_EQ(SheetRgb(5), ScreenRgb(41, 120)) << "pass " << pass;
        EXPECT_EQ(0.25f * pass, game->popups.front().age);
        EXPECT_EQ(100.0f + 5.0f * pass, game->popups.front().y) << "sinks 20 pixels per second";
        EXPECT_EQ(100 + 5 * pass, game->popups.front().rect.y);
    }
    Frame(250);
    EXPECT_TRUE(game->popups.empty());
    EXPECT_EQ(SheetRgb(0), ScreenRgb(41, 120)) << "only the tree is left";
}

TEST_F(Popups, AnAgeOfExactlyOneIsRemovedWithoutDrawing)
{
    StartGame();
    AddPopup(40, 100, 2, 1.0f);
    // Still below 1, so it gets one more draw, and that frame's time carries it past the limit.
    AddPopup(200, 100, 4, 0.99f);
    Frame(16);
    ASSERT_EQ(1u, game->popups.size());
    EXPECT_EQ(200.0f, game->popups.front().x);
    EXPECT_EQ(SheetRgb(0), ScreenRgb(41, 101));
    EXPECT_EQ(SheetRgb(4), ScreenRgb(201, 101));
    Frame(16);
    EXPECT_TRUE(game->popups.empty());
    EXPECT_EQ(SheetRgb(0), ScreenRgb(201, 101));
}

TEST_F(Popups, APopupThatSinksBelowTheBottomIsDrawnOnceWhateverItsAge)
{
    StartGame();
    Frame(100);
    // One 0.1 s frame at 20 pixels per second moves y from 589 to 591, past 590. The age then
    // jumps to 2, which makes the next pass remove it.
    AddPopup(360, 589, 4);
    Frame(100);
    ASSERT_EQ(1u, game->popups.size());
    EXPECT_EQ(SheetRgb(4), ScreenRgb(361, 590));
    EXPECT_EQ(2.0f, game->popups.front().age) << "marked for removal below y 590";
    Frame(100);
    EXPECT_TRUE(game->popups.empty());
    EXPECT_NE(SheetRgb(4), ScreenRgb(361, 590));
}

TEST_F(Popups, OnePassRemovesEveryExpiredPopupAndDrawsEveryOtherOnce)
{
    StartGame();
    // Expired entries stand first, in the middle and last, so removal during the walk must neither
    // skip a neighbour nor draw one twice.
    AddPopup(20, 50, 1, 1.0f);
    AddPopup(100, 50, 2, 0.5f);
    AddPopup(180, 50, 3, 1.5f);
    AddPopup(20, 200, 4, 0.2f);
    AddPopup(180, 200, 5, 1.0f);
    FillScreen();
    SetDelta(0.25f);
    // Called directly rather than through a frame, so the fill colour stays visible where nothing
    // was drawn.
    game->UpdatePopups();

    ASSERT_EQ(2u, game->popups.size());
    const CPopup& first = game->popups.front();
    const CPopup& second = game->popups.back();
    EXPECT_EQ(2, first.frame);
    EXPECT_EQ(0.75f, first.age);
    EXPECT_EQ(55.0f, first.y);
    EXPECT_EQ(4, second.frame);
    EXPECT_FLOAT_EQ(0.45f, second.age);
    EXPECT_EQ(205.0f, second.y);
    EXPECT_EQ(FILL, ScreenRgb(21, 51));
    EXPECT_EQ(SheetRgb(2), ScreenRgb(101, 51));
    EXPECT_EQ(FILL, ScreenRgb(181, 51));
    EXPECT_EQ(SheetRgb(4), ScreenRgb(21, 201));
    EXPECT_EQ(FILL, ScreenRgb(181, 201));
}

TEST_F(Popups, PopupsLieOverTheApplesAndNewerOverOlder)
{
    StartGame();
    CApple& apple = AddApple(6, 100.0f, 100.0f);
    apple.frame = 9.0f;
    AddPopup(100, 100, 1);
    AddPopup(120, 100, 3);
    Frame(16);
    EXPECT_EQ(SheetRgb(1), ScreenRgb(101, 101));
    EXPECT_EQ(SheetRgb(3), ScreenRgb(121, 101));
}

TEST_F(Popups, PopupsStandStillWhileTheHelpIsOpenOrThePlayHasEnded)
{
    StartGame();
    CPopup& popup = AddPopup(40, 100, 3, 0.5f);
    PushKey(SDL_SCANCODE_F1);
    // Four quarter seconds would expire a running pop-up of age 0.5, so its survival shows that
    // time stood still.
    Frames(4, 250);
    ASSERT_EQ(1u, game->popups.size());
    EXPECT_EQ(0.5f, popup.age);
    EXPECT_EQ(100.0f, popup.y);

    PushKey(SDL_SCANCODE_F1);
    Frame(250);
    EXPECT_EQ(0.75f, popup.age) << "goes on where it stood";

    PutHorsesOut();
    Frame(250);
    ASSERT_EQ(STATE_GAME_OVER, game->state);
    // Read after the frame that ends the play, so the check covers only the frames that follow.
    const float age = popup.age;
    Frames(4, 250);
    ASSERT_EQ(1u, game->popups.size());
    EXPECT_EQ(age, popup.age);
}

} // namespace
