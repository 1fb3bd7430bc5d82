// SPDX-License-Identifier: GPL-3.0-or-later
// A second copy of the game, as far as the score file is concerned: stores
// scores through the game's own CDBConnection, or holds the file locked the
// way a copy in the middle of its insert would. The reliability tests run it
// as a separate process next to the game.
//
//   score_writer insert <db> <name prefix> <count>
//       Stores <count> rows named <prefix><n> with score n, n = 0..count-1.
//       When the environment variable SCORE_WRITER_WAIT_FOR names a file,
//       waits (after opening) until that file exists, so that two writers
//       start together. Prints "stored <k>"; exit status 0 when all were
//       stored, 2 when some were not, 1 when the file did not open.
//   score_writer best <db>
//       Prints the best three as the highscore panel gets them, one
//       "name|points" line each.
//   score_writer game <db> <name> <score>
//       Ends a game the way the game does: stores the score, then the game's
//       learning record (one answered and one missed task). Prints
//       "score <0|1> record <0|1>"; exit status 0.
//   score_writer lock <db> <flag>
//       Takes the file with BEGIN EXCLUSIVE, adds the row ("Holder", 1),
//       prints "locked", holds the lock until the file <flag> exists (the
//       test says when, not a clock), commits and prints "released".
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "scores/CDBConnection.h"

static int Usage()
{
    std::fprintf(stderr, "usage: score_writer insert <db> <prefix> <count> | best <db> | game <db> <name> <score> | lock <db> <flag>\n");
    return 64;
}

// Waits until the file flag exists; gives up after the given seconds
// rather than outlive the test that was to make it.
static void WaitForFlag(const char* flag, int seconds)
{
    for (int i = 0; i < seconds * 1000 && access(flag, F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

static void WaitForStartFlag()
{
    const char* flag = std::getenv("SCORE_WRITER_WAIT_FOR");
    if (flag != nullptr && flag[0] != '\0')
        WaitForFlag(flag, 10);
}

static int Insert(const char* path, const std::string& prefix, int count)
{
    CDBConnection* connection = CDBConnection::GetInstance();
    if (!connection->Open(path))
    {
        std::printf("stored 0\n");
        return 1;
    }
    WaitForStartFlag();
    int stored = 0;
    for (int n = 0; n < count; ++n)
        if (connection->InsertScore(prefix + std::to_string(n), n))
            ++stored;
    CDBConnection::DestroyInstance();
    std::printf("stored %d\n", stored);
    return stored == count ? 0 : 2;
}

static int Best(const char* path)
{
    CDBConnection* connection = CDBConnection::GetInstance();
    connection->Open(path);
    for (const HighscoreRow& row : connection->QueryHighscores())
        std::printf("%s|%s\n", row.name.c_str(), row.points.c_str());
    CDBConnection::DestroyInstance();
    return 0;
}

static int Game(const char* path, const char* name, int score)
{
    CDBConnection* connection = CDBConnection::GetInstance();
    connection->Open(path);
    GameRecord record;
    record.name = name;
    record.score = score;
    record.ending = "gameover";
    record.outcomes.push_back(TaskOutcome{7, 'x', 8, 56, 10, OUTCOME_ANSWERED, 3.0f});
    record.outcomes.push_back(TaskOutcome{56, ':', 7, 8, 10, OUTCOME_HORSE, 0.0f});
    const bool scoreStored = connection->InsertScore(name, score);
    const bool recordStored = connection->StoreRecord(record);
    CDBConnection::DestroyInstance();
    std::printf("score %d record %d\n", scoreStored ? 1 : 0, recordStored ? 1 : 0);
    return 0;
}

static int Lock(const char* path, const char* flag)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path, &db) != SQLITE_OK)
    {
        std::fprintf(stderr, "cannot open %s: %s\n", path, sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    char* error = nullptr;
    if (sqlite3_exec(db,
                     "create table if not exists scores (id INTEGER PRIMARY KEY, name TEXT, "
                     "score INTEGER DEFAULT 0); begin exclusive; "
                     "insert into scores(name, score) values('Holder', 1);",
                     nullptr, nullptr, &error) != SQLITE_OK)
    {
        std::fprintf(stderr, "cannot lock %s: %s\n", path, error != nullptr ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        return 1;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    WaitForFlag(flag, 300);
    const int result = sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::printf("released\n");
    return result == SQLITE_OK ? 0 : 1;
}

int main(int argc, char* argv[])
{
    if (argc < 3 || argc > 5)
        return Usage();
    const std::string command = argv[1];
    if (command == "insert" && argc == 5)
        return Insert(argv[2], argv[3], std::atoi(argv[4]));
    if (command == "best" && argc == 3)
        return Best(argv[2]);
    if (command == "game" && argc == 5)
        return Game(argv[2], argv[3], std::atoi(argv[4]));
    if (command == "lock" && argc == 4)
        return Lock(argv[2], argv[3]);
    return Usage();
}
