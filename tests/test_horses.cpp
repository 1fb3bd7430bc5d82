// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "game/CHorse.h"
#include "game/CPopup.h"
#include "shell/CFramework.h"

namespace
{

// Colour of frame n of every fixture sheet, without alpha.
Uint32 SheetColour(int n)
{
    // The top byte is cleared here and in ColourAt, so an expected colour and a pixel read from
    // the screen compare equal whatever their alpha.
    return test::FrameColour(n) & 0x00FFFFFFu;
}

// The tree behind everything is one colour, that of frame 0 (as are the
// resting witch and a horse without hits).
const Uint32 TREE = SheetColour(0);

} // namespace

// Fixture for playing single situations frame by frame: a test starts a game with an empty field,
// sets hits or places apples by hand, runs frames and then reads the game's state, sounds, screen
// pixels or stored scores.
class Horses : public GameFixture
{
protected:
    // Types the name (if any) on the start page and starts a game with no
    // apple in it; no new apple comes during the test.
    void StartGame(const char* name = nullptr)
    {
        Frame();
        if (name != nullptr)
        {
            // The text gets a frame of its own before F5 is queued, so the name is complete when
            // the game starts. Without a name no text event is sent.
            PushText(name);
            Frame();
        }
        PushKey(SDL_SCANCODE_F5);
        Frame();
        ASSERT_EQ(STATE_PLAYING, game->state);
        ClearField();
        // Floats of this size lie 64 apart, so adding a small frame time would round back to the
        // same value. The timer therefore stays far below zero however many frames a test runs.
        game->spawnTimer = -1.0e9f;
        // Throws away the sounds made so far, so that a test's next TakeSounds returns just what
        // its own apples caused.
        TakeSounds();
    }

    // Empties the field between cases. The label surfaces are released by hand before the apples
    // go, and the null keeps no stale pointer in an apple while clear() destroys it. References to
    // apples are invalid afterwards.
    void ClearField()
    {
        for (CApple& apple : game->apples)
        {
            SDL_FreeSurface(apple.label);
            apple.label = nullptr;
        }
        game->apples.clear();
        game->popups.clear();
    }

    // Sets hits without an apple, so there is no sound and no pop-up. It must set alive as well,
    // because the catch that normally keeps the two in step is bypassed: two hits leave a horse
    // alive, three put it out.
    void SetHits(CHorse& horse, int hits)
    {
        horse.hits = hits;
        horse.alive = hits < CHorse::MAX_HITS;
    }

    // Drops the given number of apples onto the horse's back in one frame.
    void HitHorse(const CHorse& horse, int apples)
    {
        // Both start points lie inside the horse's catching span, and y 400 is already across the
        // line, so the apples are caught in the very next frame. Three apples on the left horse
        // land at x 40, 60 and 80, well short of the span's end at 210.
        const float x = horse.side == SIDE_LEFT ? 40.0f : 620.0f;
        for (int i = 0; i < apples; ++i)
            AddApple(10, x + 20.0f * i, 400.0f);
        Frame();
    }

    // Both horses out in one frame; the horse pass of the next frame ends the game.
    void FinishGame()
    {
        // Apples on the same spot still count one by one, so three pairs give each horse its three
        // hits in a single frame. The caller must be in a running game and set the score
        // beforehand, since the second frame stores it.
        for (int i = 0; i < 3; ++i)
        {
            AddApple(10, 40.0f, 400.0f);
            AddApple(10, 620.0f, 400.0f);
        }
        Frame();
        ASSERT_EQ(STATE_PLAYING, game->state);
        Frame();
        ASSERT_EQ(STATE_GAME_OVER, game->state);
    }

    // Relies on the left horse being first in the container and the right one last, which the
    // first test checks.
    CHorse& Left()
    {
        return game->horses.front();
    }

    CHorse& Right()
    {
        return game->horses.back();
    }

    // Reads the screen as the last frame left it, so a change to a horse shows here after another
    // Frame().
    static Uint32 ColourAt(int x, int y)
    {
        return test::PixelAt(CFramework::GetInstance()->screen, x, y) & 0x00FFFFFFu;
    }
};

