// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "classroom/CClassRecord.h"
#include "scores/GameRecord.h"

namespace classroom
{

// One machine's score file, made with the game's own tables and filled as
// the game fills it: a score row for a game that ended in game over, and the
// game's record.
class LocalFile
{
public:
    explicit LocalFile(const std::string& path);
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // A game of name with the given tasks ("7x8" struck, "56:7!" missed);
    // returns its local row number.
    long long AddGame(const std::string& name, long long started, const std::vector<std::string>& tasks,
                      int score, bool gameOver = true);
    // How many rows a statement's single number says.
    long long Count(const std::string& sql);

    std::string path;
    sqlite3* db = nullptr;
};

// A fresh temporary folder, removed by RemoveTempDirs when the tests end.
std::string TempDir();
void RemoveTempDirs();

// The first value of the first row of sql, run as the cluster's admin; the
// test fails on any error.
std::string AdminValue(const std::string& sql);
long long AdminCount(const std::string& sql);

// Runs cluster.sh with command (pause, resume) on the tests' cluster.
int Cluster(const std::string& command);

// Polls the record as frames would (a millisecond apart) until done says
// so or timeoutMs passed; true when done said so.
bool PollUntil(CClassRecord& record, const std::function<bool()>& done, int timeoutMs = 20000);

// Short deadlines for the tests, so that a failed attempt is retried soon.
CClassRecord::Timing QuickTiming();

// A listening socket on 127.0.0.1 that never accepts and never answers:
// the kernel completes the connection, and then nothing comes. Its port.
class SilentServer
{
public:
    SilentServer();
    ~SilentServer();
    int port = 0;

private:
    int fd = -1;
};

} // namespace classroom
