// SPDX-License-Identifier: GPL-3.0-or-later
// The application shell: the singletons, the frame timer, the error reports,
// the framework's start-up and shut-down, and where the start button lies on
// desktops of every shape.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "game/CGame.h"
#include "media/CMyFont.h"
#include "media/CMySound.h"
#include "shell/CFramework.h"
#include "shell/CTimer.h"
#include "shell/ShowError.h"
#include "shell/TSingleton.h"

namespace
{

// ------------------------------------------------------------ helpers

using test::EnvUnset;

// Error boxes must never wait for a click: with no display to open they
// fail at once, and the report still goes to standard error.
struct NoDisplay
{
    // SDL can reach a desktop through X11 or through Wayland, so both variables have to go; with
    // one left in place a real box could still open and block the run.
    EnvUnset display{"DISPLAY"};
    EnvUnset wayland{"WAYLAND_DISPLAY"};
};

// A temporary folder with every file of the game, made the working folder.
class GameFolder
{
public:
    // The order matters: the folder is made and filled first, then the old working folder is
    // noted, and only then does the process move in, so relative paths such as
    // ImgData/cur_hand.bmp reach the copies. A constructor cannot use ASSERT macros, so the
    // outcome is left in entered for the fixture to check.
    GameFolder()
    {
        dir = test::MakeTempDir();
        test::MakeGameFolder(dir);
        char cwd[PATH_MAX];
        // If getcwd fails, oldDir stays empty and the destructor skips the way back instead of
        // changing to an empty path.
        if (getcwd(cwd, sizeof(cwd)) != nullptr)
            oldDir = cwd;
        entered = chdir(dir.c_str()) == 0;
    }
    ~GameFolder()
    {
        // Leave the folder before it is deleted, so the process does not keep a working folder
        // that is gone. ADD_FAILURE records the problem without returning, which makes it usable
        // in a destructor.
        if (!oldDir.empty() && chdir(oldDir.c_str()) != 0)
            ADD_FAILURE() << "could not return to " << oldDir;
        test::RemoveTree(dir);
    }
    std::string dir;
    // True only after chdir has worked. Tests that write or remove files by relative path must
    // check it first, or they would touch the folder the run was started from.
    bool entered = false;

private:
    std::string oldDir;
};

// ------------------------------------------------------------ TSingleton

struct Counted : TSingleton<Counted>
{
    // The 7 is the mark of a newly built object: a test changes it and looks for it again after
    // the singleton was destroyed.
    Counted() : value(7) { ++constructed; }
    ~Counted() override { ++destroyed; }
    int value;
    // The counters are static so that they outlive the instances they count. They also carry over
    // from one run to the next in the same process, so a test resets them before counting.
    static inline int constructed = 0;
    static inline int destroyed = 0;
};

TEST(Singleton, GetInstanceCreatesOnceAndDestroyGivesAFreshOne)
{
    Counted::DestroyInstance(); // nothing there yet: harmless
    // Reset after the DestroyInstance above, so that deleting a leftover instance does not count
    // towards the figures below.
    Counted::constructed = 0;
    Counted::destroyed = 0;

    Counted* first = Counted::GetInstance();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, Counted::GetInstance());
    EXPECT_EQ(1, Counted::constructed);
    // Any value other than 7 would do: if DestroyInstance kept the old object, 99 would still be
    // there at the last check.
    first->value = 99;

    Counted::DestroyInstance();
    EXPECT_EQ(1, Counted::destroyed);
    Counted::DestroyInstance(); // twice in a row: still only one deletion
    EXPECT_EQ(1, Counted::destroyed);

    // The new pointer is not compared with the old one, because the allocator may hand out the
    // same address again. The constructor count and the value prove that the object is new.
    Counted* second = Counted::GetInstance();
    EXPECT_EQ(2, Counted::constructed);
    EXPECT_EQ(7, second->value) << "a fresh instance has the constructor's values";
    Counted::DestroyInstance();
}

TEST(Singleton, ServicesComeBackFreshAfterDestroy)
{
    CMyFont* fonts = CMyFont::GetInstance();
    // Both fields are moved away from their starting values (12 and false), so the checks after
    // the destroy can tell a rebuilt object from the old one.
    fonts->smallSize = 40;
    fonts->loaded = true;
    CMyFont::DestroyInstance();
    fonts = CMyFont::GetInstance();
    EXPECT_EQ(12, fonts->smallSize);
    EXPECT_EQ(18, fonts->largeSize);
    EXPECT_FALSE(fonts->loaded);
    EXPECT_EQ(nullptr, fonts->smallFont);
    CMyFont::DestroyInstance();

    CFramework* framework = CFramework::GetInstance();
    // A plain rectangle is enough of a mark here; Init is not called, so there is no window or
    // other SDL object to release before the destroy.
    framework->startButton = SDL_Rect{1, 2, 3, 4};
    CFramework::DestroyInstance();
    framework = CFramework::GetInstance();
    EXPECT_EQ(0, framework->startButton.w);
    EXPECT_EQ(nullptr, framework->window);
    EXPECT_EQ(nullptr, framework->screen);
    CFramework::DestroyInstance();
}

