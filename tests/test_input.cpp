// SPDX-License-Identifier: GPL-3.0-or-later
// Input: one event per frame, the name typed on the start page, the digit and
// function keys in every state, and the start button under the mouse.
#include <string>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "shell/CFramework.h"

namespace
{

// Feeds hand-built SDL events into the real event queue, lets the game run frames and compares the
// public fields of the game afterwards. Each test first brings the game into a state, then queues
// events, then runs one frame for each of them. That order matters, because EnterState runs frames
// of its own and would use up events queued before it. The mouse tests also share the pointer
// position and the button rectangle kept in the framework singleton.
class Input : public PlayFixture
{
protected:
    // Brings the game into the given state on an empty field.
    void EnterState(int state)
    {
        Frame();
        if (state == STATE_START)
            return;
        StartGame();
        if (state == STATE_GAME_OVER)
        {
            // The end of the game is noticed in the frame that follows, so the state changes after
            // Frame() and not in PutHorsesOut() itself.
            PutHorsesOut();
            Frame();
            // A failed ASSERT leaves just this helper; the calling test carries on in whatever
            // state the game has.
            ASSERT_EQ(STATE_GAME_OVER, game->state);
        }
    }

    // The game-over screen with both horses back on their feet, so that the
    // state can be switched by hand without the horses ending a game again.
    void EnterAnyState()
    {
        // Game over is reached the real way first, and the tests then assign game->state directly
        // for each state they want.
        EnterState(STATE_GAME_OVER);
        for (CHorse& horse : game->horses)
        {
            horse.hits = 0;
            horse.alive = true;
        }
    }

    static void PushKeyWith(SDL_Scancode key, Uint8 repeat, Uint16 modifiers)
    {
        // Zeroed first, so that the fields not set below do not carry random values into the
        // queue.
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = key;
        // The key code is derived from the scancode under the current layout, so the two fields of
        // the event agree.
        event.key.keysym.sym = SDL_GetKeyFromScancode(key);
        event.key.keysym.mod = modifiers;
        SDL_PushEvent(&event);
    }

    // The pointer at window position (x, y), as after a real move; the
    // motion event this queues is dropped, so the test's own events are all
    // there is.
    static void PointerAt(int x, int y)
    {
        // Warping moves the pointer that SDL_GetMouseState reports, which is the position the
        // mouse tests rely on.
        SDL_WarpMouseInWindow(CFramework::GetInstance()->window, x, y);
        // Pumping brings the motion event into the queue, where the flush can find it. Left out,
        // the event could turn up later and take the frame meant for a test's own event.
        SDL_PumpEvents();
        // This drops every queued motion event, so a test has to call PointerAt before it pushes a
        // motion of its own.
        SDL_FlushEvent(SDL_MOUSEMOTION);
    }

    // The events carry no position: their x and y stay 0, which is outside BUTTON. A release can
    // therefore hit the button just through the pointer position set by PointerAt.
    static void PushMouse(Uint32 type)
    {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION)
        {
            event.motion.state = 0;
        }
        else
        {
            event.button.button = SDL_BUTTON_LEFT;
            // A release is the one type that gets SDL_RELEASED; a button press gets SDL_PRESSED.
            event.button.state = type == SDL_MOUSEBUTTONUP ? SDL_RELEASED : SDL_PRESSED;
            event.button.clicks = 1;
        }
        SDL_PushEvent(&event);
    }

    // A start button at a known place of the window.
    static constexpr SDL_Rect BUTTON{200, 150, 100, 50};
    // With BUTTON the rectangle spans x from 200 to 300 and y from 150 to 200, so (250, 175) is
    // its middle.
    void PlaceButton()
    {
        CFramework::GetInstance()->startButton = BUTTON;
    }
};

// Four keys are queued at once and each frame may show the effect of just one. After the first
// frame the answer is "3", after the second "31", after the third the help is open, and the fourth
// ends the run.
TEST_F(Input, OneEventIsHandledPerFrameInTheOrderOfTheQueue)
{
    EnterState(STATE_PLAYING);
    PushKey(SDL_SCANCODE_3);
    PushKey(SDL_SCANCODE_1);
    PushKey(SDL_SCANCODE_F1);
    PushKey(SDL_SCANCODE_ESCAPE);
    Frame();
    EXPECT_EQ("3", game->answer);
    EXPECT_FALSE(game->helpVisible);
    Frame();
    EXPECT_EQ("31", game->answer);
    EXPECT_FALSE(game->helpVisible);
    Frame();
    EXPECT_TRUE(game->helpVisible);
    // Escape is still waiting in the queue at this point.
    EXPECT_TRUE(game->running);
    Frame();
    EXPECT_FALSE(game->running);
    // The queue is empty now; a further frame must not handle an old event again.
    Frame();
    EXPECT_EQ("31", game->answer);
}

