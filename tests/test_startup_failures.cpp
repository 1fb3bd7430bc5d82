// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up failures of the real program, run as a child in a folder of game
// files with one thing missing or broken: the report on standard error, the
// order in which start-up gives up, and exit status 1.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace
{

const std::string SCORE_FOLDER = std::string(OMBRELUX_DATA_DIR) + "/Kvimbo/score";

class StartupFailure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::MakeTempDir();
        test::MakeGameFolder(dir);
    }
    void TearDown() override { test::RemoveTree(dir); }

    void Remove(const std::string& file) { ASSERT_EQ(0, std::remove((dir + "/" + file).c_str())) << file; }
    void Replace(const std::string& file, const std::string& bytes) { test::WriteFile(dir + "/" + file, bytes); }

    std::string dir;
};

// Every report of a failed start-up, so a test can say which must not appear.
const char* const START_REPORTS[] = {
    "SDL konnte nicht initialisiert werden!",
    "Konnte SDL_mixer nicht starten!",
    "Konnte Schriftart nicht laden!",
    "Mouse Zeiger Bitmap",
    "Datenbank",
    "Konnte Sound-Datei nicht laden!",
    "Fehler beim Laden der Bitmap",
};

// Checks that the only start-up report in err is the expected one.
::testing::AssertionResult OnlyReport(const std::string& err, const std::string& expected)
{
    if (err.find(expected) == std::string::npos)
        return ::testing::AssertionFailure() << "expected the report \"" << expected << "\", got:\n" << err;
    for (const char* other : START_REPORTS)
        if (expected.find(other) == std::string::npos && err.find(other) != std::string::npos)
            return ::testing::AssertionFailure() << "start-up went on to \"" << other << "\":\n" << err;
    return ::testing::AssertionSuccess();
}

TEST_F(StartupFailure, MissingOrBrokenFontEndsStartBeforeTheDatabase)
{
    // The test build's score folder does not exist, so a start that reached
    // the database would say so on standard error; and the game never makes
    // the folder or the file itself.
    const bool scoreFolderThere = test::FileExists(SCORE_FOLDER);
    for (const bool broken : {false, true})
    {
        SCOPED_TRACE(broken ? "font broken" : "font missing");
        if (broken)
            Replace("fonts/FreeSans.ttf", "not a TrueType font");
        else
            Remove("fonts/FreeSans.ttf");

        const test::RunResult run = test::RunGame(dir);
        EXPECT_EQ(1, run.status) << run.errorOutput;
        EXPECT_EQ(0u, run.errorOutput.find("Konnte Schriftart nicht laden!\nFehler: ")) << run.errorOutput;
        EXPECT_TRUE(OnlyReport(run.errorOutput, "Konnte Schriftart nicht laden!"));
        if (!scoreFolderThere)
        {
            EXPECT_FALSE(test::FileExists(SCORE_FOLDER + "/scores.db"));
            EXPECT_FALSE(test::FileExists(SCORE_FOLDER));
        }
    }
}

