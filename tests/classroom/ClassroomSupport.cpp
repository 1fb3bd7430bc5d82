// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClassroomSupport.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "classroom/ClassMessage.h"
#include "classroom/server/CReceivedGames.h"
#include "scores/CClassOutbox.h"
#include "scores/LearningRecordSchema.h"
#include "scores/WriteGameRecord.h"

namespace classroom
{

// Gives the classroom tests their score files, their access to the class database and their child
// processes. LocalFile puts a game both into the score file and into the received-games store in
// the folder beside it; ServiceSettings derives the same folder name, which is how a class service
// meets the games AddGame stored. SQL for the cluster goes through ValueAs, one connection per
// call, and AdminValue turns its errors into test failures. TempDir notes its folders in
// madeFolders, which RemoveTempDirs works off at the end. Checks here do not stop the caller, so
// helpers carry on after a failure with a fallback value.
static const char* const CREATE_SCORES =
    "create table if not exists scores (id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0);";

LocalFile::LocalFile(const std::string& file) : path(file), stateFolder(file + ".dienst")
{
    // The result is ignored because the folder may already be there: a test can open the same file
    // twice, and the table is created only if missing.
    mkdir(stateFolder.c_str(), 0700);
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db)) << path;
    // Other connections use this file too, such as the admin command's; a statement that meets
    // their lock retries for up to 5 seconds before it fails as busy.
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, CREATE_SCORES, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, LEARNING_RECORD_SCHEMA, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
}

LocalFile::~LocalFile()
{
    // sqlite3_close refuses while a statement is still open, which is why Count finalizes its own
    // on every path. The files stay on disk until RemoveTempDirs.
    sqlite3_close(db);
}

// Builds the record from the task strings, settles score and points, then writes the score row,
// the record and the service's copy in that order. Each task needs an x or a colon between its
// numbers, and a divisor other than 0.
long long LocalFile::AddGame(const std::string& name, long long started, const std::vector<std::string>& tasks,
                             int score, bool gameOver)
{
    GameRecord record;
    record.name = name;
    record.started = started;
    // Long enough for its apples at the game's pace.
    record.ended = started + (tasks.size() <= 10 ? 60 : 60 + 4 * static_cast<long long>(tasks.size()));
    record.ending = gameOver ? "gameover" : "f2";
    int struck = 0;
    for (const std::string& task : tasks)
    {
        TaskOutcome outcome;
        // For "56:7!" the operator is at index 2, so lhs is 56 and rhs is read from "7!", where
        // atoi stops at the mark and gives 7; the result is 8 and the trailing mark makes it a
        // missed apple.
        const std::size_t at = task.find_first_of("x:");
        outcome.lhs = std::atoi(task.substr(0, at).c_str());
        outcome.op = task[at];
        outcome.rhs = std::atoi(task.substr(at + 1).c_str());
        outcome.result = outcome.op == 'x' ? outcome.lhs * outcome.rhs : outcome.lhs / outcome.rhs;
        outcome.kind = task.back() == '!' ? OUTCOME_HORSE : OUTCOME_ANSWERED;
        outcome.seconds = outcome.kind == OUTCOME_ANSWERED ? 4.5f : 0.0f;
        struck += outcome.kind == OUTCOME_ANSWERED ? 1 : 0;
        record.outcomes.push_back(outcome);
    }
    // A negative score asks for the default: three struck apples and one missed give 300.
    record.score = score >= 0 ? score : 100 * struck;
    // Each struck apple's points, adding up to the score where the game can
    // (a score no game reaches keeps 100 each, and the service and the
    // server refuse the game).
    const int each = struck > 0 && record.score % struck == 0 && record.score / struck >= 100 &&
                             record.score / struck <= 500 && record.score / struck % 100 == 0
                         ? record.score / struck
                         : 100;
    for (TaskOutcome& outcome : record.outcomes)
        outcome.points = outcome.kind == OUTCOME_ANSWERED ? each : 0;
    if (gameOver)
    {
        const std::string insert =
            "insert into scores(name, score) values('" + name + "', " + std::to_string(record.score) + ");";
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    }
    // The transaction makes the record appear to other connections as a whole or not at all. The
    // score row above was committed on its own before it.
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr));
    EXPECT_TRUE(WriteGameRecord(db, record)) << sqlite3_errmsg(db);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr));
    // And handed to the machine's class service, as the game does over its
    // socket, by the account of the same name.
    CReceivedGames received;
    EXPECT_TRUE(received.Open(stateFolder)) << received.error;
    std::string why;
    GameRecord checked;
    const std::string message = classmessage::GameRequest(record);
    // A game whose message ReadGame turns down stays in the score file alone, so a test can give a
    // score no game reaches without a failure here.
    if (classmessage::ReadGame(message, checked, why))
        received.Store(AccountOf(name), name, message, record, true, record.ended);
    return Count("select max(id) from games;");
}