// ------------------------------------------------------------ CTimer

class TimerTest : public ::testing::Test
{
protected:
    // Each test starts with the fake clock in place and no timer alive. A timer takes its starting
    // time when GetInstance creates it, so a test must set the ticks before its first GetInstance.
    void SetUp() override
    {
        CTimer::SetTickSource(&test::TestTicks);
        CTimer::DestroyInstance();
    }
    // Drop the timer that was fed by fake ticks and go back to SDL's clock, so that later tests in
    // this process do not inherit either.
    void TearDown() override
    {
        CTimer::DestroyInstance();
        CTimer::SetTickSource(nullptr);
    }
};

TEST_F(TimerTest, NewTimerStartsAtTheCurrentTimeWithNoDelta)
{
    test::SetTicks(5000);
    CTimer* timer = CTimer::GetInstance();
    EXPECT_EQ(0.0, timer->delta);
    EXPECT_EQ(0.0, timer->now);
    // Ticks are milliseconds and the timer keeps seconds: 5000 becomes 5.0. Creation fills only
    // last; now stays 0 until the first Update.
    EXPECT_DOUBLE_EQ(5.0, timer->last);
}

TEST_F(TimerTest, UpdateMeasuresTheTimeSinceTheLastUpdate)
{
    test::SetTicks(5000);
    CTimer* timer = CTimer::GetInstance();
    test::AdvanceTicks(16);
    timer->Update();
    // 5000 + 16 ticks give now = 5.016 and a delta of 0.016. Update then moves last up to now, so
    // the next delta counts from 5.016 and not from the creation: 250 ms later now is 5.266 and
    // delta 0.25.
    EXPECT_NEAR(0.016, timer->delta, 1e-5);
    EXPECT_DOUBLE_EQ(5.016, timer->now);
    EXPECT_EQ(timer->now, timer->last);

    test::AdvanceTicks(250);
    timer->Update();
    EXPECT_NEAR(0.25, timer->delta, 1e-5);
    EXPECT_DOUBLE_EQ(5.266, timer->now);
    EXPECT_EQ(timer->now, timer->last);
}

TEST_F(TimerTest, TwoUpdatesInTheSameMillisecondGiveNoDelta)
{
    // The list covers zero, the largest 32-bit count and six days (518400000 ms). The delta must
    // be exactly 0.0 at each, with no rounding residue, since both updates see the same tick.
    for (Uint64 ticks : {0ull, 1234ull, 987654ull, 0xFFFFFFFFull, 6ull * 86400000ull})
    {
        SCOPED_TRACE(ticks);
        test::SetTicks(ticks);
        CTimer* timer = CTimer::GetInstance();
        timer->Update();
        timer->Update();
        EXPECT_EQ(0.0, timer->delta);
        // The next round sets other ticks and needs a timer that starts from them; without the
        // destroy GetInstance would return this one, still holding the old time.
        CTimer::DestroyInstance();
    }
}

TEST_F(TimerTest, ALongStallGivesOneLargeDelta)
{
    test::SetTicks(2000);
    CTimer* timer = CTimer::GetInstance();
    test::AdvanceTicks(16);
    timer->Update();
    test::AdvanceTicks(30000); // the window was dragged for half a minute
    timer->Update();
    EXPECT_NEAR(30.0, timer->delta, 1e-3) << "no clamp and no smoothing";
    test::AdvanceTicks(16);
    // This update counts from 32.016 s, where the stall ended, so nothing of the 30 seconds may
    // leak into it.
    timer->Update();
    EXPECT_NEAR(0.016, timer->delta, 1e-3) << "the next frame is short again";
}

