// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures and sounds made by the asset build: that the game can load them,
// that they have the layout the drawing code relies on, and that the keyed
// sheets and the sounds are clean.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#if __has_include("AppIconData.h")
#include "AppIconData.h"
#define OMBRELUX_HAVE_ICON_HEADER 1
#endif

namespace {

const std::string kBuild = OMBRELUX_BUILD_DIR;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // ARGB8888, rows from the top
    uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
};

// Loads a BMP the way the game does and insists on the back buffer's format.
::testing::AssertionResult loadPicture(const std::string& name, Picture& out) {
    const std::string path = kBuild + "/ImgData/" + name;
    SDL_Surface* s = SDL_LoadBMP(path.c_str());
    if (!s) return ::testing::AssertionFailure() << path << ": " << SDL_GetError();
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        const std::string got = SDL_GetPixelFormatName(s->format->format);
        SDL_FreeSurface(s);
        return ::testing::AssertionFailure() << path << " loads as " << got;
    }
    out.w = s->w;
    out.h = s->h;
    out.px.resize((size_t)s->w * s->h);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + (size_t)y * s->pitch);
        for (int x = 0; x < s->w; ++x) out.px[(size_t)y * s->w + x] = row[x];
    }
    SDL_FreeSurface(s);
    return ::testing::AssertionSuccess();
}

int red(uint32_t p) { return (p >> 16) & 0xFF; }
int green(uint32_t p) { return (p >> 8) & 0xFF; }
int blue(uint32_t p) { return p & 0xFF; }
int luma(uint32_t p) { return (299 * red(p) + 587 * green(p) + 114 * blue(p)) / 1000; }

// A pink fringe: close to the key colour but not the key colour, so the game
// would draw it as a visible pink dot.
bool nearMagenta(uint32_t p) {
    if (p == kMagenta) return false;
    return 255 - red(p) <= 100 && green(p) <= 100 && 255 - blue(p) <= 100;
}

// ---------------------------------------------------------------- sheets
struct SheetCase {
    const char* file;
    int frameW, frameH;
    int frames;  // 0: a single picture of exactly one frame's size
    bool keyed;
};

const SheetCase kSheets[] = {
    {"witchey.bmp", 204, 320, 3, true},
    {"flashbgr.bmp", 32, 32, 0, true},
    {"baum.bmp", 800, 600, 0, false},
    {"gameover2.bmp", 800, 600, 0, false},
    {"startpage.bmp", 800, 600, 0, false},
    {"apple5.bmp", 64, 64, 20, true},
    {"bonus3.bmp", 64, 64, 6, true},
    {"pferdleft.bmp", 270, 211, 4, true},
    {"pferdright.bmp", 270, 211, 4, true},
    {"lives.bmp", 128, 40, 4, true},
    {"showscore.bmp", 99, 33, 0, true},
    {"helpscreen.bmp", 600, 525, 0, true},
    {"helpscreen_back.bmp", 600, 525, 0, true},
    {"cur_hand.bmp", 32, 32, 0, true},
    {"cur_std.bmp", 32, 32, 0, true},
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.file; }

class Sheet : public ::testing::TestWithParam<SheetCase> {};

TEST_P(Sheet, LoadsOpaqueArgbWithTheFrameLayout) {
    const SheetCase& c = GetParam();
    Picture p;
    ASSERT_TRUE(loadPicture(c.file, p));
    if (c.frames == 0) {
        EXPECT_EQ(p.w, c.frameW);
        EXPECT_EQ(p.h, c.frameH);
    } else {
        ASSERT_EQ(p.w % c.frameW, 0) << "width is not a whole number of frames";
        const int perRow = p.w / c.frameW;
        const int rowsNeeded = (c.frames + perRow - 1) / perRow;
        EXPECT_GE(p.h, rowsNeeded * c.frameH) << "too few rows for " << c.frames << " frames";
    }
    for (uint32_t v : p.px) {
        ASSERT_EQ(v >> 24, 0xFFu) << "every pixel must be opaque";
    }
}

