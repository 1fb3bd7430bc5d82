// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "scores/DeadlineClock.h"

namespace test
{

// Supplies what the tests stand on: temporary folders, a game folder of generated pictures and
// sounds, clocks that move on demand, and a way to run the game as a separate process. The SHEETS
// and SOUNDS tables feed both GameFiles and MakeGameFolder, so a new entry reaches the list and
// the folder together. The steered clocks are plain functions over file-level variables; these
// belong to the whole process and keep their values from one test to the next until they are set
// again.
std::string MakeTempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/ombrelux-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with a zero byte
    // at its end.
    if (mkdtemp(buffer.data()) == nullptr)
        std::abort();
    return std::string(buffer.data());
}

void RemoveTree(const std::string& path)
{
    // Refuses very short paths, such as the empty one of a fixture whose SetUp did not get far,
    // before anything is deleted recursively.
    if (path.size() < 8)
        return;
    // Rights are given back first, as rm cannot empty a folder that a test has made unwritable.
    // The path stands in single quotes and must not contain one.
    std::string command = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as "", the same as an empty one.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

static void MakeDirs(const std::string& path)
{
    std::string command = "mkdir -p '" + path + "'";
    if (std::system(command.c_str()) != 0)
        std::abort();
}

// n = 3 gives 50, 179 and 49, that is 0xFF32B331. Red fits its byte up to n = 23 and wraps after
// that.
Uint32 FrameColour(int n)
{
    // Distinct, opaque, never magenta.
    const Uint8 r = static_cast<Uint8>(20 + 10 * n);
    const Uint8 g = static_cast<Uint8>(200 - 7 * n);
    const Uint8 b = static_cast<Uint8>(40 + 3 * n);
    return 0xFF000000u | (Uint32(r) << 16) | (Uint32(g) << 8) | b;
}

static SDL_Surface* NewSurface(int width, int height)
{
    return SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
}

void WriteSheet(const std::string& path, int width, int height, int frameW, int frameH)
{
    SDL_Surface* surface = NewSurface(width, height);
    const int perRow = frameW > 0 ? width / frameW : 1;
    for (int y = 0; y < height; ++y)
    {
        // The pitch counts bytes and may exceed the visible width, so the row is found by bytes
        // and then read as pixels.
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < width; ++x)
        {
            int n = 0;
            // In a sheet 320 wide with 64 by 64 frames, five fit in a row, and pixel (70, 130)
            // lies in frame 2 * 5 + 1 = 11. Without a frame size the whole picture has the colour
            // of frame 0.
            if (frameW > 0 && frameH > 0)
                n = (y / frameH) * perRow + x / frameW;
            row[x] = FrameColour(n);
        }
    }
    SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
}

void WriteSolidBmp(const std::string& path, int width, int height, Uint8 r, Uint8 g, Uint8 b)
{
    SDL_Surface* surface = NewSurface(width, height);
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, r, g, b, 255));
    SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
}