TEST_F(TimerTest, AFrameMeasuresTheSameAtAnyTickCount)
{
    // A 50 ms frame stays 50 ms however long the machine has run: past the
    // signed and the unsigned 32-bit range and after days of play, where a
    // 32-bit float of seconds measured 0.047 or 0.055 s after one day.
    struct Case
    {
        const char* what;
        Uint64 start;
    };
    // The starts lie on both sides of the limits. Three frames of 50 ms from 0xFFFFFFFF - 20 cross
    // 2^32 within the first frame, where a 32-bit difference or a truncated count would show.
    const Case cases[] = {
        {"just started", 1000},
        {"one day", 86400000ull},
        {"past 2^31 ms (25 days)", 0x80000000ull + 7},
        {"six days", 6ull * 86400000ull},
        {"across 2^32 ms (49.7 days)", 0xFFFFFFFFull - 20},
        {"a year", 365ull * 86400000ull},
        {"2^40 ms", 1ull << 40},
    };
    for (const Case& c : cases)
    {
        test::SetTicks(c.start);
        // Destroyed after the ticks are set, so the timer built next starts at c.start and the
        // first frame measures 50 ms rather than the jump from the previous case.
        CTimer::DestroyInstance();
        CTimer* timer = CTimer::GetInstance();
        for (int frame = 0; frame < 3; ++frame)
        {
            test::AdvanceTicks(50);
            timer->Update();
            // The tolerance of 1e-9 s is too tight for subtracting two times held in seconds, even
            // as doubles: at 2^40 ms, about 1.1e9 s, neighbouring doubles lie some 2.4e-7 s apart.
            // The delta has to come from the difference of whole milliseconds.
            EXPECT_NEAR(0.050, timer->delta, 1e-9) << c.what << ", frame " << frame;
        }
        // Three frames of 50 ms add 150 to the start: from 1000 ms the timer must stand at 1.15 s.
        EXPECT_NEAR(static_cast<double>(c.start + 150) / 1000.0, timer->now, 1e-6) << c.what;
    }
}

TEST_F(TimerTest, WithoutATickSourceTheTimerFollowsSDL)
{
    // SetUp has installed the fake clock, so it is taken out again here and the timer is built
    // anew on SDL's.
    CTimer::SetTickSource(nullptr);
    CTimer::DestroyInstance();
    const Uint64 before = SDL_GetTicks64();
    CTimer* timer = CTimer::GetInstance();
    timer->Update();
    const Uint64 after = SDL_GetTicks64();
    // The real clock cannot be predicted, so the reading is caught between one taken before and
    // one taken after the update. The extra millisecond on each side leaves room for rounding.
    EXPECT_GE(timer->now, before / 1000.0 - 0.001);
    EXPECT_LE(timer->now, after / 1000.0 + 0.001);
}

// ------------------------------------------------------------ error reports

TEST(ErrorReport, MessageComesFirstThenTheDetail)
{
    // FormatError takes the detail before the message but prints them the other way round, which
    // is easy to swap in a new call. The buffer must hold ERROR_BUFFER_SIZE bytes.
    char buffer[ERROR_BUFFER_SIZE];
    FormatError(buffer, "Couldn't open ImgData/baum.bmp", "Fehler beim Laden der Bitmap: ImgData/baum.bmp");
    EXPECT_STREQ("Fehler beim Laden der Bitmap: ImgData/baum.bmp\nFehler: Couldn't open ImgData/baum.bmp",
                 buffer);

    // An empty detail does not drop the label; the line still ends in "Fehler: ".
    FormatError(buffer, "", "Nur die Meldung");
    EXPECT_STREQ("Nur die Meldung\nFehler: ", buffer);

    // Percent signs in the texts are printed, never taken as a format.
    FormatError(buffer, "100%s", "%d%%");
    EXPECT_STREQ("%d%%\nFehler: 100%s", buffer);
}

TEST(ErrorReport, ALongReportIsCutToTheBuffer)
{
    const std::string detail = "Detail";
    // The fixed part is 9 characters of label, counting the newline, and 6 of detail: 15 in all. A
    // full length of 1022 therefore needs a message of 1007 characters.
    const std::size_t frame = std::strlen("\nFehler: ") + detail.size();
    struct Case
    {
        std::size_t fullLength;
        std::size_t keptLength;
    };
    const Case cases[] = {
        {1022, 1022},
        {1023, 1023}, // exactly fills the buffer in front of the terminator
        {1024, 1023},
        {5000, 1023},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fullLength);
        std::string message;
        // The running alphabet makes each position recognisable, so the comparison below would
        // notice a shifted or skipped character and not just a wrong length.
        for (std::size_t i = 0; message.size() + frame < c.fullLength; ++i)
            message += static_cast<char>('a' + i % 26);
        const std::string full = message + "\nFehler: " + detail;
        ASSERT_EQ(c.fullLength, full.size());

        // The 16 extra bytes stand behind the permitted size and are filled with a character that
        // the report does not contain, so a write past the limit would show in the first of them.
        std::vector<char> buffer(ERROR_BUFFER_SIZE + 16, '#');
        FormatError(buffer.data(), detail.c_str(), message.c_str());
        EXPECT_EQ(c.keptLength, std::strlen(buffer.data()));
        // The cut takes from the end: at 1024 only the last letter of "Detail" is lost, while at
        // 5000 the message alone fills the buffer and neither label nor detail is left.
        EXPECT_EQ(full.substr(0, c.keptLength), std::string(buffer.data()));
        EXPECT_EQ('#', buffer[ERROR_BUFFER_SIZE]) << "nothing is written past the 1024 bytes";
    }
}