GameRecord LocalFile::Game(long long id)
{
    CClassOutbox outbox(db);
    OutboxGame game;
    bool found = false;
    EXPECT_TRUE(outbox.ReadGame(id, game, found)) << outbox.error;
    EXPECT_TRUE(found) << "game " << id;
    return game.record;
}

// Expects a statement that yields a row: an SQL error and an empty result both fail the test and
// return -1.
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
    // The fallback is returned before anything is noted in madeFolders; otherwise RemoveTempDirs
    // would delete the whole of /tmp.
    if (made == nullptr)
        return "/tmp";
    // mkdtemp makes the folder for its owner alone; a program started under another uid must be
    // able to enter it.
    chmod(made, 0755);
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

// Cuts the name to 9 bytes and adds a blank and four letters, 14 bytes at most. Since 7919 shares
// no factor with 26, successive calls in one process get different tags.
std::string Unique(const std::string& name)
{
    static int counter = 0;
    // Letters only after the name: a stored name is at most 14 bytes.
    std::string tag;
    // With pid 1000 and the first call the value is 31000 + 7919 = 38919, whose base-26 digits,
    // lowest first, are 23, 14, 5 and 2: the tag "xofc".
    unsigned value = static_cast<unsigned>(getpid()) * 31u + static_cast<unsigned>(++counter) * 7919u;
    for (int i = 0; i < 4; ++i, value /= 26)
        tag += static_cast<char>('a' + value % 26);
    return name.substr(0, 9) + " " + tag;
}

std::string ValueAs(const std::string& service, const std::string& sql)
{
    // An equals sign marks a whole conninfo, which is passed on as it is; a bare word is taken as
    // a service name.
    PGconn* conn = PQconnectdb((service.find('=') != std::string::npos ? service : "service=" + service).c_str());
    std::string value;
    if (PQstatus(conn) != CONNECTION_OK)
    {
        value = std::string("ERROR: ") + PQerrorMessage(conn);
        PQfinish(conn);
        return value;
    }
    PGresult* result = PQexec(conn, sql.c_str());
    // A command without rows, a query that finds none and a NULL all give the empty string; only a
    // failed statement gives the error text.
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
        value = PQgetvalue(result, 0, 0);
    else if (PQresultStatus(result) != PGRES_TUPLES_OK && PQresultStatus(result) != PGRES_COMMAND_OK)
        value = std::string("ERROR: ") + PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(conn);
    return value;
}

std::string AdminValue(const std::string& sql)
{
    const std::string value = ValueAs("ombrelux_admin", sql);
    // rfind from position 0 matches only at the very start, so this is a prefix test.
    EXPECT_NE(0u, value.rfind("ERROR: ", 0)) << sql << ": " << value;
    return value.rfind("ERROR: ", 0) == 0 ? "" : value;
}

long long AdminCount(const std::string& sql)
{
    const std::string value = AdminValue(sql);
    // -1 stands for an error, no row or NULL, so it cannot be mistaken for a count of 0.
    return value.empty() ? -1 : std::atoll(value.c_str());
}

