// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

// Shared helpers of the tests: small fixture files, a game folder with every
// file the game loads, a tick source the tests set, and running the real
// executable as a child process.
namespace test
{

// A fresh empty folder below the system's temporary folder.
std::string MakeTempDir();
void RemoveTree(const std::string& path);
bool FileExists(const std::string& path);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// A 32-bit bitmap (ARGB8888, opaque) of the given size; frame n of a sheet
// with the given frame size is filled with FrameColour(n), so tests can tell
// frames apart. frameW/frameH 0: one colour over the whole image.
void WriteSheet(const std::string& path, int width, int height, int frameW = 0, int frameH = 0);
Uint32 FrameColour(int n);
// A bitmap of one colour; magenta gives a fully transparent keyed sheet.
void WriteSolidBmp(const std::string& path, int width, int height, Uint8 r, Uint8 g, Uint8 b);
// A short 16-bit PCM WAV file of silence.
void WriteWav(const std::string& path, int milliseconds = 50);

// Every file the game loads, with the right geometry, in dir: ImgData/,
// Sound/ and fonts/ (the font copied from Debian's FreeSans).
void MakeGameFolder(const std::string& dir);
// The list of every file MakeGameFolder writes, relative to the folder.
std::vector<std::string> GameFiles();

// The frame clock of the tests: ticks in milliseconds, set by the test.
void SetTicks(Uint64 ms);
void AdvanceTicks(Uint64 ms);
Uint64 TestTicks();

// The calendar second of the tests (what the game reseeds its random numbers
// with), set by the test.
void SetCalendarSecond(Uint32 second);
Uint32 TestCalendarSecond();
// The first second from `from` on whose seed makes the generator's first
// number come out as wanted modulo modulus: the draw of a reseeding with the
// calendar second alone.
Uint32 CalendarSecondDrawing(int wanted, int modulus, Uint32 from = 1);

// The score file's deadline clock in the test's hand while the object lives
// (one at a time): it reads Time() milliseconds after the moment it was
// made, stands still unless Set, and moves on by step milliseconds after
// each look. onLook, when set, is told the time of each look before the
// game gets it: a test lets go of a lock there at a given moment of a wait.
class DeadlineClockInHand
{
public:
    explicit DeadlineClockInHand(long long stepMs = 0);
    ~DeadlineClockInHand();
    DeadlineClockInHand(const DeadlineClockInHand&) = delete;
    DeadlineClockInHand& operator=(const DeadlineClockInHand&) = delete;

    void Set(long long ms);
    long long Time() const;
    // How often the game looked at the clock so far.
    int Looks() const;

    std::function<void(long long ms)> onLook;
};

// Runs the game executable in dir under the dummy drivers, without a display.
// Returns the exit status (128 + signal when killed by a signal, 124 on time-out).
struct RunResult
{
    int status;
    std::string errorOutput;
};
RunResult RunGame(const std::string& dir, const std::string& extraEnv = "", int timeoutSeconds = 20);

// Takes a variable out of the environment for the lifetime of the object.
class EnvUnset
{
public:
    explicit EnvUnset(const char* name);
    ~EnvUnset();
    EnvUnset(const EnvUnset&) = delete;
    EnvUnset& operator=(const EnvUnset&) = delete;

private:
    const char* name;
    bool had = false;
    std::string old;
};

// Reads a pixel of a 32-bit surface.
Uint32 PixelAt(SDL_Surface* surface, int x, int y);

} // namespace test