TEST(ErrorReport, QuietReportAndLogGoToStandardErrorAsOneReport)
{
    testing::internal::CaptureStderr();
    // The third argument asks for the report without a box. The exact comparison also pins the
    // single newline at the end and rules out a second copy of the text.
    ShowError("kein Speicher", "Etwas ging schief!", true);
    EXPECT_EQ("Etwas ging schief!\nFehler: kein Speicher\n", testing::internal::GetCapturedStderr());

    testing::internal::CaptureStderr();
    LogError("Disk I/O error", "Datenbankfehler: disk I/O error");
    EXPECT_EQ("Datenbankfehler: disk I/O error\nFehler: Disk I/O error\n", testing::internal::GetCapturedStderr());

    // 3000 characters fill the buffer on their own, so the label and the detail "d" are cut away.
    // The closing newline is not part of the cut: 1023 characters come out, then the newline.
    const std::string longMessage(3000, 'x');
    testing::internal::CaptureStderr();
    ShowError("d", longMessage.c_str(), true);
    EXPECT_EQ(std::string(1023, 'x') + "\n", testing::internal::GetCapturedStderr())
        << "the printed line is cut like the box text";
}

TEST(ErrorReport, BoxBeforeTheWindowExistsStillPrintsTheReport)
{
    // Needed because this ShowError call does not ask for quiet and so does try to open a box.
    NoDisplay noDisplay;
    // An earlier test could have left a framework behind; a new one without Init is sure to have
    // no window.
    CFramework::DestroyInstance();
    ASSERT_EQ(nullptr, CFramework::GetInstance()->window);
    testing::internal::CaptureStderr();
    ShowError("Grund", "Meldung ohne Fenster");
    EXPECT_EQ("Meldung ohne Fenster\nFehler: Grund\n", testing::internal::GetCapturedStderr());
    CFramework::DestroyInstance();
}

// ------------------------------------------------------------ start button

struct DesktopCase
{
    int width;
    int height;
    SDL_Rect button;
};

TEST(StartButton, RectangleOnDesktopsOf43AndWider)
{
    // On 1366x768 the height limits the scale to 1.28, the picture is 1024 wide and x is 171 +
    // 716.8, cut to 887. The sizes fit edges cut to whole pixels: at 640x480 the scale is 0.8, the
    // top 417.6 becomes 417 and the bottom is 456, which gives a height of 39 although 48 * 0.8 is
    // 38.4.
    const DesktopCase cases[] = {
        {1024, 768, {716, 668, 205, 61}},
        {1366, 768, {887, 668, 205, 61}}, // side bars of 171 pixels
        {800, 600, {560, 522, 160, 48}},  // the picture unscaled
        {640, 480, {448, 417, 128, 39}},
        {1600, 1200, {1120, 1044, 320, 96}},
        {1920, 1080, {1247, 939, 288, 87}},
        {2560, 1080, {1567, 939, 288, 87}},
        {1280, 800, {852, 696, 214, 64}},
    };
    for (const DesktopCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const SDL_Rect got = CFramework::ComputeStartButton(c.width, c.height);
        EXPECT_EQ(c.button.x, got.x);
        EXPECT_EQ(c.button.y, got.y);
        EXPECT_EQ(c.button.w, got.w);
        EXPECT_EQ(c.button.h, got.h);
    }
}

// The start page as SDL's renderer really puts it on a desktop of the given
// size: the 800x600 picture letterboxed, with only the button (x 560..720,
// y 522..570 of the picture) white. The caller frees the surface.
SDL_Surface* DrawButtonOnDesktop(int width, int height)
{
    SDL_Surface* desktop = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    // The software renderer draws straight into the surface, so no window or display is needed,
    // and the pixels remain when the renderer is destroyed.
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(desktop);
    // SDL itself works out the scale and the bars from this, which makes the picture an
    // independent check on the arithmetic in ComputeStartButton.
    SDL_RenderSetLogicalSize(renderer, SCREEN_WIDTH, SCREEN_HEIGHT);
    SDL_Surface* page = SDL_CreateRGBSurfaceWithFormat(0, SCREEN_WIDTH, SCREEN_HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(page, nullptr, 0xFF000000u);
    SDL_Rect button{560, 522, 160, 48};
    SDL_FillRect(page, &button, 0xFFFFFFFFu);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, page);
    // Linear filtering would blend the button's edges into grey; with nearest the pixels stay pure
    // black or white and the tests can compare for exact white.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    // SDL may queue draw calls; presenting carries them out, so the surface holds the finished
    // picture before anyone reads it.
    SDL_RenderPresent(renderer);
    // The texture goes before its renderer, because destroying a renderer also frees the textures
    // that belong to it.
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(page);
    SDL_DestroyRenderer(renderer);
    return desktop;
}