TEST_F(Input, DigitKeysOfBothRowsAppendInEveryState)
{
    // The order spells 1 to 9 and then 0, once for the upper row and once for the keypad, which
    // gives the twenty digits expected below.
    static const SDL_Scancode keys[] = {
        SDL_SCANCODE_1,    SDL_SCANCODE_2,    SDL_SCANCODE_3,    SDL_SCANCODE_4,    SDL_SCANCODE_5,
        SDL_SCANCODE_6,    SDL_SCANCODE_7,    SDL_SCANCODE_8,    SDL_SCANCODE_9,    SDL_SCANCODE_0,
        SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5,
        SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7, SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9, SDL_SCANCODE_KP_0};

    EnterAnyState();
    for (int state : {STATE_START, STATE_PLAYING, STATE_GAME_OVER})
    {
        game->state = state;
        // The answer outlives a state set by hand, so it is emptied before the next round.
        game->answer.clear();
        for (SDL_Scancode key : keys)
        {
            PushKey(key);
            Frame();
        }
        EXPECT_EQ("12345678901234567890", game->answer) << "state " << state;
        EXPECT_EQ(state, game->state);
    }
}

// A held key counts like a fresh press: both fives arrive although they are marked as repeats. One
// F12 is enough to switch from multiplication, the mode at the start, to division.
TEST_F(Input, RepeatFlagAndModifiersAreNotLookedAt)
{
    EnterState(STATE_PLAYING);
    PushKeyWith(SDL_SCANCODE_5, 1, KMOD_LSHIFT);
    PushKeyWith(SDL_SCANCODE_KP_5, 1, KMOD_NUM | KMOD_CTRL);
    PushKeyWith(SDL_SCANCODE_F12, 1, KMOD_ALT);
    Frames(3);
    EXPECT_EQ("55", game->answer);
    EXPECT_FALSE(game->multiplyMode);
}

TEST_F(Input, RangeAndKindKeysActInEveryState)
{
    EnterAnyState();
    for (int state : {STATE_START, STATE_PLAYING, STATE_GAME_OVER})
    {
        game->state = state;
        struct Step
        {
            SDL_Scancode key;
            int maxFactor;
            bool multiply;
        };
        // The mode on entering the round. The steps press F12 twice, so each round ends in the
        // mode it began with.
        const bool m = game->multiplyMode;
        // F11 comes first because the range is 10 at the start and F9 would show no change. Range
        // and mode must not disturb each other: with m true, F12 gives 10 and false, F10 gives 20
        // and still false, the next F12 gives 20 and true.
        const Step steps[] = {{SDL_SCANCODE_F11, 99, m},  {SDL_SCANCODE_F10, 20, m},
                              {SDL_SCANCODE_F9, 10, m},   {SDL_SCANCODE_F12, 10, !m},
                              {SDL_SCANCODE_F10, 20, !m}, {SDL_SCANCODE_F12, 20, m},
                              {SDL_SCANCODE_F9, 10, m}};
        for (const Step& step : steps)
        {
            PushKey(step.key);
            Frame();
            EXPECT_EQ(step.maxFactor, game->maxFactor) << "state " << state << " key " << step.key;
            EXPECT_EQ(step.multiply, game->multiplyMode) << "state " << state << " key " << step.key;
        }
        EXPECT_EQ(state, game->state);
    }
}

// The second press closes the help again, so the next state starts with it hidden.
TEST_F(Input, F1TogglesTheHelpInEveryState)
{
    EnterAnyState();
    for (int state : {STATE_START, STATE_PLAYING, STATE_GAME_OVER})
    {
        game->state = state;
        PushKey(SDL_SCANCODE_F1);
        Frame();
        EXPECT_TRUE(game->helpVisible) << "state " << state;
        PushKey(SDL_SCANCODE_F1);
        Frame();
        EXPECT_FALSE(game->helpVisible) << "state " << state;
        EXPECT_EQ(state, game->state);
    }
}

TEST_F(Input, OtherKeysAndEventsChangeNothing)
{
    EnterState(STATE_PLAYING);
    AddApple(12, 100.0f, 100.0f);
    // Answer, name and score get values other than their defaults, so that a key which clears one
    // of them would be noticed.
    game->answer = "4";
    game->playerName = "Mia";
    game->score = 200;
    PushKey(SDL_SCANCODE_A);
    PushKey(SDL_SCANCODE_TAB);
    PushKey(SDL_SCANCODE_F3);
    PushKey(SDL_SCANCODE_F4);
    PushKey(SDL_SCANCODE_KP_ENTER);
    PushKey(SDL_SCANCODE_DELETE);
    PushKey(SDL_SCANCODE_KP_PERIOD);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    SDL_PushEvent(&wheel);
    // Seven keys and one wheel event, one frame for each.
    Frames(8);
    EXPECT_EQ("4", game->answer);
    EXPECT_EQ("Mia", game->playerName);
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_EQ(200, game->score);
    EXPECT_EQ(1u, game->apples.size());
    EXPECT_FALSE(game->helpVisible);
    EXPECT_EQ(10, game->maxFactor);
    EXPECT_TRUE(game->multiplyMode);
    EXPECT_TRUE(game->running);
    EXPECT_TRUE(TakeSounds().empty());
}