int Cluster(const std::string& command)
{
    const std::string line = std::string("bash '") + OMBRELUX_CLASSROOM_SCRIPT + "' " + command + " '" +
                             OMBRELUX_CLASSROOM_LINK + "'" +
                             (command == "renew" ? std::string(" '") + OMBRELUX_CLASS_SQL + "'" : "");
    // This is the wait status as system returns it: 0 is success, but a script's exit status 1
    // arrives as 256.
    return std::system(line.c_str());
}

long long ReceivedOf(const LocalFile& file, const std::string& name)
{
    CReceivedGames received;
    std::vector<CReceivedGames::Game> games;
    EXPECT_TRUE(received.Open(file.stateFolder)) << received.error;
    EXPECT_TRUE(received.ReadOf(name, true, 10000000, games)) << received.error;
    return static_cast<long long>(games.size());
}

std::string AccountOf(const std::string& name)
{
    std::string account;
    // tolower needs a value in the range of unsigned char, and the bytes of an umlaut can be
    // negative as plain char.
    for (char c : name)
        account += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return account;
}

// Does more than fill in settings: each call also changes the tests' class database, so it belongs
// before the service starts.
CClassService::Settings ServiceSettings(const std::string& database, const std::string& login)
{
    CClassService::Settings settings;
    settings.conninfo = "service=" + login;
    settings.stateFolder = database + ".dienst";
    mkdir(settings.stateFolder.c_str(), 0700);
    // The tests' class is a room with one shared account (a test of
    // accounts that ended early may have left it otherwise).
    AdminValue("select ombrelux_gemeinsames_konto(true)");
    // Each test plays a school day of its own: the children and machines a
    // login may bring first per day are counted anew.
    AdminValue("with d as (delete from neue_namen returning 1) select count(*) from d");
    AdminValue("with d as (update rechner set angemeldet = angemeldet - interval '1 day' returning 1)"
               " select count(*) from d");
    settings.pollMs = 20;
    settings.retryMs = 200;
    settings.connectMs = 3000;
    settings.statementMs = 3000;
    return settings;
}

int ServerPort()
{
    return static_cast<int>(AdminCount("select setting::int from pg_settings where name = 'port'"));
}

void WriteServiceConfig(const std::string& path, const std::string& login, const std::string& password)
{
    std::ofstream out(path);
    out << "[ombrelux]\nhost=127.0.0.1\nport=" << ServerPort() << "\ndbname=ombrelux\nuser=" << login
        << "\npassword=" << password << "\nsslmode=disable\n";
    out.close();
    chmod(path.c_str(), 0600);
}

std::string ServiceProgram()
{
    return std::string(OMBRELUX_BUILD_DIR) + "/ombrelux-klassendienst";
}

pid_t StartProgram(const std::vector<std::string>& args, const std::string& log, uid_t uid, gid_t gid)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        // The log is opened before the change of user, so it may lie where the new uid could not
        // create it.
        FILE* out = std::fopen(log.c_str(), "w");
        if (out != nullptr)
        {
            dup2(fileno(out), 1);
            dup2(fileno(out), 2);
        }
        if (uid != 0)
        {
            const group* games = getgrnam("games");
            const gid_t groups[] = {games != nullptr ? games->gr_gid : gid};
            // The order matters: once setuid has given up root, the groups can no longer be
            // changed. Status 126 tells a failed change of user from 127, a program that could not
            // be run.
            if (setgroups(1, groups) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
                _exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // _exit leaves out the exit handlers and buffered output the child copied from the test
        // process.
        _exit(127);
    }
    return pid;
}

int WaitProgram(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // Without further options waitpid reports only ended children, so one that did not exit was
    // killed by a signal: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

SilentServer::SilentServer()
{
    fd = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below; tests running
    // side by side do not collide.
    address.sin_port = 0;
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    // The backlog is what lets clients connect although accept is never called.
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