static void PutLE(std::string& out, Uint32 value, int bytes)
{
    // Low byte first on any machine: 44100 is 0xAC44 and is written as 44 AC.
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void WriteWav(const std::string& path, int milliseconds)
{
    const Uint32 rate = 44100;
    // 100 milliseconds make 4410 samples and, at two bytes each, 8820 bytes of data.
    const Uint32 samples = rate * static_cast<Uint32>(milliseconds) / 1000;
    const Uint32 dataBytes = samples * 2;
    std::string out = "RIFF";
    // The RIFF size leaves out its own first eight bytes: 36 bytes of the header follow them, then
    // the data.
    PutLE(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    PutLE(out, 16, 4);
    PutLE(out, 1, 2);        // PCM
    PutLE(out, 1, 2);        // mono
    PutLE(out, rate, 4);
    PutLE(out, rate * 2, 4); // bytes per second
    PutLE(out, 2, 2);        // block align
    PutLE(out, 16, 2);       // bits
    out += "data";
    PutLE(out, dataBytes, 4);
    // Zero samples are silence in 16-bit PCM.
    out.append(dataBytes, '\0');
    WriteFile(path, out);
}

// One picture of the game folder; a frame size of 0 by 0 marks a single image instead of a sheet.
struct SheetFile
{
    const char* path;
    int width;
    int height;
    int frameW;
    int frameH;
};

// Geometry of every picture the game loads; multi-row sheets on purpose,
// so frame addressing across rows is exercised.
static const SheetFile SHEETS[] = {
    {"ImgData/witchey.bmp", 408, 640, 204, 320},
    {"ImgData/flashbgr.bmp", 32, 32, 0, 0},
    {"ImgData/baum.bmp", 800, 600, 0, 0},
    {"ImgData/gameover2.bmp", 800, 600, 0, 0},
    {"ImgData/apple5.bmp", 320, 256, 64, 64},
    {"ImgData/bonus3.bmp", 192, 128, 64, 64},
    {"ImgData/pferdleft.bmp", 540, 422, 270, 211},
    {"ImgData/pferdright.bmp", 540, 422, 270, 211},
    {"ImgData/lives.bmp", 256, 80, 128, 40},
    {"ImgData/showscore.bmp", 99, 33, 0, 0},
    {"ImgData/startpage.bmp", 800, 600, 0, 0},
    {"ImgData/helpscreen.bmp", 600, 525, 0, 0},
    {"ImgData/helpscreen_back.bmp", 600, 525, 0, 0},
    {"ImgData/highscore.bmp", 270, 70, 0, 0},
    {"ImgData/cur_hand.bmp", 32, 32, 0, 0},
    {"ImgData/cur_std.bmp", 32, 32, 0, 0},
};

static const char* const SOUNDS[] = {"Sound/sound.wav", "Sound/boing.wav", "Sound/success.wav",
                                     "Sound/fail.wav"};

std::vector<std::string> GameFiles()
{
    std::vector<std::string> files;
    for (const SheetFile& sheet : SHEETS)
        files.push_back(sheet.path);
    for (const char* sound : SOUNDS)
        files.push_back(sound);
    files.push_back("fonts/FreeSans.ttf");
    return files;
}

void MakeGameFolder(const std::string& dir)
{
    MakeDirs(dir + "/ImgData");
    MakeDirs(dir + "/Sound");
    MakeDirs(dir + "/fonts");
    for (const SheetFile& sheet : SHEETS)
        WriteSheet(dir + "/" + sheet.path, sheet.width, sheet.height, sheet.frameW, sheet.frameH);
    for (const char* sound : SOUNDS)
        WriteWav(dir + "/" + sound);
    WriteFile(dir + "/fonts/FreeSans.ttf", ReadFile(OMBRELUX_FONT_FILE));
}

static Uint64 ticks = 0;

void SetTicks(Uint64 ms)
{
    ticks = ms;
}

void AdvanceTicks(Uint64 ms)
{
    ticks += ms;
}

Uint64 TestTicks()
{
    return ticks;
}

// The clock in hand: its time and looks, read through the deadline clock's
// plain function.
static DeadlineClockInHand* clockInHand = nullptr;
static DeadlineTime clockStart;
static long long clockMs = 0;
static long long clockStepMs = 0;
static int clockLooks = 0;

static DeadlineTime ClockInHandNow()
{
    // The callback runs before the time is taken, so a Set inside it already changes what this
    // look returns.
    if (clockInHand->onLook)
        clockInHand->onLook(clockMs);
    const DeadlineTime now = clockStart + std::chrono::milliseconds(clockMs);
    // The step comes after the look: with a step of 5 the first look sees 0 and the second 5.
    clockMs += clockStepMs;
    ++clockLooks;
    return now;
}

DeadlineClockInHand::DeadlineClockInHand(long long stepMs)
{
    // There is one set of clock variables, so two clocks in hand must not overlap: the second
    // would take over the first one's state.
    clockInHand = this;
    clockStart = std::chrono::steady_clock::now();
    clockMs = 0;
    clockStepMs = stepMs;
    clockLooks = 0;
    SetDeadlineClockSource(ClockInHandNow);
}

DeadlineClockInHand::~DeadlineClockInHand()
{
    // The source is withdrawn before the pointer is cleared, since ClockInHandNow uses the pointer
    // unchecked.
    SetDeadlineClockSource(nullptr);
    clockInHand = nullptr;
}

void DeadlineClockInHand::Set(long long ms)
{
    clockMs = ms;
}

long long DeadlineClockInHand::Time() const
{
    return clockMs;
}

int DeadlineClockInHand::Looks() const
{
    return clockLooks;
}

static Uint32 calendarSecond = 0;

void SetCalendarSecond(Uint32 second)
{
    calendarSecond = second;
}

Uint32 TestCalendarSecond()
{
    return calendarSecond;
}

// Tries seeds upwards from the given second until the first draw leaves the wanted remainder.
// wanted has to lie between 0 and modulus - 1, or the loop finds nothing. The generator is left
// seeded with the result and one draw further on.
Uint32 CalendarSecondDrawing(int wanted, int modulus, Uint32 from)
{
    for (Uint32 second = from;; ++second)
    {
        std::srand(second);
        if (std::rand() % modulus == wanted)
            return second;
    }
}

RunResult RunGame(const std::string& dir, const std::string& extraEnv, int timeoutSeconds)
{
    const std::string errFile = dir + "/.stderr.txt";
    std::ostringstream command;
    // extraEnv goes into the command unquoted, so it has to be written as shell assignments. The
    // display variables are removed and the dummy drivers set, so the run needs neither screen nor
    // sound card.
    command << "cd '" << dir << "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy "
            << "SDL_AUDIODRIVER=dummy " << extraEnv << " timeout -s KILL " << timeoutSeconds << " '"
            << OMBRELUX_GAME_EXE << "' </dev/null >/dev/null 2>'" << errFile << "'";
    const int raw = std::system(command.str().c_str());
    RunResult result{-1, ReadFile(errFile)};
    if (raw != -1 && WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    else if (raw != -1 && WIFSIGNALED(raw))
        result.status = 128 + WTERMSIG(raw);
    return result;
}

EnvUnset::EnvUnset(const char* variable) : name(variable)
{
    const char* value = std::getenv(name);
    had = value != nullptr;
    // The value is copied before unsetenv, after which the pointer from getenv may no longer be
    // good.
    if (had)
        old = value;
    unsetenv(name);
}

EnvUnset::~EnvUnset()
{
    // A variable that was not set before is left as it is now.
    if (had)
        setenv(name, old.c_str(), 1);
}

Uint32 PixelAt(SDL_Surface* surface, int x, int y)
{
    // Meant for surfaces of four bytes per pixel; x and y are not checked and must lie inside.
    const Uint8* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    return reinterpret_cast<const Uint32*>(row)[x];
}

} // namespace test