// Runs without StartGame: the horses already stand in place before a game begins.
TEST_F(Horses, StandAtTheBottomLeftAndRightWithFullLives)
{
    ASSERT_EQ(2u, game->horses.size());
    struct Expected
    {
        const CHorse& horse;
        int side;
        CSprite* sprite;
        SDL_Rect rect;
    };
    const Expected expected[] = {
        {Left(), SIDE_LEFT, game->horseLeftSprite, {10, 384, 270, 211}},
        {Right(), SIDE_RIGHT, game->horseRightSprite, {520, 384, 270, 211}},
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.side == SIDE_LEFT ? "left horse" : "right horse");
        EXPECT_EQ(e.side, e.horse.side);
        // Compares pointers: the horse must use the game's own sheet for its side, not an equal
        // copy.
        EXPECT_EQ(e.sprite, e.horse.sprite);
        EXPECT_EQ(e.rect.x, e.horse.rect.x);
        EXPECT_EQ(e.rect.y, e.horse.rect.y);
        EXPECT_EQ(e.rect.w, e.horse.rect.w);
        EXPECT_EQ(e.rect.h, e.horse.rect.h);
        // A horse holds its position twice, as floats and as the integer rectangle, and the two
        // must agree.
        EXPECT_FLOAT_EQ(static_cast<float>(e.rect.x), e.horse.x);
        EXPECT_FLOAT_EQ(static_cast<float>(e.rect.y), e.horse.y);
        EXPECT_EQ(0, e.horse.hits);
        EXPECT_TRUE(e.horse.alive);
    }
}

