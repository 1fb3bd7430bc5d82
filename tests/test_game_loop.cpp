// SPDX-License-Identifier: GPL-3.0-or-later
// The game object and its main loop: when apples come, how the game speeds
// up, what the help overlay pauses, and how the start page, play and the
// game-over screen follow each other.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "game/CWitch.h"
#include "shell/CFramework.h"

namespace
{

// Plays the real game frame by frame with chosen frame lengths, then checks its fields, the pixels
// on the screen and the stored scores. Keys and text are queued first and take effect in the next
// frame. Many tests run frames of 0 ms, which handle input and state changes without moving any
// clock. The helpers work as a set: DirtyGame gives the game values a new one does not have,
// EndTheGame takes it to the game-over screen, and ExpectFreshGame checks that a reset cleared
// them.
class GameLoop : public PlayFixture
{
protected:
    // Runs frames of the given length until the apple count grows; returns
    // the number of frames that took (0 when none came within the limit).
    int FramesUntilAnApple(Uint32 milliseconds, int limit = 20)
    {
        // Only growth of the count is seen: a frame in which one apple comes and another is caught
        // leaves the size unchanged and does not end the search.
        const std::size_t before = game->apples.size();
        for (int n = 1; n <= limit; ++n)
        {
            Frame(milliseconds);
            if (game->apples.size() > before)
                return n;
        }
        // Counting starts at 1, so 0 can only mean that the limit ran out.
        return 0;
    }

    // A game with something in every part that a reset clears.
    void DirtyGame()
    {
        AddApple(12, 100.0f, 100.0f);
        AddApple(13, 200.0f, 150.0f);
        game->popups.emplace_back();
        game->popups.back().Init(game->popupSprite, 40, 40, 2);
        game->score = 1200;
        game->spawnInterval = 2.0f;
        game->rampTimer = 33.0f;
        // 1.5 lies below the interval of 2.0 and 33 below the 90 seconds of a ramp step, so a
        // frame of 0 ms after this adds no apple and leaves the ramp alone.
        game->spawnTimer = 1.5f;
        game->horses.front().hits = 2;
        // Cleared so that a flag found set later must have been set after this point; the F2 test
        // relies on it for scoreDirty.
        game->scoreDirty = false;
        game->highscoreDirty = false;
    }

    // Covers only what every way into a new game resets. Name and answer are left to the tests,
    // because F2 empties the name while Return and F5 keep it.
    void ExpectFreshGame()
    {
        EXPECT_EQ(0, game->score);
        EXPECT_TRUE(game->apples.empty());
        EXPECT_TRUE(game->popups.empty());
        EXPECT_EQ(3.5f, game->spawnInterval);
        EXPECT_EQ(0.0f, game->rampTimer);
        EXPECT_EQ(0.0f, game->spawnTimer);
        for (const CHorse& horse : game->horses)
        {
            EXPECT_EQ(0, horse.hits);
            EXPECT_TRUE(horse.alive);
        }
    }

