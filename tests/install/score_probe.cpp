// SPDX-License-Identifier: GPL-3.0-or-later
// Stores one score in a score database through the game's own connection,
// the way a finished game does, then prints the best three the way the
// highscore panel reads them. The install tests run it as different players
// to see who may write to the shared table.
//
// Usage: ombrelux_score_probe DATABASE NAME SCORE
// Exit status 0 when the row was stored, 1 when not, 2 on wrong usage.
#include <cstdio>
#include <cstdlib>

#include "scores/CDBConnection.h"

int main(int argc, char* argv[])
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s DATABASE NAME SCORE\n", argv[0]);
        return 2;
    }

    CDBConnection* connection = CDBConnection::GetInstance();
    connection->Open(argv[1]);
    const bool stored = connection->InsertScore(argv[2], std::atoi(argv[3]));
    for (const HighscoreRow& row : connection->QueryHighscores())
        std::printf("%s %s\n", row.name.c_str(), row.points.c_str());
    CDBConnection::DestroyInstance();
    return stored ? 0 : 1;
}
