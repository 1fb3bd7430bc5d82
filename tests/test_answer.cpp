// SPDX-License-Identifier: GPL-3.0-or-later
// Space checks the typed answer: every apple with that result is struck,
// scores 100 to 500 points, leaves a pop-up, plays the success sound and
// becomes a target of the witch; an answer that matches nothing plays the
// fail sound and changes nothing else.
#include <climits>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "game/CWitch.h"

namespace
{

// Checks the conversion of typed digits on its own, then the whole answer check on a game that
// runs under the test's control. The conversion cases form a table that a parameterised test
// reads. The other tests put apples with known results at known places, then either set the answer
// and call CheckAnswer or push keys and run frames. Afterwards they read the game's apples,
// pop-ups, score, witch and recorded sounds. Taking the sounds also empties the record, so a loop
// sees just those of its latest pass.
struct ValueCase
{
    std::string digits;
    int value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValueCase; without it a failure would list the raw bytes of the struct.
void PrintTo(const ValueCase& c, std::ostream* out)
{
    *out << "digits " << (c.digits.empty() ? std::string("none") : c.digits);
}

class AnswerValue : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(AnswerValue, ReadsTheDigits)
{
    EXPECT_EQ(GetParam().value, CGame::AnswerValue(GetParam().digits)) << '"' << GetParam().digits << '"';
}

// A long run of leading zeros must still give 42, so the length of the text alone cannot decide
// that a number is too large. INT_MAX itself is accepted and one more gives -1. 4294967338 is 2^32
// + 42 and would become 42 in 32-bit arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Digits, AnswerValue,
    ::testing::Values(ValueCase{"", 0}, ValueCase{"0", 0}, ValueCase{"7", 7}, ValueCase{"42", 42},
                      ValueCase{"0042", 42}, ValueCase{"000000000000000000000042", 42},
                      ValueCase{"100", 100}, ValueCase{"9801", 9801},
                      ValueCase{"2147483647", INT_MAX},
                      // Beyond 32 bits the answer matches no apple instead of
                      // wrapping around onto a small number.
                      ValueCase{"2147483648", -1}, ValueCase{"4294967338", -1},
                      ValueCase{"4294967296", -1},
                      ValueCase{"99999999999999999999999999999999", -1},
                      // Only the leading digits count.
                      ValueCase{"12a3", 12}, ValueCase{"x5", 0}));

using Answer = PlayFixture;

TEST_F(Answer, LeadingZerosStrikeTheMatchingApple)
{
    StartGame();
    AddApple(42, 100.0f, 100.0f);
    AddApple(24, 200.0f, 100.0f);
    // Set directly, past the key handling, so this covers CheckAnswer alone. The comparison is by
    // number: "0042" reads as 42 and leaves the 24 standing.
    game->answer = "0042";
    game->CheckAnswer();

    ASSERT_EQ(1u, game->apples.size());
    EXPECT_EQ(24, game->apples.front().result);
    EXPECT_EQ(1u, game->popups.size());
    EXPECT_EQ(std::vector<std::string>{"success"}, TakeSounds());
    EXPECT_EQ("", game->answer);
}

// The check has to go through the whole list instead of stopping at the first match. The 9 between
// the two 42s shows that removing an apple does not disturb its neighbour.
TEST_F(Answer, TwoApplesWithTheSameResultAreBothStruck)
{
    StartGame();
    AddApple(42, 100.0f, 50.0f);     // 6 x 7, the older one
    AddApple(9, 300.0f, 70.0f);
    AddApple(42, 500.0f, 120.5f);    // 7 x 6
    // Copies, not references: CheckAnswer takes both apples out of the list, and the rectangles
    // are needed afterwards to compare with the witch's targets.
    const SDL_Rect older = game->apples.front().rect;
    const SDL_Rect newer = game->apples.back().rect;
    // A score other than 0 shows that the points are added to it, and a cleared scoreDirty shows
    // that the strike sets the flag.
    game->score = 1000;
    game->scoreDirty = false;
    game->answer = "42";
    game->CheckAnswer();

    ASSERT_EQ(1u, game->apples.size());
    EXPECT_EQ(9, game->apples.front().result);

    // One pop-up per apple, where the apple was, showing its own points.
    ASSERT_EQ(2u, game->popups.size());
    const CPopup& first = game->popups.front();
    const CPopup& second = game->popups.back();
    EXPECT_EQ(100.0f, first.x);
    EXPECT_EQ(50.0f, first.y);
    EXPECT_EQ(500.0f, second.x);
    EXPECT_EQ(120.0f, second.y) << "the pop-up starts at the apple's whole-pixel position";
    for (const CPopup& popup : game->popups)
    {
        EXPECT_GE(popup.frame, 0);
        EXPECT_LE(popup.frame, 4);
        EXPECT_EQ(0.0f, popup.age);
        EXPECT_EQ(game->popupSprite, popup.sprite);
    }
    // The points are drawn at random, so the expected sum comes from the pop-ups: frames 0 and 4
    // would mean 1000 + 100 + 500 = 1600.
    EXPECT_EQ(1000 + (100 * first.frame + 100) + (100 * second.frame + 100), game->score);
    EXPECT_TRUE(game->scoreDirty);
    EXPECT_EQ((std::vector<std::string>{"success", "success"}), TakeSounds());

    // The witch casts at both apples, the older first.
    EXPECT_EQ(CWitch::FRAME_CAST, game->witch->frame);
    EXPECT_EQ(0.0f, game->witch->timer);
    // Asserted, because front() and back() on an empty list are undefined.
    ASSERT_EQ(2u, game->witch->targets.size());
    const SDL_Rect& t0 = game->witch->targets.front();
    const SDL_Rect& t1 = game->witch->targets.back();
    EXPECT_EQ(older.x, t0.x);
    EXPECT_EQ(older.y, t0.y);
    EXPECT_EQ(newer.x, t1.x);
    EXPECT_EQ(newer.y, t1.y);
}

// One strike a second: every step from 100 to 500 points comes up, nothing
// else does, and the pop-up shows frame 0 for 100 points up to frame 4 for 500.
TEST_F(Answer, EveryStruckAppleIsWorthAHundredToFiveHundredAndItsPopupShowsIt)
{
    StartGame();
    std::set<int> seen;
    for (int i = 0; i < 200; ++i)
    {
        // The clock moves on with each strike, so a draw that is seeded from the calendar second
        // does not repeat itself.
        test::SetCalendarSecond(CALENDAR_START + static_cast<Uint32>(i));
        AddApple(12, 100.0f, 100.0f);
        // The score keeps growing over the 200 strikes, so the points of one strike are the
        // difference before and after.
        const int before = game->score;
        game->answer = "12";
        game->CheckAnswer();
        const int points = game->score - before;
        ASSERT_TRUE(points == 100 || points == 200 || points == 300 || points == 400 || points == 500)
            << "points " << points;
        ASSERT_EQ(1u, game->popups.size());
        // 300 points give 300 / 100 - 1 = frame 2.
        EXPECT_EQ(points / 100 - 1, game->popups.back().frame) << "points " << points;
        seen.insert(points);
        // Emptied so that the next pass again finds exactly one pop-up.
        game->popups.clear();
    }
    EXPECT_EQ((std::set<int>{100, 200, 300, 400, 500}), seen);
}

TEST_F(Answer, WrongAnswerPlaysFailAndChangesNothingElse)
{
    StartGame();
    AddApple(42, 100.0f, 100.0f);
    AddApple(56, 300.0f, 140.0f);
    // Blink frame, a running timer and a target of its own: a cast would overwrite all three, so
    // their survival shows that the witch was left alone.
    game->witch->frame = CWitch::FRAME_BLINK;
    game->witch->timer = 0.3f;
    game->witch->SetTargets({SDL_Rect{7, 8, 64, 64}});
    game->score = 700;
    game->scoreDirty = false;
    // One less than an apple's result: a near miss earns nothing.
    game->answer = "41";
    game->CheckAnswer();

    EXPECT_EQ(std::vector<std::string>{"fail"}, TakeSounds());
    EXPECT_EQ("", game->answer);
    ASSERT_EQ(2u, game->apples.size());
    EXPECT_TRUE(game->apples.front().alive);
    EXPECT_TRUE(game->apples.back().alive);
    EXPECT_TRUE(game->popups.empty());
    EXPECT_EQ(700, game->score);
    EXPECT_FALSE(game->scoreDirty);
    EXPECT_EQ(CWitch::FRAME_BLINK, game->witch->frame);
    EXPECT_EQ(0.3f, game->witch->timer);
    ASSERT_EQ(1u, game->witch->targets.size());
    EXPECT_EQ(7, game->witch->targets.front().x);
}

TEST_F(Answer, AnswersThatMatchNothingStrikeNothing)
{
    struct MissCase
    {
        const char* what;
        std::string typed;
        int appleResult;
    };
    // In the fourth case the answer is converted to -1 and the apple's result is -1 too, so a
    // plain comparison would strike it; CheckAnswer has to rule out the overflow value itself.
    // "420" would strike 42 if only the beginning were compared.
    const MissCase cases[] = {
        {"empty answer", "", 42},
        {"2^32 + 42 does not wrap onto 42", "4294967338", 42},
        {"2^32 + 1 does not wrap onto 1", "4294967297", 1},
        {"an answer too large meets an apple without task", "4294967296", -1},
        {"a digit more", "420", 42},
    };
    StartGame();
    for (const MissCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A miss leaves its apple in the list, so the one from the case before has to go or the
        // count of 1 below would fail.
        ClearApples();
        AddApple(c.appleResult, 100.0f, 100.0f);
        game->answer = c.typed;
        game->CheckAnswer();
        EXPECT_EQ(1u, game->apples.size());
        EXPECT_EQ(0, game->score);
        EXPECT_TRUE(game->popups.empty());
        EXPECT_EQ(std::vector<std::string>{"fail"}, TakeSounds());
    }
}

TEST_F(Answer, AnAppleThatFellOutIsStruckWhenItMatchesAndIgnoredOtherwise)
{
    StartGame();
    CApple& fallen = AddApple(42, 400.0f, 590.5f);
    // Marked by hand. No update pass runs before the check, so the dead apple is still listed and
    // can be struck.
    fallen.alive = false;
    CApple& other = AddApple(30, 400.0f, 591.0f);
    other.alive = false;
    game->answer = "42";
    game->CheckAnswer();

    ASSERT_EQ(1u, game->apples.size());
    // The dead apple that does not match stays; CheckAnswer removes what it strikes, not what has
    // fallen out.
    EXPECT_EQ(30, game->apples.front().result);
    ASSERT_EQ(1u, game->popups.size());
    EXPECT_EQ(590.0f, game->popups.front().y);
    EXPECT_EQ(100 * game->popups.front().frame + 100, game->score);
    EXPECT_EQ(std::vector<std::string>{"success"}, TakeSounds());
}

TEST_F(Answer, TypedKeysAndSpaceStrikeInTheSameFrameAndThePopupShowsAtOnce)
{
    StartGame();
    AddApple(42, 100.0f, 100.0f);
    AddApple(7, 200.0f, 100.0f);
    PushDigits("0042 ");
    // One key is handled per frame: four frames take the digits, and the fifth takes the space and
    // strikes.
    Frames(4);
    EXPECT_EQ("0042", game->answer);
    EXPECT_EQ(2u, game->apples.size());

    Frame();
    EXPECT_EQ("", game->answer);
    ASSERT_EQ(1u, game->apples.size());
    EXPECT_EQ(7, game->apples.front().result);
    ASSERT_EQ(1u, game->popups.size());
    // Drawn in the frame of the answer, where the apple was.
    EXPECT_EQ(SheetRgb(game->popups.front().frame), ScreenRgb(101, 101));
    EXPECT_EQ(std::vector<std::string>{"success"}, TakeSounds());
    EXPECT_EQ(CWitch::FRAME_CAST, game->witch->frame);
}

TEST_F(Answer, SpaceStrikesWhileTheHelpIsOpen)
{
    StartGame();
    AddApple(42, 100.0f, 100.0f);
    PushKey(SDL_SCANCODE_F1);
    PushDigits("42 ");
    // F1, 4, 2 and space take one frame each. The help opens first and is still open after the
    // strike.
    Frames(4);
    EXPECT_TRUE(game->helpVisible);
    EXPECT_TRUE(game->apples.empty());
    ASSERT_EQ(1u, game->popups.size());
    EXPECT_EQ(100 * game->popups.front().frame + 100, game->score);
    EXPECT_EQ(std::vector<std::string>{"success"}, TakeSounds());
}

TEST_F(Answer, SpaceOnTheStartPagePlaysFail)
{
    // No StartGame here: this frame brings up the start page before the key arrives.
    Frame();
    PushKey(SDL_SCANCODE_SPACE);
    Frame();
    EXPECT_EQ(STATE_START, game->state);
    EXPECT_EQ(std::vector<std::string>{"fail"}, TakeSounds());
    EXPECT_EQ(0, game->score);
}

TEST_F(Answer, SpaceOnTheGameOverScreenLeavesTheStoredScoreAlone)
{
    StartGame();
    AddApple(42, 100.0f, 100.0f);
    game->score = 300;
    // With the horses out, the next frame ends the game and stores the score of 300.
    PutHorsesOut();
    Frame();
    ASSERT_EQ(STATE_GAME_OVER, game->state);
    ASSERT_EQ(1u, game->apples.size()) << "the apples of the ended game stay listed";

    PushDigits("42 ");
    Frames(3);
    EXPECT_TRUE(game->apples.empty());
    // The strike still counts on the ended game's own score, which reaches at least 400, while the
    // database keeps a single entry of 300.
    EXPECT_GT(game->score, 300);
    const std::vector<StoredScore> stored = ReadStoredScores(databasePath);
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(300, stored.front().score);
}

} // namespace