// ---------------------------------------------------------------- the name

TEST_F(Input, TextOnTheStartPageIsAppendedToTheName)
{
    EnterState(STATE_START);
    PushText("Lu");
    Frame();
    EXPECT_EQ("Lu", game->playerName);
    EXPECT_TRUE(game->nameDirty);
    // A frame without an event, in which the flag has to fall back.
    Frame();
    EXPECT_FALSE(game->nameDirty) << "set only in the frame of the change";
    PushText("\xC3\xAB");
    Frame();
    EXPECT_EQ("Lu\xC3\xAB", game->playerName);
    EXPECT_TRUE(game->nameDirty);
}

TEST_F(Input, TextIsIgnoredOutsideTheStartPage)
{
    EnterAnyState();
    game->playerName = "Ida";
    PushText("x");
    Frame();
    EXPECT_EQ("Ida", game->playerName);
    EXPECT_FALSE(game->nameDirty);

    // The switch by hand holds because EnterAnyState has put the horses back on their feet.
    game->state = STATE_PLAYING;
    PushText("y");
    Frame();
    EXPECT_EQ("Ida", game->playerName);
    EXPECT_FALSE(game->nameDirty);
}

// The length is compared before the text is appended, and the text is not cut. 13 bytes are below
// 14, so three letters still go in and make 16; at 14 or 15 bytes the text is dropped.
TEST_F(Input, TextIsTakenWholeWhileTheNameHasFewerThan14Bytes)
{
    struct NameCase
    {
        const char* what;
        std::string name;
        std::string text;
        std::string expected;
    };
    const NameCase cases[] = {
        {"13 bytes take one more letter", "abcdefghijklm", "n", "abcdefghijklmn"},
        {"13 bytes take a two-byte letter whole", "abcdefghijklm", "\xC3\xA4", "abcdefghijklm\xC3\xA4"},
        {"13 bytes take several letters at once", "abcdefghijklm", "xyz", "abcdefghijklmxyz"},
        {"14 bytes take nothing", "abcdefghijklmn", "o", "abcdefghijklmn"},
        {"15 bytes take nothing", "abcdefghijklm\xC3\xA4", "o", "abcdefghijklm\xC3\xA4"},
        {"an empty name takes a four-byte sign", "", "\xF0\x9F\x90\xB4", "\xF0\x9F\x90\xB4"},
    };
    EnterState(STATE_START);
    for (const NameCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Setting the name directly makes each case independent of the one before.
        game->playerName = c.name;
        PushText(c.text.c_str());
        Frame();
        EXPECT_EQ(c.expected, game->playerName);
        // The flag must be set exactly when the name changed, so refused text causes no new
        // rendering.
        EXPECT_EQ(c.expected != c.name, game->nameDirty);
    }
}

// The name starts with four bytes, the last two forming one character. One press has to take both,
// as removing a single byte would leave broken UTF-8.
TEST_F(Input, BackspaceRemovesTheWholeLastCharacter)
{
    EnterState(STATE_START);
    game->playerName = "Zo\xC3\xAB";
    PushKey(SDL_SCANCODE_BACKSPACE);
    Frame();
    EXPECT_EQ("Zo", game->playerName);
    EXPECT_TRUE(game->nameDirty);
    PushKey(SDL_SCANCODE_BACKSPACE);
    PushKey(SDL_SCANCODE_BACKSPACE);
    Frames(2);
    EXPECT_EQ("", game->playerName);
    PushKey(SDL_SCANCODE_BACKSPACE);
    Frame();
    EXPECT_EQ("", game->playerName);
    EXPECT_FALSE(game->nameDirty) << "nothing to remove, nothing to render";
}

// Backspace takes the two-byte character, 15 bytes become 13, "o" fits and makes 14, and "p" is
// refused.
TEST_F(Input, BackspaceThenTypingReachesTheLimitAgain)
{
    EnterState(STATE_START);
    game->playerName = "abcdefghijklm\xC3\xA4";
    PushKey(SDL_SCANCODE_BACKSPACE);
    PushText("o");
    PushText("p");
    Frames(3);
    EXPECT_EQ("abcdefghijklmo", game->playerName);
}

