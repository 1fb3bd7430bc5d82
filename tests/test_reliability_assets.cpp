// SPDX-License-Identifier: GPL-3.0-or-later
// Every file the game loads, missing or cut short: the real program ends with
// status 1 and its report as the last thing on standard error, never with a
// signal and never by running on with a half-loaded picture or sound.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace
{

enum Damage
{
    MISSING,
    // Only the file's header is left: a bitmap up to where its pixels would
    // start, a sound up to where its samples would start, a font with its
    // table directory but none of the tables.
    HEADER_ONLY,
    // The first 20 bytes: not even the whole header.
    FIRST_20_BYTES
};

struct BrokenFile
{
    std::string file;
    Damage damage;
    // SDL accepts a sound whose samples are missing: the game then runs on
    // with a silent sound instead of ending.
    bool runsOn = false;
};

const char* DamageName(Damage damage)
{
    switch (damage)
    {
    case MISSING:
        return "Missing";
    case HEADER_ONLY:
        return "HeaderOnly";
    default:
        return "First20Bytes";
    }
}

void PrintTo(const BrokenFile& broken, std::ostream* out)
{
    *out << broken.file << " " << DamageName(broken.damage);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

Uint32 ReadLE(const std::string& bytes, std::size_t at, int count)
{
    Uint32 value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// How many bytes of the file make its header.
std::size_t HeaderLength(const std::string& file, const std::string& bytes)
{
    if (StartsWith(file, "ImgData/"))
        return ReadLE(bytes, 10, 4); // where the pixels start
    if (StartsWith(file, "Sound/"))
        return 44; // RIFF, fmt and the data chunk's head
    // TrueType: the offset table and one 16-byte entry per table.
    const Uint32 tables = (static_cast<unsigned char>(bytes[4]) << 8) | static_cast<unsigned char>(bytes[5]);
    return 12 + 16 * tables;
}

// The report the game gives for this file; the detail after "Fehler: " is
// SDL's text, given here when it is fixed (a missing file), else empty.
struct Report
{
    std::string message;
    std::string detail;
};

Report ExpectedReport(const BrokenFile& broken)
{
    const std::string& file = broken.file;
    // SDL's text for a file that is not there names it.
    const std::string missing = broken.damage == MISSING ? "Couldn't open " + file : "";
    if (file == "ImgData/cur_hand.bmp")
        return {"Mouse Zeiger Bitmap \"Hand\" konnte nicht geladen werden!", missing};
    if (file == "ImgData/cur_std.bmp")
        return {"Mouse Zeiger Bitmap \"Pfeil\" konnte nicht geladen werden!", missing};
    if (StartsWith(file, "ImgData/"))
        return {"Fehler beim Laden der Bitmap: " + file, missing};
    if (StartsWith(file, "Sound/"))
        return {"Konnte Sound-Datei nicht laden!", file};
    return {"Konnte Schriftart nicht laden!", missing};
}

class BrokenAsset : public ::testing::TestWithParam<BrokenFile>
{
protected:
    void SetUp() override
    {
        dir = test::MakeTempDir();
        test::MakeGameFolder(dir);
    }

    void TearDown() override
    {
        test::RemoveTree(dir);
    }

    std::string dir;
};

TEST_P(BrokenAsset, EndsTheProgramWithItsReport)
{
    const BrokenFile& broken = GetParam();
    const std::string path = dir + "/" + broken.file;
    const std::string whole = test::ReadFile(path);
    ASSERT_GT(whole.size(), 100u) << path;
    switch (broken.damage)
    {
    case MISSING:
        ASSERT_EQ(0, std::remove(path.c_str()));
        break;
    case HEADER_ONLY:
        ASSERT_LT(HeaderLength(broken.file, whole), whole.size());
        test::WriteFile(path, whole.substr(0, HeaderLength(broken.file, whole)));
        break;
    case FIRST_20_BYTES:
        test::WriteFile(path, whole.substr(0, 20));
        break;
    }

    if (broken.runsOn)
    {
        // Still running after two seconds of frames, and nothing reported.
        const test::RunResult result = test::RunGame(dir, "", 2);
        EXPECT_EQ(128 + 9, result.status) << "stderr:\n" << result.errorOutput;
        EXPECT_EQ(std::string::npos, result.errorOutput.find("Konnte Sound-Datei nicht laden!"));
        return;
    }

    // A program that loads past the broken file would run on until killed.
    const test::RunResult result = test::RunGame(dir, "", 20);
    ASSERT_EQ(1, result.status) << "stderr:\n" << result.errorOutput;

    // The report is the last thing the program wrote: the message, then
    // "Fehler: " and one line of detail.
    const Report expected = ExpectedReport(broken);
    const std::string head = expected.message + "\nFehler: ";
    const std::size_t at = result.errorOutput.rfind(head);
    ASSERT_NE(std::string::npos, at) << "stderr:\n" << result.errorOutput;
    ASSERT_TRUE(at == 0 || result.errorOutput[at - 1] == '\n') << result.errorOutput;
    const std::string detailLine = result.errorOutput.substr(at + head.size());
    ASSERT_FALSE(detailLine.empty());
    EXPECT_EQ('\n', detailLine.back()) << detailLine;
    const std::string detail = detailLine.substr(0, detailLine.size() - 1);
    EXPECT_EQ(std::string::npos, detail.find('\n')) << "more after the report: " << detail;
    if (!expected.detail.empty())
    {
        EXPECT_EQ(expected.detail, detail);
    }
    else
    {
        EXPECT_FALSE(detail.empty()) << "no reason given";
    }
}

std::vector<BrokenFile> AllBrokenFiles()
{
    std::vector<BrokenFile> cases;
    for (const std::string& file : test::GameFiles())
    {
        cases.push_back(BrokenFile{file, MISSING});
        cases.push_back(BrokenFile{file, FIRST_20_BYTES});
    }
    // A header that promises more than the file holds: one of each loader.
    for (const char* file : {"ImgData/baum.bmp", "ImgData/apple5.bmp", "ImgData/highscore.bmp",
                             "ImgData/cur_std.bmp", "fonts/FreeSans.ttf"})
        cases.push_back(BrokenFile{file, HEADER_ONLY});
    for (const char* file : {"Sound/sound.wav", "Sound/boing.wav"})
        cases.push_back(BrokenFile{file, HEADER_ONLY, true});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<BrokenFile>& info)
{
    std::string name;
    for (char c : info.param.file)
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name + "_" + DamageName(info.param.damage);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, BrokenAsset, ::testing::ValuesIn(AllBrokenFiles()), CaseName);

// The game folder as the tests make it does start: the broken files above
// are what ends the program, not the folder itself.
TEST(BrokenAssetFolder, WholeFolderRunsUntilStopped)
{
    const std::string dir = test::MakeTempDir();
    test::MakeGameFolder(dir);
    const test::RunResult result = test::RunGame(dir, "", 2);
    EXPECT_EQ(128 + 9, result.status) << "stderr:\n" << result.errorOutput;
    test::RemoveTree(dir);
}

} // namespace
