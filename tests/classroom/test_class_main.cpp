// SPDX-License-Identifier: GPL-3.0-or-later
// The class server tests need the cluster their CTest fixture started; where
// PostgreSQL could not be installed the fixture left the reason, and every
// test says SKIPPED with it (exit status 77, which CTest counts as skipped).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ClassroomSupport.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (!::testing::GTEST_FLAG(list_tests))
    {
        std::ifstream skipped(OMBRELUX_CLASSROOM_LINK "/skipped");
        if (skipped)
        {
            std::stringstream reason;
            reason << skipped.rdbuf();
            std::printf("%s", reason.str().c_str());
            return 77;
        }
    }
    const int status = RUN_ALL_TESTS();
    classroom::RemoveTempDirs();
    return status;
}