TEST_F(Input, BackspaceDuringPlayEditsTheHiddenNameButNotTheAnswer)
{
    EnterState(STATE_PLAYING);
    game->playerName = "Tom";
    // Two digits and the Backspace make three events, hence the three frames below.
    PushDigits("12");
    PushKey(SDL_SCANCODE_BACKSPACE);
    Frames(3);
    EXPECT_EQ("To", game->playerName);
    EXPECT_EQ("12", game->answer);
}

TEST_F(Input, ADigitOnTheStartPageGoesIntoTheNameAndTheAnswer)
{
    EnterState(STATE_START);
    // What SDL delivers for one press of the key 7: the text and the key.
    PushText("7");
    // The text is first in the queue, so after one frame the name has its 7 while the answer is
    // still empty.
    PushKey(SDL_SCANCODE_7);
    Frame();
    EXPECT_EQ("7", game->playerName);
    EXPECT_EQ("", game->answer);
    Frame();
    EXPECT_EQ("7", game->answer);

    PushKey(SDL_SCANCODE_F5);
    Frame();
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_EQ("", game->answer) << "starting play empties the answer";
    EXPECT_EQ("7", game->playerName);
}

// ---------------------------------------------------------------- the mouse

TEST_F(Input, AReleaseOverTheStartButtonStartsTheGame)
{
    EnterState(STATE_START);
    PlaceButton();
    game->answer = "9";
    PointerAt(250, 175);
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    // If the warp did not take effect, the checks below would say nothing about the button, so the
    // test stops here.
    ASSERT_EQ(250, x);
    ASSERT_EQ(175, y);

    PushMouse(SDL_MOUSEMOTION);
    PushMouse(SDL_MOUSEBUTTONDOWN);
    Frames(2);
    EXPECT_EQ(STATE_START, game->state) << "hovering and pressing do not start";
    PushMouse(SDL_MOUSEBUTTONUP);
    Frame();
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_EQ("", game->answer);
}

TEST_F(Input, TheEdgesOfTheStartButtonAreOutside)
{
    EnterState(STATE_START);
    PlaceButton();
    // Points on the four edges, one pixel beyond two of them, and two corners. The comparison is
    // strict on each side: x must lie between 200 and 300 and y between 150 and 200, without the
    // limits themselves.
    const SDL_Point outside[] = {{200, 175}, {300, 175}, {250, 150}, {250, 200}, {199, 175},
                                 {250, 201}, {200, 150}, {300, 200}};
    for (const SDL_Point& p : outside)
    {
        PointerAt(p.x, p.y);
        PushMouse(SDL_MOUSEBUTTONUP);
        Frame();
        EXPECT_EQ(STATE_START, game->state) << "pointer at " << p.x << "," << p.y;
    }
    // The outermost pixels inside. They are checked through PointerOnButton, since a release on
    // the first would already leave the start page.
    const SDL_Point inside[] = {{201, 151}, {299, 199}};
    for (const SDL_Point& p : inside)
        EXPECT_TRUE(CGame::PointerOnButton(BUTTON, p.x, p.y)) << p.x << "," << p.y;
    PointerAt(299, 199);
    PushMouse(SDL_MOUSEBUTTONUP);
    Frame();
    EXPECT_EQ(STATE_PLAYING, game->state);
}

// The rectangle still reacts during play, but the running game goes on with its score and its
// apple.
TEST_F(Input, AReleaseOverTheButtonDuringPlayOnlyEmptiesTheAnswer)
{
    EnterState(STATE_PLAYING);
    PlaceButton();
    AddApple(30, 20.0f, 100.0f);
    game->score = 400;
    game->answer = "3";
    PointerAt(250, 175);
    PushMouse(SDL_MOUSEBUTTONUP);
    Frame();
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_EQ("", game->answer);
    EXPECT_EQ(400, game->score);
    EXPECT_EQ(1u, game->apples.size());
}

TEST_F(Input, AReleaseOverTheButtonAfterAGameStartsTheNextOneAndStoresNothingTwice)
{
    EnterState(STATE_START);
    PushText("Ben");
    Frame();
    StartGame();
    // The score is set before the horses go out, because the frame that ends the game stores it.
    game->score = 800;
    PutHorsesOut();
    Frame();
    ASSERT_EQ(STATE_GAME_OVER, game->state);

    PlaceButton();
    PointerAt(250, 175);
    PushMouse(SDL_MOUSEBUTTONUP);
    // The first frame handles the release; the other four give a second storing of the old score
    // time to show up.
    Frames(5);
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_EQ("Ben", game->playerName);
    EXPECT_EQ(0, game->score);
    for (const CHorse& horse : game->horses)
    {
        EXPECT_TRUE(horse.alive);
        EXPECT_EQ(0, horse.hits);
    }
    const std::vector<StoredScore> stored = ReadStoredScores(databasePath);
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ("Ben", stored.front().name);
    EXPECT_EQ(800, stored.front().score);
}

} // namespace