TEST_P(Sheet, KeyIsCleanAndEveryFrameHasADrawing) {
    const SheetCase& c = GetParam();
    Picture p;
    ASSERT_TRUE(loadPicture(c.file, p));
    const int perRow = p.w / c.frameW;
    const int frames = c.frames == 0 ? 1 : c.frames;
    for (int f = 0; f < frames; ++f) {
        const int fx = (f % perRow) * c.frameW, fy = (f / perRow) * c.frameH;
        size_t keyPixels = 0, drawn = 0, fringe = 0;
        for (int y = fy; y < fy + c.frameH; ++y)
            for (int x = fx; x < fx + c.frameW; ++x) {
                const uint32_t v = p.at(x, y);
                if (v == kMagenta) ++keyPixels;
                else ++drawn;
                if (nearMagenta(v)) ++fringe;
            }
        EXPECT_GT(drawn, 0u) << "frame " << f << " is empty";
        if (c.keyed) {
            EXPECT_GT(keyPixels, 0u) << "keyed frame " << f << " has no see-through part";
            EXPECT_EQ(fringe, 0u) << "frame " << f << " has pink fringe pixels";
        } else {
            EXPECT_EQ(keyPixels, 0u) << "full picture " << f << " contains the key colour";
        }
    }
}

TEST(AssetPictures, FramesOfASheetDifferFromEachOther) {
    for (const SheetCase& c : kSheets) {
        if (c.frames < 2) continue;
        SCOPED_TRACE(c.file);
        Picture p;
        ASSERT_TRUE(loadPicture(c.file, p));
        const int perRow = p.w / c.frameW;
        auto same = [&](int a, int b) {
            const int ax = (a % perRow) * c.frameW, ay = (a / perRow) * c.frameH;
            const int bx = (b % perRow) * c.frameW, by = (b / perRow) * c.frameH;
            for (int y = 0; y < c.frameH; ++y)
                for (int x = 0; x < c.frameW; ++x)
                    if (p.at(ax + x, ay + y) != p.at(bx + x, by + y)) return false;
            return true;
        };
        for (int a = 0; a < c.frames; ++a)
            for (int b = a + 1; b < c.frames; ++b) EXPECT_FALSE(same(a, b)) << "frames " << a << " and " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, Sheet, ::testing::ValuesIn(kSheets),
                         [](const ::testing::TestParamInfo<SheetCase>& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

TEST(AssetPictures, HighscorePanelIsAPlainDarkSurfaceThatFitsBothScreens) {
    Picture p;
    ASSERT_TRUE(loadPicture("highscore.bmp", p));
    // drawn at (511, 393) on the start page and at (403, 417) over the help
    EXPECT_LE(511 + p.w, 800);
    EXPECT_LE(393 + p.h, 522) << "must stay above the start button";
    EXPECT_LE(303 + p.w, 600);
    EXPECT_LE(387 + p.h, 525);
    // names from x 19, points up to about x 230, rows from y 7 to about 64
    ASSERT_GE(p.w, 240);
    ASSERT_GE(p.h, 66);
    for (int y = 7; y < 64; ++y)
        for (int x = 19; x < 230; ++x) ASSERT_LT(luma(p.at(x, y)), 110) << "too light for white text at " << x << "," << y;
}

// Places where the game writes white text or draws something over a picture.
struct AreaCase {
    const char* what;
    const char* file;
    int x, y, w, h;
    enum Kind { Dark, SeeThrough, Drawn } kind;
};

const AreaCase kAreas[] = {
    {"score digits", "showscore.bmp", 9, 7, 85, 15, AreaCase::Dark},
    {"player name field", "startpage.bmp", 514, 266, 272, 28, AreaCase::Dark},
    {"final score", "gameover2.bmp", 346, 460, 90, 15, AreaCase::Dark},
    {"best list panel over the help", "helpscreen.bmp", 303, 387, 270, 72, AreaCase::SeeThrough},
    {"wand tip when casting", "witchey.bmp", 408 + 62, 44, 5, 5, AreaCase::Drawn},
    {"hand cursor fingertip", "cur_hand.bmp", 24, 3, 1, 1, AreaCase::Drawn},
    {"arrow cursor tip", "cur_std.bmp", 9, 6, 1, 1, AreaCase::Drawn},
    {"above the fingertip", "cur_hand.bmp", 22, 0, 5, 1, AreaCase::SeeThrough},
    {"left of the arrow tip", "cur_std.bmp", 0, 0, 7, 32, AreaCase::SeeThrough},
    {"above the arrow tip", "cur_std.bmp", 0, 0, 32, 4, AreaCase::SeeThrough},
    {"help panel corner", "helpscreen_back.bmp", 0, 0, 4, 4, AreaCase::SeeThrough},
    {"help panel middle", "helpscreen_back.bmp", 100, 100, 400, 300, AreaCase::Drawn},
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.file << ": " << c.what; }

class Area : public ::testing::TestWithParam<AreaCase> {};

TEST_P(Area, HoldsWhatTheGameExpects) {
    const AreaCase& c = GetParam();
    Picture p;
    ASSERT_TRUE(loadPicture(c.file, p));
    ASSERT_LE(c.x + c.w, p.w);
    ASSERT_LE(c.y + c.h, p.h);
    for (int y = c.y; y < c.y + c.h; ++y)
        for (int x = c.x; x < c.x + c.w; ++x) {
            const uint32_t v = p.at(x, y);
            switch (c.kind) {
            case AreaCase::Dark:
                ASSERT_NE(v, kMagenta) << c.what << " at " << x << "," << y;
                ASSERT_LT(luma(v), 90) << c.what << ": too light for white text at " << x << "," << y;
                break;
            case AreaCase::SeeThrough:
                ASSERT_EQ(v, kMagenta) << c.what << " at " << x << "," << y;
                break;
            case AreaCase::Drawn:
                ASSERT_NE(v, kMagenta) << c.what << " at " << x << "," << y;
                break;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Assets, Area, ::testing::ValuesIn(kAreas));

TEST(AssetPictures, FullScreensAreNotFlat) {
    // a failed text or scene render leaves a near-empty picture
    for (const char* f : {"baum.bmp", "startpage.bmp", "gameover2.bmp"}) {
        SCOPED_TRACE(f);
        Picture p;
        ASSERT_TRUE(loadPicture(f, p));
        std::vector<bool> seen(1 << 12, false);
        size_t colours = 0;
        for (uint32_t v : p.px) {
            const size_t bucket = ((red(v) >> 4) << 8) | ((green(v) >> 4) << 4) | (blue(v) >> 4);
            if (!seen[bucket]) {
                seen[bucket] = true;
                ++colours;
            }
        }
        EXPECT_GT(colours, 200u);
    }
}

TEST(AssetPictures, MissingFileIsReported) {
    Picture p;
    EXPECT_FALSE(loadPicture("no_such_picture.bmp", p));
}

// ---------------------------------------------------------------- icon
TEST(AssetIcon, PngIsA64PixelSquare) {
    std::ifstream in(kBuild + "/icon/ombrelux.png", std::ios::binary);
    ASSERT_TRUE(in) << "icon/ombrelux.png is missing";
    unsigned char head[24] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    ASSERT_TRUE(in);
    const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(0, std::memcmp(head, sig, 8));
    EXPECT_EQ(0, std::memcmp(head + 12, "IHDR", 4));
    auto be32 = [&](int o) { return (head[o] << 24) | (head[o + 1] << 16) | (head[o + 2] << 8) | head[o + 3]; };
    EXPECT_EQ(be32(16), 64);
    EXPECT_EQ(be32(20), 64);
}

#ifdef OMBRELUX_HAVE_ICON_HEADER
TEST(AssetIcon, HeaderHoldsAnOpaqueDrawingWithClearCorners) {
    ASSERT_EQ(APPICON_SIZE, 64);
    ASSERT_EQ(sizeof APPICON_RGBA, 64u * 64u * 4u);
    auto alpha = [](int x, int y) { return APPICON_RGBA[(y * 64 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);
    EXPECT_EQ(alpha(63, 63), 0);
    EXPECT_EQ(alpha(32, 32), 255);
    size_t opaque = 0;
    for (int i = 0; i < 64 * 64; ++i) opaque += APPICON_RGBA[i * 4 + 3] == 255;
    EXPECT_GT(opaque, 64u * 64u / 2);
}
#endif

// ---------------------------------------------------------------- sounds
struct SoundCase {
    const char* file;
    double minSeconds, maxSeconds;
    bool loops;
};

const SoundCase kSounds[] = {
    {"sound.wav", 30.0, 120.0, true},
    {"boing.wav", 0.1, 1.0, false},
    {"success.wav", 0.1, 1.0, false},
    {"fail.wav", 0.1, 1.0, false},
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.file; }

class Sound : public ::testing::TestWithParam<SoundCase> {};

TEST_P(Sound, LoadsAsCdQualityWithinLengthAndLevel) {
    const SoundCase& c = GetParam();
    const std::string path = kBuild + "/Sound/" + c.file;
    SDL_AudioSpec fmt;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    ASSERT_NE(SDL_LoadWAV(path.c_str(), &fmt, &buf, &len), nullptr) << path << ": " << SDL_GetError();
    const int freq = fmt.freq, channels = fmt.channels;
    const SDL_AudioFormat format = fmt.format;
    std::vector<int16_t> samples(len / 2);
    std::memcpy(samples.data(), buf, samples.size() * 2);
    SDL_FreeWAV(buf);

    ASSERT_EQ(freq, 44100);
    ASSERT_EQ(format, AUDIO_S16LSB);
    ASSERT_GE(channels, 1);
    ASSERT_FALSE(samples.empty());
    const double seconds = (double)samples.size() / channels / freq;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LT(seconds, c.maxSeconds);

    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs((int)s));
    const double peakDb = 20.0 * std::log10(peak / 32768.0);
    EXPECT_LT(peak, 32767) << "clips";
    EXPECT_GT(peakDb, -6.0) << "too quiet";
    EXPECT_LT(peakDb, -0.3) << "no headroom";

    // Clicks: a loop must join its end to its start smoothly; an effect must
    // begin and end in silence.
    const int first = samples.front(), last = samples.back();
    if (c.loops) {
        EXPECT_LT(std::abs(last - first), 1500) << "loop seam jumps from " << last << " to " << first;
    } else {
        EXPECT_LT(std::abs(first), 300);
        EXPECT_LT(std::abs(last), 300);
    }
}

INSTANTIATE_TEST_SUITE_P(Assets, Sound, ::testing::ValuesIn(kSounds),
                         [](const ::testing::TestParamInfo<SoundCase>& info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.'));
                         });

TEST(AssetSounds, TuneLoopSeamIsAsSmoothAsTheMusicItself) {
    // The jump across the seam may be no bigger than the steepest step inside
    // the tune; otherwise every repeat clicks.
    const std::string path = kBuild + "/Sound/sound.wav";
    SDL_AudioSpec fmt;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    ASSERT_NE(SDL_LoadWAV(path.c_str(), &fmt, &buf, &len), nullptr) << SDL_GetError();
    const int channels = fmt.channels;
    std::vector<int16_t> s(len / 2);
    std::memcpy(s.data(), buf, s.size() * 2);
    SDL_FreeWAV(buf);
    ASSERT_GT(s.size(), (size_t)channels * 2);
    for (int ch = 0; ch < channels; ++ch) {
        int steepest = 0;
        for (size_t i = ch + channels; i < s.size(); i += channels)
            steepest = std::max(steepest, std::abs(s[i] - s[i - channels]));
        const int seam = std::abs(s[ch] - s[s.size() - channels + ch]);
        EXPECT_LE(seam, steepest) << "channel " << ch;
        EXPECT_LT(seam, steepest / 2 + 1) << "channel " << ch << ": the seam is one of the roughest steps";
    }
}

}  // namespace
