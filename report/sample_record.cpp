// SPDX-License-Identifier: GPL-3.0-or-later
// ombrelux_sample_record: writes a made-up school year of play into a new
// database, to try the report on (and for its browser test).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scores/CSampleRecord.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4 || argv[1][0] == '-')
    {
        std::fprintf(stderr, "usage: %s NEW_DATABASE [CHILDREN [OUTCOMES]]\n", argv[0]);
        return 2;
    }
    CSampleRecord sample;
    if (argc > 2)
        sample.children = std::atoi(argv[2]);
    if (argc > 3)
        sample.outcomes = std::atoi(argv[3]);
    if (sample.children < 1 || sample.children > 1000 || sample.outcomes < 0)
    {
        std::fprintf(stderr, "%s: CHILDREN must be 1 to 1000 and OUTCOMES at least 0\n", argv[0]);
        return 2;
    }
    std::string error;
    if (!sample.Write(argv[1], error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
