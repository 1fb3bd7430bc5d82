// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "platform/CPlatform.h"

namespace
{

struct JoinCase
{
    const char* folder;
    const char* relative;
    const char* expected;
};

const JoinCase JOIN_CASES[] = {
    // The score database below the data folder, written with backslashes.
    {"/var/games", "\\Kvimbo\\score\\scores.db", "/var/games/Kvimbo/score/scores.db"},
    {"/var/games/", "\\Kvimbo\\score\\scores.db", "/var/games/Kvimbo/score/scores.db"},
    {"/var/games///", "\\\\Kvimbo\\score", "/var/games/Kvimbo/score"},
    {"/var/games", "Kvimbo/score/scores.db", "/var/games/Kvimbo/score/scores.db"},
    {"/var/games", "/Kvimbo/score", "/var/games/Kvimbo/score"},
    {"/var/games", "Kvimbo\\score/scores.db", "/var/games/Kvimbo/score/scores.db"},
    // The root folder keeps its one slash.
    {"/", "\\Kvimbo\\score\\scores.db", "/Kvimbo/score/scores.db"},
    {"data", "a\\b", "data/a/b"},
    // Nothing to append: the folder with one separator behind it.
    {"/var/games", "", "/var/games/"},
};

} // namespace

TEST(PlatformPath, AppendPathJoinsWithOneSlash)
{
    for (const JoinCase& c : JOIN_CASES)
    {
        EXPECT_EQ(c.expected, CPlatform::AppendPath(c.folder, c.relative))
            << "folder \"" << c.folder << "\", relative \"" << c.relative << "\"";
    }
}

TEST(PlatformPath, DatabasePathIsBelowKvimboScore)
{
    EXPECT_EQ("/srv/data/Kvimbo/score/scores.db",
              CPlatform::AppendPath("/srv/data", CPlatform::DATABASE_PATH));
}

TEST(PlatformPath, CommonDataFolderIsTheBuildSettingUnlessOverridden)
{
    std::string folder = "untouched";
    ASSERT_TRUE(CPlatform::GetCommonDataFolder(folder));
    EXPECT_EQ(std::string(OMBRELUX_DATA_DIR), folder);

    CPlatform::OverrideDataFolder("/tmp/elsewhere");
    ASSERT_TRUE(CPlatform::GetCommonDataFolder(folder));
    EXPECT_EQ("/tmp/elsewhere", folder);

    // An empty folder is no folder: the caller must not build a path on it.
    CPlatform::OverrideDataFolder("");
    folder = "untouched";
    EXPECT_FALSE(CPlatform::GetCommonDataFolder(folder));
    EXPECT_EQ("untouched", folder);

    CPlatform::OverrideDataFolder(nullptr);
    ASSERT_TRUE(CPlatform::GetCommonDataFolder(folder));
    EXPECT_EQ(std::string(OMBRELUX_DATA_DIR), folder);
}