TEST_F(StartupFailure, CursorBitmapsAreEachReportedAndFatal)
{
    const std::string hand = "Mouse Zeiger Bitmap \"Hand\" konnte nicht geladen werden!\nFehler: ";
    const std::string arrow = "Mouse Zeiger Bitmap \"Pfeil\" konnte nicht geladen werden!\nFehler: ";
    struct Case
    {
        const char* name;
        std::vector<std::string> removed;
        bool handReported;
        bool arrowReported;
    };
    const Case cases[] = {
        {"hand missing", {"ImgData/cur_hand.bmp"}, true, false},
        {"arrow missing", {"ImgData/cur_std.bmp"}, false, true},
        {"both missing", {"ImgData/cur_hand.bmp", "ImgData/cur_std.bmp"}, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::MakeGameFolder(dir);
        for (const std::string& file : c.removed)
            Remove(file);

        const test::RunResult run = test::RunGame(dir);
        EXPECT_EQ(1, run.status) << run.errorOutput;
        const std::size_t handAt = run.errorOutput.find(hand);
        const std::size_t arrowAt = run.errorOutput.find(arrow);
        EXPECT_EQ(c.handReported, handAt != std::string::npos) << run.errorOutput;
        EXPECT_EQ(c.arrowReported, arrowAt != std::string::npos) << run.errorOutput;
        if (c.handReported && c.arrowReported)
        {
            EXPECT_LT(handAt, arrowAt) << "the hand first, then the arrow is still tried";
        }
        EXPECT_EQ(std::string::npos, run.errorOutput.find("Datenbank")) << "no game was loaded";
    }
}

// Every picture the game loads, the cursors aside (they have their own
// reports above).
std::vector<std::string> Pictures()
{
    std::vector<std::string> pictures;
    for (const std::string& file : test::GameFiles())
        if (file.rfind("ImgData/", 0) == 0 && file.find("cur_") == std::string::npos)
            pictures.push_back(file);
    return pictures;
}

class MissingPicture : public StartupFailure, public ::testing::WithParamInterface<std::string>
{
};

TEST_P(MissingPicture, IsFatalAndNamed)
{
    const std::string picture = GetParam();
    Remove(picture);
    const test::RunResult run = test::RunGame(dir);
    EXPECT_EQ(1, run.status) << run.errorOutput;
    const std::string report = "Fehler beim Laden der Bitmap: " + picture + "\nFehler: ";
    EXPECT_NE(std::string::npos, run.errorOutput.find(report)) << run.errorOutput;
    EXPECT_EQ(std::string::npos, run.errorOutput.find("Konnte")) << run.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, MissingPicture, ::testing::ValuesIn(Pictures()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param.substr(info.param.find('/') + 1);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST_F(StartupFailure, SheetNarrowerThanOneFrameIsRejected)
{
    struct Case
    {
        const char* file;
        int width;
        int height;
    };
    const Case cases[] = {
        {"ImgData/lives.bmp", 100, 40},   // frames 128 wide
        {"ImgData/apple5.bmp", 63, 256},  // frames 64 wide
        {"ImgData/witchey.bmp", 1, 320},  // frames 204 wide
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        test::MakeGameFolder(dir);
        test::WriteSheet(dir + "/" + c.file, c.width, c.height);
        const test::RunResult run = test::RunGame(dir);
        EXPECT_EQ(1, run.status) << run.errorOutput;
        const std::string report = std::string("Fehler beim Laden der Bitmap: ") + c.file + "\nFehler: ";
        EXPECT_NE(std::string::npos, run.errorOutput.find(report)) << run.errorOutput;
    }
}

TEST_F(StartupFailure, MissingOrBrokenSoundIsFatalAndNamed)
{
    struct Case
    {
        const char* file;
        bool broken;
    };
    const Case cases[] = {
        {"Sound/sound.wav", false}, {"Sound/boing.wav", false}, {"Sound/success.wav", false},
        {"Sound/fail.wav", false},  {"Sound/fail.wav", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.broken ? " broken" : " missing"));
        test::MakeGameFolder(dir);
        if (c.broken)
            Replace(c.file, "RIFF but nothing else");
        else
            Remove(c.file);
        const test::RunResult run = test::RunGame(dir);
        EXPECT_EQ(1, run.status) << run.errorOutput;
        // The path of the file, not the library's words, and nothing after it.
        const std::string line = std::string("Konnte Sound-Datei nicht laden!\nFehler: ") + c.file + "\n";
        const std::size_t at = run.errorOutput.find(line);
        ASSERT_NE(std::string::npos, at) << run.errorOutput;
        EXPECT_EQ(run.errorOutput.size(), at + line.size()) << run.errorOutput;
        EXPECT_EQ(std::string::npos, run.errorOutput.find("Bitmap")) << "sounds load before the pictures";
    }
}

TEST_F(StartupFailure, NoVideoEndsStartAtOnce)
{
    Remove("fonts/FreeSans.ttf"); // never reached
    const test::RunResult run = test::RunGame(dir, "SDL_VIDEODRIVER=nonexistent");
    EXPECT_EQ(1, run.status) << run.errorOutput;
    EXPECT_EQ(0u, run.errorOutput.find("SDL konnte nicht initialisiert werden!\nFehler: ")) << run.errorOutput;
    EXPECT_TRUE(OnlyReport(run.errorOutput, "SDL konnte nicht initialisiert werden!"));
}

TEST_F(StartupFailure, WithoutADisplayStartFailsUnlessADriverIsNamed)
{
    // No display and no driver named: SDL falls back to its offscreen driver,
    // which shows nothing, and the start ends at once, before any window,
    // sound or score. The sound file is missing so that a start which went
    // on would end there instead of running unseen.
    Remove("Sound/boing.wav");
    const bool scoreFolderThere = test::FileExists(SCORE_FOLDER);
    for (const char* environment : {"env -u SDL_VIDEODRIVER", "SDL_VIDEODRIVER="})
    {
        SCOPED_TRACE(environment);
        const test::RunResult run = test::RunGame(dir, environment);
        EXPECT_EQ(1, run.status) << run.errorOutput;
        // Before it, the libraries SDL probes for a display may have written
        // lines of their own.
        const std::string report = "SDL konnte nicht initialisiert werden!\nFehler: kein Bildschirm gefunden\n";
        ASSERT_GE(run.errorOutput.size(), report.size()) << run.errorOutput;
        EXPECT_EQ(report, run.errorOutput.substr(run.errorOutput.size() - report.size()));
        EXPECT_TRUE(OnlyReport(run.errorOutput, "SDL konnte nicht initialisiert werden!"));
        if (!scoreFolderThere)
        {
            EXPECT_FALSE(test::FileExists(SCORE_FOLDER)) << "the score folder is left alone";
        }
    }

    // A driver the user names is taken as asked, also one that shows
    // nothing: the start goes on to the missing sound. (The offscreen
    // driver's window comes from Mesa's EGL, which keeps blocks of libraries
    // it has already unloaded when the process ends; a sanitizer build would
    // report them as leaks of no module at all, so its leak check is off
    // for that one run.)
    for (const char* environment : {"SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0:abort_on_error=1",
                                     "SDL_VIDEODRIVER=dummy"})
    {
        SCOPED_TRACE(environment);
        const test::RunResult run = test::RunGame(dir, environment);
        EXPECT_EQ(1, run.status) << run.errorOutput;
        const std::string line = "Konnte Sound-Datei nicht laden!\nFehler: Sound/boing.wav\n";
        ASSERT_GE(run.errorOutput.size(), line.size()) << run.errorOutput;
        EXPECT_EQ(line, run.errorOutput.substr(run.errorOutput.size() - line.size()));
        EXPECT_EQ(std::string::npos, run.errorOutput.find("SDL konnte")) << run.errorOutput;
    }
}

TEST_F(StartupFailure, AnUnknownAudioDriverStopsSDLItself)
{
    // SDL starts its audio together with the video, so an audio driver that
    // does not exist fails the first step already.
    const test::RunResult run = test::RunGame(dir, "SDL_AUDIODRIVER=nonexistent");
    EXPECT_EQ(1, run.status) << run.errorOutput;
    EXPECT_EQ(0u, run.errorOutput.find("SDL konnte nicht initialisiert werden!\nFehler: ")) << run.errorOutput;
    EXPECT_TRUE(OnlyReport(run.errorOutput, "SDL konnte nicht initialisiert werden!"));
}

TEST_F(StartupFailure, AnAudioDeviceThatDoesNotOpenEndsStartBeforeTheFonts)
{
    // SDL's disk driver starts, but its device cannot write where it is told.
    Remove("fonts/FreeSans.ttf"); // never reached
    const test::RunResult run =
        test::RunGame(dir, "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/nonexistent-ombrelux/folder/audio.raw");
    if (run.errorOutput.find("'disk' not available") != std::string::npos)
        GTEST_SKIP() << "this SDL has no disk audio driver";
    EXPECT_EQ(1, run.status) << run.errorOutput;
    EXPECT_EQ(0u, run.errorOutput.find("Konnte SDL_mixer nicht starten! Fehler: ")) << run.errorOutput;
    EXPECT_EQ(std::string::npos, run.errorOutput.find("Konnte SDL_mixer nicht starten!\n"))
        << "the printed line has a blank where the box has its line break";
    EXPECT_TRUE(OnlyReport(run.errorOutput, "Konnte SDL_mixer nicht starten!"));
}

TEST_F(StartupFailure, FontIsLoadedBeforeTheCursors)
{
    Remove("fonts/FreeSans.ttf");
    Remove("ImgData/cur_hand.bmp");
    Remove("ImgData/cur_std.bmp");
    const test::RunResult run = test::RunGame(dir);
    EXPECT_EQ(1, run.status) << run.errorOutput;
    EXPECT_TRUE(OnlyReport(run.errorOutput, "Konnte Schriftart nicht laden!"));
}

// Runs the game with arguments. One that starts is asked to quit the way
// the desktop does (SIGTERM, which SDL turns into a quit request) once it is
// up and has run for a second. The status is 128 + signal when it had to be
// killed.
test::RunResult RunWithArguments(const std::string& dir, const std::string& arguments)
{
    const std::string errFile = dir + "/.stderr-arguments.txt";
    std::ostringstream command;
    command << "cd '" << dir << "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy "
            << "SDL_AUDIODRIVER=dummy bash '" << OMBRELUX_QUIT_WHEN_RUNNING << "' '" << OMBRELUX_GAME_EXE << "' "
            << arguments << " </dev/null >/dev/null 2>'" << errFile << "'";
    const int raw = std::system(command.str().c_str());
    test::RunResult result{-1, test::ReadFile(errFile)};
    if (raw != -1 && WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    else if (raw != -1 && WIFSIGNALED(raw))
        result.status = 128 + WTERMSIG(raw);
    return result;
}

// The report of an unusable score folder depends on the machine, not on
// the arguments: leave its lines out when comparing.
std::string WithoutDatabaseLines(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    std::string out;
    while (std::getline(in, line))
        if (line.find("Datenbank") == std::string::npos)
            out += line + "\n";
    return out;
}

TEST_F(StartupFailure, CommandLineArgumentsAreIgnored)
{
    const std::string arguments = "--help -v --fullscreen=0 'zwei Worte' -- 42";

    // A start that fails fails the same way.
    Remove("Sound/boing.wav");
    const test::RunResult failedPlain = RunWithArguments(dir, "");
    const test::RunResult failedWith = RunWithArguments(dir, arguments);
    EXPECT_EQ(1, failedPlain.status) << failedPlain.errorOutput;
    EXPECT_EQ(1, failedWith.status) << failedWith.errorOutput;
    EXPECT_EQ(WithoutDatabaseLines(failedPlain.errorOutput), WithoutDatabaseLines(failedWith.errorOutput));

    // A start that succeeds runs until asked to quit, and then ends normally.
    test::MakeGameFolder(dir);
    const test::RunResult plain = RunWithArguments(dir, "");
    const test::RunResult with = RunWithArguments(dir, arguments);
    EXPECT_EQ(0, plain.status) << plain.errorOutput;
    EXPECT_EQ(0, with.status) << with.errorOutput;
    EXPECT_EQ("", WithoutDatabaseLines(plain.errorOutput));
    EXPECT_EQ("", WithoutDatabaseLines(with.errorOutput));
}

} // namespace