TEST_F(Horses, AreDrawnAtTheirPlacesWithTheFrameOfTheirHits)
{
    StartGame();
    // Different hits on the two horses make a mix-up of sides or frames visible.
    SetHits(Left(), 1);
    SetHits(Right(), 2);
    Frame();

    struct Probe
    {
        int x;
        int y;
        Uint32 colour;
    };
    // The last pixel inside is start plus size minus one: 10 + 270 - 1 = 279 across and 384 + 211
    // - 1 = 594 down. Columns 15 and 700 are used for the vertical edges because the lives
    // indicators, which cover 221 to 348 and 457 to 584, would hide the horse's lower rows.
    const Probe probes[] = {
        // Left horse (10, 384, 270, 211), frame 1, and just outside it.
        {10, 400, SheetColour(1)}, {9, 400, TREE}, {279, 400, SheetColour(1)}, {280, 400, TREE},
        {15, 384, SheetColour(1)}, {15, 383, TREE}, {15, 594, SheetColour(1)}, {15, 595, TREE},
        // Right horse (520, 384, 270, 211), frame 2.
        {520, 400, SheetColour(2)}, {519, 400, TREE}, {789, 400, SheetColour(2)}, {790, 400, TREE},
        {700, 384, SheetColour(2)}, {700, 383, TREE}, {700, 594, SheetColour(2)}, {700, 595, TREE},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(p.colour, ColourAt(p.x, p.y)) << "at (" << p.x << ", " << p.y << ")";
}

TEST_F(Horses, CatchApplesThatCrossTheLineOverTheirBodies)
{
    StartGame();
    struct Case
    {
        float x;
        float y;
        int leftHits;
        int rightHits;
    };
    // The values sit on both sides of each limit. At x -53 the apple's right edge is -53 + 64 =
    // 11, just past 10, so it is caught; at -54 the edge only touches 10 and it is missed.
    // Likewise 526 + 64 = 590 misses the right horse and 527 hits it.
    const Case cases[] = {
        // Across: the left span is [10, 210), the right [590, 790), for a 64-wide apple.
        {-53.0f, 400.0f, 1, 0}, {-54.0f, 400.0f, 0, 0}, {209.0f, 386.0f, 1, 0},
        {210.0f, 386.0f, 0, 0}, {380.0f, 400.0f, 0, 0}, {526.0f, 386.0f, 0, 0},
        {527.0f, 386.0f, 0, 1}, {789.0f, 400.0f, 0, 1},
        // Down: the apple must cross the line at y 449.
        {100.0f, 385.0f, 0, 0}, {100.0f, 386.0f, 1, 0}, {100.0f, 448.0f, 1, 0},
        {100.0f, 449.0f, 0, 0}, {600.0f, 385.0f, 0, 0}, {600.0f, 448.0f, 0, 1},
        {600.0f, 449.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("apple at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
        // One game serves all cases, so field, hits and sounds are reset to keep a catch from
        // counting in the next case.
        ClearField();
        SetHits(Left(), 0);
        SetHits(Right(), 0);
        TakeSounds();

        AddApple(10, c.x, c.y);
        Frame();

        // One apple can hit one horse at most: the gap from 210 to 590 is far wider than 64
        // pixels.
        const bool caught = c.leftHits + c.rightHits > 0;
        EXPECT_EQ(c.leftHits, Left().hits);
        EXPECT_EQ(c.rightHits, Right().hits);
        EXPECT_EQ(caught ? 0u : 1u, game->apples.size());
        EXPECT_EQ(caught ? std::vector<std::string>{"boing"} : std::vector<std::string>{},
                  TakeSounds());
        // Must stop the test on a wrong count, because front() on an empty container is undefined.
        ASSERT_EQ(caught ? 1u : 0u, game->popups.size());
        if (caught)
        {
            const CPopup& popup = game->popups.front();
            EXPECT_EQ(5, popup.frame) << "the mark of an apple that reached a horse";
            EXPECT_EQ(static_cast<int>(c.x), popup.rect.x);
            // The pop-up starts where the apple was and sinks in its first frame.
            EXPECT_GE(popup.y, c.y);
            EXPECT_LT(popup.y, c.y + 1.0f);
        }
    }
}

TEST_F(Horses, AnAppleIsCaughtInTheFrameAfterItReachesTheLine)
{
    StartGame();
    // The catch looks at the position before the frame's fall. At 385.9 the whole-pixel y is 385,
    // which is too high; the fall then brings it to about 386.2, so the second frame finds 386 and
    // catches it. The reference is not used after that, as the apple is gone.
    CApple& apple = AddApple(10, 100.0f, 385.9f);
    Frame();
    ASSERT_EQ(1u, game->apples.size()) << "at 385 the apple is not caught yet";
    EXPECT_EQ(386, apple.rect.y) << "it fell by a third of a pixel";
    EXPECT_EQ(0, Left().hits);

    Frame();
    EXPECT_TRUE(game->apples.empty());
    EXPECT_EQ(1, Left().hits);
    EXPECT_EQ(std::vector<std::string>{"boing"}, TakeSounds());
}

TEST_F(Horses, AnAppleBetweenTheHorsesFallsOutWithoutPenalty)
{
    StartGame();
    // From 300 to 364 the apple clears both spans. It needs (590 - 380) / 20 = 10.5 seconds to
    // leave, and 25 frames of half a second give 12.5.
    AddApple(10, 300.0f, 380.0f);
    // 20 pixels a second: out below y 590 after about ten seconds.
    Frames(25, 500);
    EXPECT_TRUE(game->apples.empty());
    EXPECT_TRUE(game->popups.empty());
    EXPECT_EQ(0, Left().hits);
    EXPECT_EQ(0, Right().hits);
    EXPECT_TRUE(TakeSounds().empty());
    EXPECT_EQ(STATE_PLAYING, game->state);
}

TEST_F(Horses, ApplesCaughtTogetherPlayOneBoingAndLeaveAPopUpEach)
{
    StartGame();
    struct Case
    {
        const char* what;
        float firstX;
        float secondX;
        int leftHits;
        int rightHits;
    };
    // The second case checks that the single sound belongs to the frame and not to the horse: two
    // hits on one horse also make one boing.
    const Case cases[] = {
        {"one on each horse", 100.0f, 600.0f, 1, 1},
        {"two on the left horse", 50.0f, 150.0f, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearField();
        SetHits(Left(), 0);
        SetHits(Right(), 0);
        TakeSounds();

        AddApple(10, c.firstX, 400.0f);
        AddApple(10, c.secondX, 420.0f);
        Frame();

        EXPECT_TRUE(game->apples.empty());
        EXPECT_EQ(c.leftHits, Left().hits);
        EXPECT_EQ(c.rightHits, Right().hits);
        EXPECT_EQ(std::vector<std::string>{"boing"}, TakeSounds());
        ASSERT_EQ(2u, game->popups.size());
        EXPECT_EQ(5, game->popups.front().frame);
        EXPECT_EQ(5, game->popups.back().frame);
        // The pop-ups are expected in the order in which the apples were added.
        EXPECT_EQ(static_cast<int>(c.firstX), game->popups.front().rect.x);
        EXPECT_EQ(static_cast<int>(c.secondX), game->popups.back().rect.x);
    }
}

TEST_F(Horses, AHorseThatIsOutStillCatchesAndTheOtherPlaysOn)
{
    StartGame();
    HitHorse(Left(), 3);
    EXPECT_EQ(3, Left().hits);
    EXPECT_FALSE(Left().alive);
    EXPECT_EQ(std::vector<std::string>{"boing"}, TakeSounds());

    // The third hit turns the horse and its lives indicator to frame 3.
    Frame();
    // Column 15 lies left of the pop-ups, which start at x 40, so the horse itself is seen. The
    // pixel at (300, 560) belongs to the left lives indicator.
    EXPECT_EQ(SheetColour(3), ColourAt(15, 400));
    EXPECT_EQ(SheetColour(3), ColourAt(300, 560));

    // Removes the three marks of the first hits, so the count below covers the fourth apple alone.
    game->popups.clear();
    HitHorse(Left(), 1);
    EXPECT_TRUE(game->apples.empty()) << "a fourth apple is still removed";
    // Hits stop at three, though the apple is still removed, heard and marked.
    EXPECT_EQ(3, Left().hits);
    EXPECT_EQ(std::vector<std::string>{"boing"}, TakeSounds());
    ASSERT_EQ(1u, game->popups.size());
    EXPECT_EQ(5, game->popups.front().frame);

    // One horse out, the other with two hits: the game goes on.
    HitHorse(Right(), 2);
    EXPECT_EQ(2, Right().hits);
    EXPECT_TRUE(Right().alive);
    // Several frames pass so that an end triggered by one horse alone would have time to show.
    Frames(10);
    EXPECT_EQ(STATE_PLAYING, game->state);
    EXPECT_TRUE(ReadStoredScores(databasePath).empty());

    // Its third hit ends the game at the horse pass of the following frame.
    HitHorse(Right(), 1);
    EXPECT_FALSE(Right().alive);
    EXPECT_EQ(STATE_PLAYING, game->state) << "noticed one frame later";
    EXPECT_TRUE(ReadStoredScores(databasePath).empty());
    Frame();
    EXPECT_EQ(STATE_GAME_OVER, game->state);
    EXPECT_EQ(1u, ReadStoredScores(databasePath).size());
}

TEST_F(Horses, TheEndOfAGameStoresItsScoreExactlyOnce)
{
    StartGame("Lena");
    // The six catches in FinishGame leave the score alone, so exactly this number must reach the
    // database.
    game->score = 4200;
    // Cleared first, so that finding it set afterwards proves the end of the game set it.
    game->highscoreDirty = false;
    FinishGame();
    EXPECT_TRUE(game->highscoreDirty) << "the panel must show the new row";

    std::vector<StoredScore> stored = ReadStoredScores(databasePath);
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ("Lena", stored[0].name);
    EXPECT_EQ(4200, stored[0].score);

    Frames(30);
    EXPECT_EQ(STATE_GAME_OVER, game->state);
    EXPECT_EQ(1u, ReadStoredScores(databasePath).size()) << "game-over frames store nothing";

    // F5 and Return on the game-over screen both start the next game with the
    // same name, fresh horses and no points; the finished game stays stored once.
    const SDL_Scancode restartKeys[] = {SDL_SCANCODE_F5, SDL_SCANCODE_RETURN};
    // Number of finished games, and so of expected rows: 1 after the first game, 2 after the F5
    // round and 3 after the Return round.
    std::size_t games = 1;
    for (SDL_Scancode key : restartKeys)
    {
        SCOPED_TRACE(SDL_GetScancodeName(key));
        PushKey(key);
        Frame();
        ASSERT_EQ(STATE_PLAYING, game->state);
        EXPECT_EQ(0, game->score);
        EXPECT_EQ("Lena", game->playerName);
        for (const CHorse& horse : game->horses)
        {
            EXPECT_EQ(0, horse.hits);
            EXPECT_TRUE(horse.alive);
        }
        // This game was started by a key and not through StartGame, so the field and the spawn
        // timer must be prepared again here.
        ClearField();
        game->spawnTimer = -1.0e9f;
        Frames(10);
        EXPECT_EQ(STATE_PLAYING, game->state);
        EXPECT_EQ(games, ReadStoredScores(databasePath).size());

        // Differs from the first game's 4200, so the last row cannot be mistaken for the old one.
        game->score = 100;
        FinishGame();
        ++games;
        stored = ReadStoredScores(databasePath);
        ASSERT_EQ(games, stored.size());
        EXPECT_EQ("Lena", stored.back().name);
        EXPECT_EQ(100, stored.back().score);
    }
}

TEST_F(Horses, TheNameIsStoredSanitisedAndAnEmptyNameAsNoname)
{
    struct Case
    {
        const char* typed;
        const char* stored;
        const char* nameAfterwards;
    };
    // Storing keeps ASCII letters and digits: the two bytes of the umlaut and the hyphen drop out
    // of the second name, and nothing remains of the third, which becomes noname. The name in the
    // game stays as typed, except that an empty one turns into noname.
    const Case cases[] = {
        {"", "noname", "noname"},
        {"J\xC3\xB6rg-2", "Jrg2", "J\xC3\xB6rg-2"},
        {"\xC3\x84\xC3\x9F", "noname", "\xC3\x84\xC3\x9F"},
    };
    std::size_t games = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        StartGame(c.typed[0] != '\0' ? c.typed : nullptr);
        // Checked while the game runs: an empty name is still empty here and is replaced by the
        // time the game has ended.
        EXPECT_EQ(c.typed, game->playerName);
        FinishGame();
        ++games;
        const std::vector<StoredScore> stored = ReadStoredScores(databasePath);
        ASSERT_EQ(games, stored.size());
        EXPECT_EQ(c.stored, stored.back().name);
        EXPECT_EQ(c.nameAfterwards, game->playerName);

        // F2: back to the start page with an empty name.
        PushKey(SDL_SCANCODE_F2);
        Frame();
        ASSERT_EQ(STATE_START, game->state);
        EXPECT_EQ("", game->playerName);
    }
}

TEST_F(Horses, LivesIndicatorsShowTheHitsAlsoUnderTheHelp)
{
    StartGame();
    SetHits(Left(), 1);
    SetHits(Right(), 2);
    // Placed high above the probes so it covers none of them; it serves the check of falling at
    // the end.
    CApple& apple = AddApple(10, 300.0f, 100.0f);

    struct Probe
    {
        int x;
        int y;
        Uint32 colour;
    };
    // Left indicator (221, 555, 128, 40), right one (457, 555, 128, 40); the
    // probes lie where no horse is.
    const Probe probes[] = {
        {300, 555, SheetColour(1)}, {300, 554, TREE}, {300, 594, SheetColour(1)}, {300, 595, TREE},
        {348, 560, SheetColour(1)}, {349, 560, TREE}, {457, 560, SheetColour(2)}, {456, 560, TREE},
        {500, 555, SheetColour(2)}, {500, 554, TREE}, {500, 594, SheetColour(2)}, {500, 595, TREE},
        // The horses themselves, beside the help.
        {15, 400, SheetColour(1)}, {750, 400, SheetColour(2)},
    };

    // The closed state must come first: F1 is pressed in the second round, and the help stays open
    // for the check after the loop.
    for (bool help : {false, true})
    {
        SCOPED_TRACE(help ? "help open" : "help closed");
        if (help)
            PushKey(SDL_SCANCODE_F1);
        Frame();
        ASSERT_EQ(help, game->helpVisible);
        for (const Probe& p : probes)
            EXPECT_EQ(p.colour, ColourAt(p.x, p.y)) << "at (" << p.x << ", " << p.y << ")";
    }

    // Under the help nothing falls.
    const float y = apple.y;
    // Half a second at 20 pixels a second would move a falling apple by 10 pixels, so a missing
    // pause would be plain to see.
    Frames(5, 100);
    EXPECT_FLOAT_EQ(y, apple.y);
}