TEST(StartButton, RectangleLiesOverTheDrawnButtonOnEveryDesktopShape)
{
    // The list mixes desktops wider than 4:3, with bars at the sides, exact 4:3 ones without bars,
    // and narrower or upright ones such as 720x1280, with bars above and below.
    const int desktops[][2] = {{1024, 768}, {1366, 768}, {1920, 1080}, {2560, 1080}, {800, 600},
                               {1280, 800}, {1280, 1024}, {1024, 1280}, {1280, 1000}, {720, 1280}};
    for (const auto& d : desktops)
    {
        SCOPED_TRACE(std::to_string(d[0]) + "x" + std::to_string(d[1]));
        const SDL_Rect r = CFramework::ComputeStartButton(d[0], d[1]);
        SDL_Surface* desktop = DrawButtonOnDesktop(d[0], d[1]);
        ASSERT_NE(nullptr, desktop);
        // The mask drops the alpha byte, so only the colour decides.
        auto white = [&](int x, int y) { return (test::PixelAt(desktop, x, y) & 0xFFFFFFu) == 0xFFFFFFu; };
        // The outside probes start from the middle of a side, so that each of them tests one edge
        // and cannot pass merely by missing a corner.
        const int midX = r.x + r.w / 2;
        const int midY = r.y + r.h / 2;
        // Every corner inside the rectangle lies on the drawn button...
        EXPECT_TRUE(white(r.x + 1, r.y + 1));
        // With strict edges, x + 1 and x + w - 1 are the outermost columns that still count as
        // inside, and the same holds for the rows. If these four points are white, a click at the
        // limits of the rectangle also hits the drawn button.
        EXPECT_TRUE(white(r.x + r.w - 1, r.y + 1));
        EXPECT_TRUE(white(r.x + 1, r.y + r.h - 1));
        EXPECT_TRUE(white(r.x + r.w - 1, r.y + r.h - 1));
        // ...and the drawn button ends within a pixel of the rectangle.
        EXPECT_FALSE(white(r.x - 2, midY));
        EXPECT_FALSE(white(r.x + r.w + 2, midY));
        EXPECT_FALSE(white(midX, r.y - 2));
        EXPECT_FALSE(white(midX, r.y + r.h + 2));
        SDL_FreeSurface(desktop);
    }
}

TEST(StartButton, NarrowDesktopUsesTheBarsAboveAndBelow)
{
    // 1280x1024: scale 1.6, the picture 1280x960 with a 32 pixel bar on top.
    const SDL_Rect button = CFramework::ComputeStartButton(1280, 1024);
    // The exact values are 896, 867.2, 256 and 76.8. The rectangle holds whole pixels, so each may
    // be off by one.
    EXPECT_NEAR(560 * 1.6, button.x, 1);
    EXPECT_NEAR(32 + 522 * 1.6, button.y, 1);
    EXPECT_NEAR(160 * 1.6, button.w, 1);
    EXPECT_NEAR(48 * 1.6, button.h, 1);
    // Logical y 525, just below the button's top edge: inside only when the
    // bar above the picture is counted.
    EXPECT_TRUE(CGame::PointerOnButton(button, 1024, 32 + 525 * 16 / 10));
    // 525 * 16 / 10 is 840, which lies above the button's top edge at about 867; adding the 32
    // pixel bar gives 872, just inside. The x of 1024 is logical 640, the middle of the button, so
    // only y decides.
    EXPECT_FALSE(CGame::PointerOnButton(button, 1024, 525 * 16 / 10));
}

// ------------------------------------------------------------ pointer on button

