// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "classroom/server/CClassService.h"
#include "scores/GameRecord.h"

namespace classroom
{

// One machine's score file, made with the game's own tables and filled as
// the game fills it: a score row for a game that ended in game over, and the
// game's record; each game is also handed to the machine's class service
// (its received games in stateFolder), as the game hands it over the
// service's socket, by the account AccountOf(name).
class LocalFile
{
public:
    explicit LocalFile(const std::string& path);
    ~LocalFile();
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // A game of name with the given tasks ("7x8" struck, "56:7!" missed);
    // returns its local row number. Its score is 100 for each struck apple
    // unless given.
    long long AddGame(const std::string& name, long long started, const std::vector<std::string>& tasks,
                      int score = -1, bool gameOver = true);
    // The game of that row as the file holds it.
    GameRecord Game(long long id);
    // How many rows a statement's single number says.
    long long Count(const std::string& sql);

    std::string path;
    std::string stateFolder;
    sqlite3* db = nullptr;
};

// How many games of the child typed as name the machine's class service
// keeps (its received games).
long long ReceivedOf(const LocalFile& file, const std::string& name);

// The account the tests' games of name come from: the name in lower case,
// blanks as underscores.
std::string AccountOf(const std::string& name);

// A fresh temporary folder, removed by RemoveTempDirs when the tests end.
std::string TempDir();
void RemoveTempDirs();
// A name of this test run's own (the class database outlives each test).
std::string Unique(const std::string& name);

// The first value of the first row of sql, run as the cluster's admin; the
// test fails on any error.
std::string AdminValue(const std::string& sql);
long long AdminCount(const std::string& sql);

// What sql gives when run with a login's service (or a whole conninfo):
// the first value, or "ERROR: " and the server's message.
std::string ValueAs(const std::string& service, const std::string& sql);

// Runs cluster.sh with command (pause, resume, renew) on the tests' cluster.
int Cluster(const std::string& command);

// The class service run in this process against the tests' cluster, with
// short waits; login is the libpq service of the machine's login. Its state
// folder is the one of the machine whose score file is database.
CClassService::Settings ServiceSettings(const std::string& database, const std::string& login = "ombrelux");

// A configuration file for the real program: the tests' cluster, login and
// its password, mode 0600.
void WriteServiceConfig(const std::string& path, const std::string& login, const std::string& password);
// The path of ombrelux-klassendienst.
std::string ServiceProgram();
// Starts the program with args (and as uid/gid with the group games when
// uid is not 0); its pid. Its output goes to log.
pid_t StartProgram(const std::vector<std::string>& args, const std::string& log, uid_t uid = 0, gid_t gid = 0);
// Waits for pid; its exit status (128 + signal when killed).
int WaitProgram(pid_t pid);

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

// The cluster's port.
int ServerPort();

} // namespace classroom
