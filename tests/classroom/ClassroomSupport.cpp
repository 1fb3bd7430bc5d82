// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassroomSupport.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "scores/LearningRecordSchema.h"
#include "scores/WriteGameRecord.h"

namespace classroom
{

static const char* const CREATE_SCORES =
    "create table if not exists scores (id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0);";

LocalFile::LocalFile(const std::string& file) : path(file)
{
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db)) << path;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, CREATE_SCORES, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, LEARNING_RECORD_SCHEMA, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
}

LocalFile::~LocalFile()
{
    sqlite3_close(db);
}

long long LocalFile::AddGame(const std::string& name, long long started, const std::vector<std::string>& tasks,
                             int score, bool gameOver)
{
    GameRecord record;
    record.name = name;
    record.started = started;
    record.ended = started + 60;
    record.score = score;
    record.ending = gameOver ? "gameover" : "f2";
    for (const std::string& task : tasks)
    {
        TaskOutcome outcome;
        const std::size_t at = task.find_first_of("x:");
        outcome.lhs = std::atoi(task.substr(0, at).c_str());
        outcome.op = task[at];
        outcome.rhs = std::atoi(task.substr(at + 1).c_str());
        outcome.result = outcome.op == 'x' ? outcome.lhs * outcome.rhs : outcome.lhs / outcome.rhs;
        outcome.kind = task.back() == '!' ? OUTCOME_HORSE : OUTCOME_ANSWERED;
        outcome.seconds = outcome.kind == OUTCOME_ANSWERED ? 4.5f : 0.0f;
        record.outcomes.push_back(outcome);
    }
    if (gameOver)
    {
        const std::string insert =
            "insert into scores(name, score) values('" + name + "', " + std::to_string(score) + ");";
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    }
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr));
    EXPECT_TRUE(WriteGameRecord(db, record)) << sqlite3_errmsg(db);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr));
    return Count("select max(id) from games;");
}

long long LocalFile::Count(const std::string& sql)
{
    sqlite3_stmt* statement = nullptr;
    long long value = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    else
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return value;
}

static std::vector<std::string> madeFolders;

std::string TempDir()
{
    char pattern[] = "/tmp/ombrelux-classtest.XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(nullptr, made);
    if (made == nullptr)
        return "/tmp";
    madeFolders.push_back(made);
    return made;
}

void RemoveTempDirs()
{
    for (const std::string& folder : madeFolders)
        if (std::system(("rm -rf '" + folder + "'").c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", folder.c_str());
    madeFolders.clear();
}

std::string AdminValue(const std::string& sql)
{
    PGconn* conn = PQconnectdb("service=ombrelux_admin");
    std::string value;
    if (PQstatus(conn) != CONNECTION_OK)
    {
        ADD_FAILURE() << "admin connection: " << PQerrorMessage(conn);
        PQfinish(conn);
        return value;
    }
    PGresult* result = PQexec(conn, sql.c_str());
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
        value = PQgetvalue(result, 0, 0);
    else if (PQresultStatus(result) != PGRES_TUPLES_OK && PQresultStatus(result) != PGRES_COMMAND_OK)
        ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(conn);
    return value;
}

long long AdminCount(const std::string& sql)
{
    const std::string value = AdminValue(sql);
    return value.empty() ? -1 : std::atoll(value.c_str());
}

int Cluster(const std::string& command)
{
    const std::string line =
        std::string("bash '") + OMBRELUX_CLASSROOM_SCRIPT + "' " + command + " '" + OMBRELUX_CLASSROOM_LINK + "'";
    return std::system(line.c_str());
}

bool PollUntil(CClassRecord& record, const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        record.Poll();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

CClassRecord::Timing QuickTiming()
{
    CClassRecord::Timing timing;
    timing.connectMs = 3000;
    timing.statementMs = 3000;
    timing.retryMs = 100;
    timing.refreshMs = 60000;
    return timing;
}

SilentServer::SilentServer()
{
    fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    EXPECT_EQ(0, listen(fd, 16));
    socklen_t length = sizeof(address);
    EXPECT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length));
    port = ntohs(address.sin_port);
}

SilentServer::~SilentServer()
{
    if (fd >= 0)
        close(fd);
}

} // namespace classroom