TEST(StartButton, PointerOnButtonHasStrictEdges)
{
    const SDL_Rect button{716, 668, 205, 61};
    struct Case
    {
        int x;
        int y;
        bool inside;
    };
    // Inside means x from 717 to 920 and y from 669 to 728: the left and top values 716 and 668
    // are excluded, and so are 716 + 205 = 921 and 668 + 61 = 729.
    const Case cases[] = {
        {800, 700, true},  {716, 700, false}, {717, 700, true},  {920, 700, true},
        {921, 700, false}, {800, 668, false}, {800, 669, true},  {800, 728, true},
        {800, 729, false}, {717, 669, true},  {920, 728, true},  {716, 668, false},
        {921, 729, false}, {0, 0, false},     {-5, 700, false},  {800, 2000, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(c.inside, CGame::PointerOnButton(button, c.x, c.y));
    }
}

TEST(StartButton, AnEmptyButtonHasNoInside)
{
    // What the game keeps when the desktop size could not be read.
    const SDL_Rect none{0, 0, 0, 0};
    // No number is both greater than 0 and less than 0 + 0, so even a pointer at 0,0 must not
    // start the game. The loop also tries the neighbours on each side.
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y)
            EXPECT_FALSE(CGame::PointerOnButton(none, x, y)) << x << "," << y;
    const SDL_Rect onePixel{10, 10, 1, 1};
    EXPECT_FALSE(CGame::PointerOnButton(onePixel, 10, 10)) << "strict edges leave a 1x1 button no inside";
}

// ------------------------------------------------------------ framework

class FrameworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test can overwrite or
        // remove bitmaps outside the temporary folder.
        ASSERT_TRUE(folder.entered);
        CFramework::DestroyInstance();
        framework = CFramework::GetInstance();
    }
    // Shutdown has to come before the destroy, while the framework still holds the pointers to its
    // window and surfaces. It also cleans up after a test that stopped at a failed ASSERT, and it
    // may follow a Shutdown made by the test itself.
    void TearDown() override
    {
        CFramework::GetInstance()->Shutdown();
        CFramework::DestroyInstance();
    }

    // As members these two are built before SetUp and destroyed after TearDown, so the game's
    // files and the unset display variables last for the framework's whole life.
    NoDisplay noDisplay;
    GameFolder folder;
    CFramework* framework = nullptr;
};

