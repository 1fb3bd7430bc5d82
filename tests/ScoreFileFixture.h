// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "scores/CDBConnection.h"

// A score file of a test's own in a fresh temporary folder; the game's
// connection to it (when a test opened one) is closed and the folder
// removed afterwards.
class ScoreFileFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::MakeTempDir();
        path = dir + "/scores.db";
    }
    void TearDown() override
    {
        CDBConnection::DestroyInstance();
        test::RemoveTree(dir);
    }
    std::string dir;
    std::string path;
};