    // Needs a game in play. A failed ASSERT leaves only this helper, not the test that called it,
    // so the test would go on in the wrong state.
    void EndTheGame()
    {
        PutHorsesOut();
        Frame(0);
        ASSERT_EQ(STATE_GAME_OVER, game->state);
    }
};

// ---------------------------------------------------------------- apples over time

TEST_F(GameLoop, TheFirstGameGetsAnAppleAtOnceAndThenOneEveryInterval)
{
    Frame(0);
    PushKey(SDL_SCANCODE_F5);
    Frame(0);
    ASSERT_EQ(STATE_PLAYING, game->state);
    EXPECT_EQ(1u, game->apples.size()) << "the first playing frame after loading";
    EXPECT_EQ(0.0f, game->spawnTimer);
    // 3.5 seconds in frames of half a second: reaching the interval is enough.
    EXPECT_EQ(7, FramesUntilAnApple(500));
    // Half seconds are exact in binary, so seven of them make exactly 3.5 and no rounding can
    // shift the count by a frame.
    EXPECT_EQ(7, FramesUntilAnApple(500));
}

TEST_F(GameLoop, FramesOfFiftyMillisecondsStayFiftyMillisecondsAtAnyTickCount)
{
    // The machine may have run for days: a 50 ms frame moves an apple by one
    // pixel and plays 50 ms, after six days as after 2^32 ms, where a 32-bit
    // count of milliseconds would wrap.
    struct Case
    {
        const char* what;
        Uint64 start;
    };
    // Six days are 518400 s, where neighbouring 32-bit floats lie 0.03125 s apart, too coarse for
    // a 50 ms frame. The second case starts 60 ms before the wrap, and its four frames last 200
    // ms, so the boundary is crossed by their end. The starts rise from case to case, so the clock
    // never runs backwards.
    const Case cases[] = {
        {"six days", 6ull * 86400000ull},
        {"across 2^32 ms", 0x100000000ull - 60},
        {"a hundred days", 100ull * 86400000ull},
    };
    for (const Case& c : cases)
    {
        test::SetTicks(c.start);
        Frame(0); // the long pause falls on the start page or the last game
        if (game->state != STATE_PLAYING)
            StartGame();
        ClearApples();
        CApple& apple = AddApple(12, 100.0f, 100.0f);
        for (int frame = 0; frame < 4; ++frame)
        {
            const double playedBefore = game->playTime;
            const float yBefore = apple.y;
            Frame(50);
            EXPECT_NEAR(0.050, game->playTime - playedBefore, 1e-9) << c.what << ", frame " << frame;
            EXPECT_NEAR(1.0f, apple.y - yBefore, 1e-4f) << c.what << ", frame " << frame;
        }
    }
}

// At 750 ms a frame, four frames make 3.0 s and the fifth makes 3.75 s, which passes the interval
// of 3.5 s.
TEST_F(GameLoop, TimeBeyondTheIntervalIsDropped)
{
    StartGame();
    EXPECT_EQ(5, FramesUntilAnApple(750));
    // This check tells dropping from carrying over: with 0.25 s kept, four more frames would reach
    // only 3.25 s, and the next apple would still take five.
    EXPECT_EQ(0.0f, game->spawnTimer) << "not the surplus 0.25";
    EXPECT_EQ(5, FramesUntilAnApple(750));
}

TEST_F(GameLoop, AGameAfterTheStartPageWaitsAFullInterval)
{
    StartGame();
    PushKey(SDL_SCANCODE_F2);
    Frame(500);
    ASSERT_EQ(STATE_START, game->state);
    PushKey(SDL_SCANCODE_F5);
    // The queued F5 is handled in the first of these frames, and that frame's half second already
    // counts as play. Only the first game after loading gets its apple at once.
    EXPECT_EQ(7, FramesUntilAnApple(500)) << "counting the frame of F5";
}

TEST_F(GameLoop, AGameAfterGameOverWaitsAFullInterval)
{
    StartGame();
    EndTheGame();
    PushKey(SDL_SCANCODE_RETURN);
    Frame(500);
    ASSERT_EQ(STATE_PLAYING, game->state);
    EXPECT_TRUE(game->apples.empty());
    // Unlike F5 on the start page, the frame of Return adds none of its 500 ms, so the seven
    // frames counted below come after it.
    EXPECT_EQ(0.0f, game->spawnTimer) << "the restart reads the clock anew";
    EXPECT_EQ(7, FramesUntilAnApple(500));
}

// ---------------------------------------------------------------- the ramp

TEST_F(GameLoop, ARampStepRestartsTheCountFromZero)
{
    StartGame();
    // 89.9 + 0.5 = 90.4 passes the 90 seconds; a carried surplus would leave about 0.4 instead of
    // 0.
    game->rampTimer = 89.9f;
    Frame(500);
    EXPECT_EQ(3.0f, game->spawnInterval);
    EXPECT_EQ(0.0f, game->rampTimer) << "not from the surplus";
    Frame(500);
    EXPECT_EQ(0.5f, game->rampTimer);
    EXPECT_EQ(3.0f, game->spawnInterval);
}

TEST_F(GameLoop, NinetySecondStepsReachHalfASecondAndStayThere)
{
    StartGame();
    SetDelta(0.5f);
    const float expected[] = {3.0f, 2.5f, 2.0f, 1.5f, 1.0f, 0.5f, 0.5f, 0.5f};
    for (float interval : expected)
    {
        // UpdateRamp is called directly, so no apples fall and no horse can end the game during
        // these twelve minutes of play. 179 steps of 0.5 s make 89.5 s, and the 180th reaches 90.
        for (int i = 0; i < 179; ++i)
            game->UpdateRamp();
        ASSERT_EQ(89.5f, game->rampTimer);
        game->UpdateRamp();
        EXPECT_EQ(interval, game->spawnInterval);
        EXPECT_EQ(0.0f, game->rampTimer);
    }
}

TEST_F(GameLoop, TheRampCountsOnlyPlayingTime)
{
    StartGame();
    Frame(500);
    ASSERT_EQ(0.5f, game->rampTimer);
    PushKey(SDL_SCANCODE_F1);
    Frames(10, 500);
    EXPECT_EQ(0.5f, game->rampTimer) << "paused by the help";
    PushKey(SDL_SCANCODE_F1);
    Frame(500);
    // The frame that closes the help counts in full, just as the frame that opened it counted
    // nothing.
    EXPECT_EQ(1.0f, game->rampTimer);

    EndTheGame();
    const float atEnd = game->rampTimer;
    Frames(10, 500);
    EXPECT_EQ(atEnd, game->rampTimer) << "not on the game-over screen";
}

// ---------------------------------------------------------------- the help pauses

TEST_F(GameLoop, TheHelpFreezesApplesPopupsAndTheClocksOfPlay)
{
    StartGame();
    CApple& apple = AddApple(21, 20.0f, 100.0f);   // left of the help overlay
    // Picks a known picture of the sheet, so that a pixel just inside the apple's corner shows
    // whether it was drawn.
    apple.frame = 7.0f;
    CApple& caught = AddApple(22, 50.0f, 400.0f);   // where the left horse catches
    game->popups.emplace_back();
    game->popups.back().Init(game->popupSprite, 20, 300, 4);
    // Without the pause, two of the eight frames of 250 ms would reach 3.5 s and bring an apple.
    game->spawnTimer = 3.0f;
    PushKey(SDL_SCANCODE_F1);
    Frames(8, 250);

    ASSERT_TRUE(game->helpVisible);
    ASSERT_EQ(2u, game->apples.size()) << "no apple appears, none is caught";
    EXPECT_EQ(100.0f, apple.y);
    EXPECT_EQ(7.0f, apple.frame);
    EXPECT_EQ(400.0f, caught.y);
    EXPECT_EQ(3.0f, game->spawnTimer);
    EXPECT_EQ(0.0f, game->popups.front().age);
    EXPECT_EQ(300.0f, game->popups.front().y);
    EXPECT_EQ(0, game->horses.front().hits);
    EXPECT_NE(SheetRgb(7), ScreenRgb(21, 101)) << "the apple is not drawn";
    EXPECT_NE(SheetRgb(4), ScreenRgb(21, 301)) << "the pop-up is not drawn";
    EXPECT_TRUE(TakeSounds().empty());

    // Closing the help goes on where the game stood.
    PushKey(SDL_SCANCODE_F1);
    Frame(250);
    EXPECT_FALSE(game->helpVisible);
    EXPECT_EQ(SheetRgb(7), ScreenRgb(21, 101));
    // Apples fall 20 pixels a second: 100 + 20 x 0.25 = 105.
    EXPECT_EQ(105.0f, apple.y);
    // The spawn timer is now at 3.25 s, still short of 3.5, so no new apple hides the catch in the
    // count.
    EXPECT_EQ(1u, game->apples.size()) << "the horse catches its apple now";
    EXPECT_EQ(1, game->horses.front().hits);
}

TEST_F(GameLoop, UnderTheHelpTheWitchBlinksAndHorsesLivesAndScoreAreDrawn)
{
    StartGame();
    blinkInterval = 3.5f;
    game->witch->frame = CWitch::FRAME_REST;
    // 3.0 + 0.5 reaches the blink interval of 3.5 within the single frame below.
    game->witch->timer = 3.0f;
    game->horses.front().hits = 1;
    game->scoreDirty = true;
    PushKey(SDL_SCANCODE_F1);
    Frame(500);
    ASSERT_TRUE(game->helpVisible);
    EXPECT_EQ(CWitch::FRAME_BLINK, game->witch->frame) << "the witch goes on blinking";
    EXPECT_EQ(SheetRgb(1), ScreenRgb(20, 570)) << "the left horse, one life lost";
    EXPECT_EQ(SheetRgb(1), ScreenRgb(230, 590)) << "its lives";
    EXPECT_FALSE(game->scoreDirty) << "the score was drawn";

    // And the horses still end the game.
    PutHorsesOut();
    Frame(250);
    EXPECT_EQ(STATE_GAME_OVER, game->state);
    const std::vector<StoredScore> stored = ReadStoredScores(databasePath);
    EXPECT_EQ(1u, stored.size());
}

// ---------------------------------------------------------------- states

TEST_F(GameLoop, F5StartsPlayWithAnEmptyAnswerHiddenPointerAndNoTextInput)
{
    Frame(0);
    EXPECT_EQ(STATE_START, game->state);
    // Filled beforehand, so that the empty answer below must come from F5.
    game->answer = "12";
    PushKey(SDL_SCANCODE_F5);
    Frame(0);
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_EQ("", game->answer);
    EXPECT_EQ(SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(GameLoop, F5DuringPlayOnlyEmptiesTheAnswer)
{
    StartGame();
    DirtyGame();
    game->answer = "34";
    PushKey(SDL_SCANCODE_F5);
    Frame(0);
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_EQ("", game->answer);
    EXPECT_EQ(1200, game->score);
    EXPECT_EQ(2u, game->apples.size());
    EXPECT_EQ(2, game->horses.front().hits);
}

TEST_F(GameLoop, F2DuringPlayGoesBackToAnEmptyStartPage)
{
    Frame(0);
    PushText("Ole");
    // The typed name has to be handled while the start page is up, before the game starts.
    Frame(0);
    StartGame();
    DirtyGame();
    game->answer = "5";
    // Settings rather than parts of a game: the checks below show that the reset leaves both
    // alone.
    game->maxFactor = 20;
    game->multiplyMode = false;
    PushKey(SDL_SCANCODE_F2);
    Frame(0);
    EXPECT_EQ(STATE_START, game->state);
    EXPECT_EQ("", game->playerName);
    EXPECT_TRUE(game->nameDirty);
    ExpectFreshGame();
    EXPECT_TRUE(game->scoreDirty);
    EXPECT_EQ("5", game->answer) << "a reset keeps the answer";
    EXPECT_EQ(20, game->maxFactor);
    EXPECT_FALSE(game->multiplyMode);
    EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_TRUE(ReadStoredScores(databasePath).empty()) << "an abandoned game is not stored";
}

TEST_F(GameLoop, ReturnAfterAGameStartsTheNextWithTheSameName)
{
    Frame(0);
    PushText("Ada");
    Frame(0);
    StartGame();
    DirtyGame();
    EndTheGame();
    // Digits and Return wait in the same queue, so the digits arrive while the game-over screen is
    // still up.
    PushDigits("77");
    PushKey(SDL_SCANCODE_RETURN);
    // No time passes in these frames, so the timers must still read exactly 0 in ExpectFreshGame.
    Frames(3, 0);
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_EQ("Ada", game->playerName);
    EXPECT_EQ("77", game->answer) << "digits typed after the game stay";
    ExpectFreshGame();
    EXPECT_EQ(SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
    EXPECT_FALSE(SDL_IsTextInputActive());

    // Half a second more of play would show a second ending, and with it a second stored row, if
    // the horses were still out. The stored 1200 also shows that the score was saved before the
    // reset cleared it.
    Frames(5, 100);
    EXPECT_EQ(STATE_PLAYING, game->state);
    const std::vector<StoredScore> stored = ReadStoredScores(databasePath);
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ("Ada", stored.front().name);
    EXPECT_EQ(1200, stored.front().score);
}

TEST_F(GameLoop, F5AfterAGameActsLikeReturnAndStoresNothingTwice)
{
    Frame(0);
    PushText("Eli");
    Frame(0);
    StartGame();
    DirtyGame();
    EndTheGame();
    PushKey(SDL_SCANCODE_F5);
    Frame(0);
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_EQ("Eli", game->playerName);
    ExpectFreshGame();

    Frames(5, 100);
    EXPECT_EQ(STATE_PLAYING, game->state) << "the finished game does not end again";
    const std::vector<StoredScore> stored = ReadStoredScores(databasePath);
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(1200, stored.front().score);
}

TEST_F(GameLoop, F2AfterAGameGoesToTheStartPageWithAnEmptyName)
{
    Frame(0);
    PushText("Kai");
    Frame(0);
    StartGame();
    DirtyGame();
    EndTheGame();
    PushKey(SDL_SCANCODE_F2);
    Frame(0);
    EXPECT_EQ(STATE_START, game->state);
    EXPECT_EQ("", game->playerName);
    ExpectFreshGame();
    EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY));
    EXPECT_TRUE(SDL_IsTextInputActive());
}

TEST_F(GameLoop, ReturnOnTheStartPageOrDuringPlayAndF2OnTheStartPageDoNothing)
{
    Frame(0);
    PushText("Lia");
    PushKey(SDL_SCANCODE_RETURN);
    // F2 empties the name elsewhere, so the name surviving below shows that the key was ignored
    // here.
    PushKey(SDL_SCANCODE_F2);
    Frames(3, 0);
    EXPECT_EQ(STATE_START, game->state);
    EXPECT_EQ("Lia", game->playerName);

    StartGame();
    DirtyGame();
    PushKey(SDL_SCANCODE_RETURN);
    Frame(0);
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_EQ(1200, game->score);
    EXPECT_EQ(2u, game->apples.size());
    EXPECT_EQ(1.5f, game->spawnTimer);
}

TEST_F(GameLoop, ReturnUnderTheHelpStartsAGameThatWaitsForTheHelpToClose)
{
    StartGame();
    EndTheGame();
    PushKey(SDL_SCANCODE_F1);
    PushKey(SDL_SCANCODE_RETURN);
    Frames(2, 0);
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_TRUE(game->helpVisible);
    // Ten seconds would be enough for two apples if the new game's clock ran under the help.
    Frames(20, 500);
    EXPECT_TRUE(game->apples.empty());
    EXPECT_EQ(0.0f, game->spawnTimer);
    EXPECT_EQ(STATE_PLAYING, game->state);
    PushKey(SDL_SCANCODE_F1);
    EXPECT_EQ(7, FramesUntilAnApple(500));
}

// ---------------------------------------------------------------- ending

TEST_F(GameLoop, EscapeAndQuitEndTheLoopAfterTheFrameIsDone)
{
    for (bool useQuit : {false, true})
    {
        SCOPED_TRACE(useQuit ? "quit request" : "Escape");
        StartGame();
        ClearApples();
        CApple& apple = AddApple(9, 20.0f, 100.0f);
        apple.frame = 7.0f;
        if (useQuit)
            PushQuit();
        else
            PushKey(SDL_SCANCODE_ESCAPE);
        Frame(500);
        EXPECT_FALSE(game->running);
        // 100 + 20 x 0.5 = 110, a full frame of movement although the loop was already told to
        // stop.
        EXPECT_EQ(110.0f, apple.y) << "the frame still ran to its end";
        EXPECT_EQ(SheetRgb(7), ScreenRgb(21, 101)) << "drawn before the move, where it stood";
        // Both rounds share one game, so it is set running again and sent back to the start page,
        // from where the next StartGame begins.
        game->running = true;
        PushKey(SDL_SCANCODE_F2);
        Frame(0);
    }
}

TEST_F(GameLoop, RunReturnsAfterTheFrameOfEscapeWithTextInputOn)
{
    // Switched off first, so that finding it on at the end shows that the loop itself turned it
    // on.
    SDL_StopTextInput();
    PushText("Jo");
    // Must be queued before Run, which returns only once the loop is told to stop; without it the
    // test would hang.
    PushKey(SDL_SCANCODE_ESCAPE);
    game->Run();
    EXPECT_FALSE(game->running);
    EXPECT_EQ("Jo", game->playerName);
    EXPECT_TRUE(SDL_IsTextInputActive()) << "text input is on from the first frame";
}

} // namespace