TEST_F(FrameworkTest, InitPreparesDisplaySoundFontsAndCursorImages)
{
    ASSERT_TRUE(framework->Init());

    ASSERT_NE(nullptr, framework->window);
    EXPECT_STREQ("Ombrelux", SDL_GetWindowTitle(framework->window));
    EXPECT_NE(0u, SDL_GetWindowFlags(framework->window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    ASSERT_NE(nullptr, framework->renderer);
    int logicalW = 0;
    int logicalH = 0;
    SDL_RenderGetLogicalSize(framework->renderer, &logicalW, &logicalH);
    EXPECT_EQ(800, logicalW);
    EXPECT_EQ(600, logicalH);

    ASSERT_NE(nullptr, framework->screen);
    EXPECT_EQ(800, framework->screen->w);
    EXPECT_EQ(600, framework->screen->h);
    EXPECT_EQ(32, framework->screen->format->BitsPerPixel);
    // These masks describe the same ARGB8888 layout that the texture is checked for below, so back
    // buffer and texture agree on where each colour byte lies.
    EXPECT_EQ(0x00FF0000u, framework->screen->format->Rmask);
    EXPECT_EQ(0x0000FF00u, framework->screen->format->Gmask);
    EXPECT_EQ(0x000000FFu, framework->screen->format->Bmask);
    EXPECT_EQ(0xFF000000u, framework->screen->format->Amask);

    ASSERT_NE(nullptr, framework->texture);
    Uint32 format = 0;
    int access = 0;
    int w = 0;
    int h = 0;
    SDL_QueryTexture(framework->texture, &format, &access, &w, &h);
    EXPECT_EQ(static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888), format);
    EXPECT_EQ(SDL_TEXTUREACCESS_STREAMING, access);
    EXPECT_EQ(800, w);
    EXPECT_EQ(600, h);
    EXPECT_NE(nullptr, framework->keyState);

    SDL_DisplayMode mode;
    ASSERT_EQ(0, SDL_GetDesktopDisplayMode(0, &mode));
    EXPECT_EQ(0, framework->desktopRect.x);
    EXPECT_EQ(0, framework->desktopRect.y);
    EXPECT_EQ(mode.w, framework->desktopRect.w);
    EXPECT_EQ(mode.h, framework->desktopRect.h);
    // The expected button is computed from the desktop mode SDL reports, so the test holds for
    // whatever size the machine or the headless driver has.
    const SDL_Rect expected = CFramework::ComputeStartButton(mode.w, mode.h);
    EXPECT_EQ(expected.x, framework->startButton.x);
    EXPECT_EQ(expected.y, framework->startButton.y);
    EXPECT_EQ(expected.w, framework->startButton.w);
    EXPECT_EQ(expected.h, framework->startButton.h);

    int frequency = 0;
    Uint16 audioFormat = 0;
    int channels = 0;
    // Mix_QuerySpec returns how many times the device was opened, so 1 also rules out a second
    // opening that a single close would not undo.
    EXPECT_EQ(1, Mix_QuerySpec(&frequency, &audioFormat, &channels)) << "the audio device is open";
    CMyFont* fonts = CMyFont::GetInstance();
    EXPECT_TRUE(fonts->loaded);
    EXPECT_NE(nullptr, fonts->smallFont);
    EXPECT_NE(nullptr, fonts->largeFont);

    // Both cursor images loaded and keyed on magenta; the headless driver has
    // no cursors of its own, so none is made from them.
    ASSERT_NE(nullptr, framework->handCursorImage);
    ASSERT_NE(nullptr, framework->arrowCursorImage);
    Uint32 key = 0;
    EXPECT_EQ(0, SDL_GetColorKey(framework->handCursorImage, &key));
    // A colour key is a pixel value in the surface's own format, so magenta is mapped through the
    // image's format before the comparison.
    EXPECT_EQ(SDL_MapRGB(framework->handCursorImage->format, 255, 0, 255), key);
    EXPECT_EQ(0, SDL_GetColorKey(framework->arrowCursorImage, &key));
    EXPECT_EQ(nullptr, SDL_GetDefaultCursor());
    EXPECT_EQ(nullptr, framework->handCursor);
    EXPECT_EQ(nullptr, framework->arrowCursor);
}

TEST_F(FrameworkTest, PresentShowsTheBackBufferOnTheWindow)
{
    ASSERT_TRUE(framework->Init());
    SDL_Surface* screen = framework->screen;
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 200, 30, 40));
    // Two different halves reveal a mirrored, shifted or partly copied picture, which a single
    // colour would hide.
    SDL_Rect rightHalf{400, 0, 400, 600};
    SDL_FillRect(screen, &rightHalf, SDL_MapRGB(screen->format, 10, 60, 220));
    framework->Present();

    int outW = 0;
    int outH = 0;
    ASSERT_EQ(0, SDL_GetRendererOutputSize(framework->renderer, &outW, &outH));
    // One 32-bit pixel for each window pixel and no padding: a row is outW * 4 bytes, and pixel
    // x,y lies at y * outW + x.
    std::vector<Uint32> pixels(static_cast<std::size_t>(outW) * outH);
    // Read in window pixels, not through the logical size.
    SDL_RenderSetLogicalSize(framework->renderer, 0, 0);
    // A null viewport means the whole output, so the bars are read as well and the array index
    // matches the window position.
    SDL_RenderSetViewport(framework->renderer, nullptr);
    ASSERT_EQ(0, SDL_RenderReadPixels(framework->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                      outW * 4))
        << SDL_GetError();
    // The letterbox is worked out again by hand: the smaller ratio sets the scale and the rest is
    // split into two equal bars. On a 1024x768 output the scale is 1.28 without bars, so logical
    // 200,300 is read at 256,384.
    const float scale = std::min(outW / 800.0f, outH / 600.0f);
    const int barX = static_cast<int>((outW - 800 * scale) / 2);
    const int barY = static_cast<int>((outH - 600 * scale) / 2);
    auto at = [&](int logicalX, int logicalY) {
        const int x = barX + static_cast<int>(logicalX * scale);
        const int y = barY + static_cast<int>(logicalY * scale);
        return pixels[static_cast<std::size_t>(y) * outW + x] & 0x00FFFFFFu;
    };
    // 200, 30, 40 is C81E28 in hex and 10, 60, 220 is 0A3CDC. The points five pixels from two
    // opposite corners check that the picture reaches its outer edges.
    EXPECT_EQ(0xC81E28u, at(200, 300)) << std::hex << "left half";
    EXPECT_EQ(0x0A3CDCu, at(600, 300)) << std::hex << "right half";
    EXPECT_EQ(0xC81E28u, at(5, 5)) << std::hex;
    EXPECT_EQ(0x0A3CDCu, at(795, 595)) << std::hex;
}

TEST_F(FrameworkTest, ShutdownReleasesEverythingAndMayRunTwice)
{
    ASSERT_TRUE(framework->Init());
    CMySound::GetInstance()->frequency = 11025; // marks the live instance
    framework->Shutdown();

    EXPECT_EQ(nullptr, framework->screen);
    EXPECT_EQ(nullptr, framework->texture);
    EXPECT_EQ(nullptr, framework->renderer);
    EXPECT_EQ(nullptr, framework->window);
    EXPECT_EQ(nullptr, framework->handCursorImage);
    EXPECT_EQ(nullptr, framework->arrowCursorImage);
    EXPECT_EQ(nullptr, framework->handCursor);
    EXPECT_EQ(nullptr, framework->arrowCursor);
    // SDL_WasInit returns the subsystems of the mask that are still running, so 0 means that none
    // of them was left open.
    EXPECT_EQ(0u, SDL_WasInit(SDL_INIT_EVERYTHING)) << "SDL has quit";
    EXPECT_EQ(0, TTF_WasInit());
    EXPECT_EQ(0, Mix_QuerySpec(nullptr, nullptr, nullptr)) << "the audio device is closed";

    framework->Shutdown();
    EXPECT_EQ(nullptr, framework->window);

    // GetInstance builds a new object here, so 44100 is the constructor's value; had Shutdown kept
    // the old instance, the 11025 set above would be read.
    EXPECT_EQ(44100, CMySound::GetInstance()->frequency) << "the sound singleton was destroyed";
    EXPECT_FALSE(CMyFont::GetInstance()->loaded) << "the font singleton was destroyed";

    // The same process can start the framework again.
    ASSERT_TRUE(framework->Init());
    // The font check above has already created an unloaded CMyFont, so this start also shows that
    // Init loads the fonts into an instance that exists.
    EXPECT_NE(nullptr, framework->screen);
    EXPECT_TRUE(CMyFont::GetInstance()->loaded);
}

TEST_F(FrameworkTest, ShutdownOfAFrameworkThatNeverStartedIsHarmless)
{
    // SetUp creates the framework without Init, so both calls find nothing to release. TearDown
    // adds a third.
    framework->Shutdown();
    framework->Shutdown();
    EXPECT_EQ(nullptr, framework->window);
    EXPECT_EQ(nullptr, framework->screen);
}

// InitCursors on its own, before SDL's video is up (no cursors can be made,
// as under the headless driver): which bitmaps load, which reports appear,
// and the code that makes start-up fail.
TEST_F(FrameworkTest, CursorBitmapsThatDoNotLoadGiveTheirCodes)
{
    // Both texts stop after the label, because the detail that follows differs with the reason for
    // the failure.
    const std::string handReport = "Mouse Zeiger Bitmap \"Hand\" konnte nicht geladen werden!\nFehler: ";
    const std::string arrowReport = "Mouse Zeiger Bitmap \"Pfeil\" konnte nicht geladen werden!\nFehler: ";
    struct Case
    {
        const char* name;
        bool handMissing;
        bool arrowMissing;
        bool handGarbage;
        int code;
    };
    // A failed hand does not end the loading. With both files missing the arrow's code is
    // returned, so the later failure replaces the earlier one, and only the two reports show that
    // the hand failed as well.
    const Case cases[] = {
        {"both there", false, false, false, CURSOR_OK},
        {"hand missing", true, false, false, CURSOR_HAND_IMAGE_FAILED},
        {"hand not a bitmap", false, false, true, CURSOR_HAND_IMAGE_FAILED},
        {"arrow missing", false, true, false, CURSOR_ARROW_IMAGE_FAILED},
        {"both missing", true, true, false, CURSOR_ARROW_IMAGE_FAILED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both files are written anew in each round, since the case before may have removed one or
        // filled it with text. The case's own damage is done afterwards.
        test::WriteSolidBmp("ImgData/cur_hand.bmp", 32, 32, 255, 0, 255);
        test::WriteSolidBmp("ImgData/cur_std.bmp", 32, 32, 255, 0, 255);
        if (c.handMissing)
            std::remove("ImgData/cur_hand.bmp");
        if (c.arrowMissing)
            std::remove("ImgData/cur_std.bmp");
        if (c.handGarbage)
            test::WriteFile("ImgData/cur_hand.bmp", "this is no bitmap at all");

        testing::internal::CaptureStderr();
        const int code = framework->InitCursors();
        const std::string err = testing::internal::GetCapturedStderr();

        EXPECT_EQ(c.code, code);
        const bool handFailed = c.handMissing || c.handGarbage;
        EXPECT_EQ(handFailed, err.find(handReport) != std::string::npos) << err;
        EXPECT_EQ(c.arrowMissing, err.find(arrowReport) != std::string::npos) << err;
        // The order can be compared only when both reports are there; find returns npos for a
        // missing one, which is greater than any position.
        if (handFailed && c.arrowMissing)
        {
            EXPECT_LT(err.find(handReport), err.find(arrowReport)) << "the hand is tried first";
        }
        EXPECT_EQ(handFailed, framework->handCursorImage == nullptr);
        EXPECT_EQ(c.arrowMissing, framework->arrowCursorImage == nullptr) << "the arrow loads even after the hand failed";
        // Releases this round's images and sets their pointers back to null, so the null checks of
        // the next round judge its own loading and not a leftover.
        framework->Shutdown();
    }
}

} // namespace
