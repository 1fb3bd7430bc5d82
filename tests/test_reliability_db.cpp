// SPDX-License-Identifier: GPL-3.0-or-later
// The score database under faults: missing folders, a read-only file, a file
// full of garbage, a folder where the file should be, a second copy of the
// game holding the file locked, two copies writing at once. Every fault is
// reported on standard error in the game's words, the game goes on, and no
// row that was stored before is lost.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "TestSupport.h"
#include "scores/CDBConnection.h"

namespace
{

const std::string UNAVAILABLE_NAME = "Keine Highscore Anzeige!";

// Runs one SQL statement on its own connection; the rows come back as
// "col|col" lines. Fails the test when the statement fails.
std::vector<std::string> Sql(const std::string& path, const std::string& statement)
{
    std::vector<std::string> lines;
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db)) << path;
    sqlite3_busy_timeout(db, 10000);
    char* error = nullptr;
    const int result = sqlite3_exec(
        db, statement.c_str(),
        [](void* user, int columns, char** values, char**) {
            std::string line;
            for (int i = 0; i < columns; ++i)
                line += (i > 0 ? "|" : "") + std::string(values[i] != nullptr ? values[i] : "NULL");
            static_cast<std::vector<std::string>*>(user)->push_back(line);
            return 0;
        },
        &lines, &error);
    EXPECT_EQ(SQLITE_OK, result) << statement << ": " << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return lines;
}

// A score file with the game's table and three rows already in it.
const std::vector<std::string> EARLIER_ROWS = {"Anna|900", "Ben|700", "Carla|500"};

void WriteEarlierRows(const std::string& path)
{
    Sql(path, "create table if not exists scores (id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0);"
              "insert into scores(name, score) values('Anna', 900), ('Ben', 700), ('Carla', 500);");
}

std::vector<std::string> AllRows(const std::string& path)
{
    return Sql(path, "select name, score from scores order by id;");
}

struct ChildResult
{
    int status;
    std::string output;
};

// Runs a shell command; its standard output and error come back together.
ChildResult RunCommand(const std::string& command)
{
    ChildResult child{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return child;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        child.output += buffer;
    const int raw = pclose(pipe);
    child.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
    return child;
}

std::string Quote(const std::string& text)
{
    return "'" + text + "'";
}

// A second process holding the score file with BEGIN EXCLUSIVE until the
// test lets it go. The constructor returns once the lock is taken.
class LockHolder
{
public:
    explicit LockHolder(const std::string& path) : flagDir(test::MakeTempDir())
    {
        const std::string command = Quote(OMBRELUX_SCORE_WRITER) + " lock " + Quote(path) + " " +
                                    Quote(flagDir + "/let-go");
        pipe = popen(command.c_str(), "r");
        char line[64] = "";
        if (pipe != nullptr && std::fgets(line, sizeof(line), pipe) != nullptr)
            locked = std::string(line) == "locked\n";
    }

    // Lets go and waits until the holder has; true when it committed its own
    // row. Called from a look at the deadline clock, it lets go at that
    // moment of the game's wait.
    bool Release()
    {
        if (pipe == nullptr)
            return false;
        test::WriteFile(flagDir + "/let-go", "");
        std::string rest;
        char line[64];
        while (std::fgets(line, sizeof(line), pipe) != nullptr)
            rest += line;
        const int raw = pclose(pipe);
        pipe = nullptr;
        test::RemoveTree(flagDir);
        return WIFEXITED(raw) && WEXITSTATUS(raw) == 0 && rest == "released\n";
    }

    // Lets go once the deadline clock reaches ms, in the middle of a wait.
    void ReleaseAt(test::DeadlineClockInHand& clock, long long ms)
    {
        clock.onLook = [this, ms](long long now) {
            if (now >= ms && pipe != nullptr)
                released = Release();
        };
    }

    ~LockHolder()
    {
        if (pipe != nullptr)
            Release();
    }

    bool locked = false;
    // Set by a release at a moment of the deadline clock.
    bool released = false;

private:
    std::string flagDir;
    FILE* pipe = nullptr;
};

// A connection of the test's own holding the score file with BEGIN
// EXCLUSIVE, as another copy of the game in this process: taken at once, or
// at the moment the next connection opened to any file starts a statement
// beginning with the given text (SQLite's statement trace, set on each new
// connection by an automatic extension), and let go when the test says,
// also at a moment of the deadline clock.
class InProcessLock
{
public:
    explicit InProcessLock(const std::string& path)
    {
        EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &holder)) << path;
    }

    ~InProcessLock()
    {
        StopWatching();
        Release();
        sqlite3_close(holder);
    }

    void Take()
    {
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(holder, "begin exclusive;", nullptr, nullptr, nullptr))
            << sqlite3_errmsg(holder);
        taken = true;
        held = true;
    }

    void TakeWhenTheNextConnectionStarts(const char* statement)
    {
        statementStart = statement;
        watching = this;
        traced = false;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(OnNewConnection));
    }

    void StopWatching()
    {
        if (watching == this)
        {
            sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(OnNewConnection));
            watching = nullptr;
        }
    }

    void Release()
    {
        if (held)
        {
            EXPECT_EQ(SQLITE_OK, sqlite3_exec(holder, "commit;", nullptr, nullptr, nullptr))
                << sqlite3_errmsg(holder);
        }
        held = false;
    }

    void ReleaseAt(test::DeadlineClockInHand& clock, long long ms)
    {
        clock.onLook = [this, ms](long long now) {
            if (now >= ms)
                Release();
        };
    }

    bool taken = false;
    bool held = false;

private:
    static int OnNewConnection(sqlite3* db, const char**, const sqlite3_api_routines*)
    {
        if (watching != nullptr && !watching->traced)
        {
            watching->traced = true;
            sqlite3_trace_v2(db, SQLITE_TRACE_STMT, OnStatement, nullptr);
        }
        return SQLITE_OK;
    }

    static int OnStatement(unsigned, void*, void*, void* sql)
    {
        InProcessLock* lock = watching;
        if (lock != nullptr && !lock->taken &&
            std::string(static_cast<const char*>(sql)).rfind(lock->statementStart, 0) == 0)
            lock->Take();
        return 0;
    }

    static inline InProcessLock* watching = nullptr;
    sqlite3* holder = nullptr;
    std::string statementStart;
    bool traced = false;
};

class ScoreFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = test::MakeTempDir();
        folder = dir + "/Kvimbo/score";
        ASSERT_EQ(0, std::system(("mkdir -p " + Quote(folder)).c_str()));
        path = folder + "/scores.db";
    }

    void TearDown() override
    {
        CDBConnection::DestroyInstance();
        test::RemoveTree(dir);
    }

    std::string dir;
    std::string folder;
    std::string path;
};

// ------------------------------------------------------------ file faults

struct FileFault
{
    const char* name;
    // Prepares the fault at the file's path; the folder exists beforehand.
    std::function<void(const std::string& dir, const std::string& path)> prepare;
    bool opens;
    // The whole standard error output of Open, InsertScore and QueryHighscores.
    const char* openReport;
    const char* insertReport;
    const char* queryReport;
};

const std::string GARBAGE = [] {
    std::string bytes;
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>((i * 7919 + 13) % 251);
    return "This is no database at all, only noise. " + bytes;
}();

const FileFault FILE_FAULTS[] = {
    {"FoldersMissing",
     [](const std::string& dir, const std::string&) { test::RemoveTree(dir + "/Kvimbo"); }, false,
     "Datenbankfehler: unable to open database file\nFehler: SQLite Datenbankfehler\n", "", ""},
    {"ScoreFolderMissing",
     [](const std::string& dir, const std::string&) { test::RemoveTree(dir + "/Kvimbo/score"); },
     false, "Datenbankfehler: unable to open database file\nFehler: SQLite Datenbankfehler\n", "",
     ""},
    {"GarbageFile", [](const std::string&, const std::string& path) { test::WriteFile(path, GARBAGE); },
     true, "Datenbankfehler: file is not a database\nFehler: Kann Datenbanktabelle nicht anlegen\n",
     "Datenbankfehler: file is not a database\nFehler: Kann Highscore nicht schreiben\n",
     "Datenbankfehler: file is not a database\nFehler: Kann Highscore nicht ermitteln\n"},
    {"DirectoryInPlaceOfFile",
     [](const std::string&, const std::string& path) { mkdir(path.c_str(), 0755); }, false,
     "Datenbankfehler: unable to open database file\nFehler: SQLite Datenbankfehler\n", "", ""},
};

void PrintTo(const FileFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class ScoreFileFault : public ScoreFile, public ::testing::WithParamInterface<FileFault>
{
};

TEST_P(ScoreFileFault, IsReportedAndTheGameGoesOnWithoutScores)
{
    const FileFault& fault = GetParam();
    fault.prepare(dir, path);
    const bool wasFile = test::FileExists(path);
    const std::string before = test::ReadFile(path);

    CDBConnection* connection = CDBConnection::GetInstance();
    testing::internal::CaptureStderr();
    EXPECT_EQ(fault.opens, connection->Open(path.c_str()));
    EXPECT_EQ(fault.openReport, testing::internal::GetCapturedStderr());
    EXPECT_EQ(fault.opens, connection->db != nullptr);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(connection->InsertScore("Dora", 300));
    EXPECT_EQ(fault.insertReport, testing::internal::GetCapturedStderr());

    testing::internal::CaptureStderr();
    const std::vector<HighscoreRow> rows = connection->QueryHighscores();
    EXPECT_EQ(fault.queryReport, testing::internal::GetCapturedStderr());
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(UNAVAILABLE_NAME, rows[0].name);
    EXPECT_EQ("Fehler", rows[0].points);

    CDBConnection::DestroyInstance();
    // Nothing was created, and a file that was there is as it was.
    EXPECT_EQ(wasFile, test::FileExists(path));
    if (wasFile)
    {
        EXPECT_TRUE(before == test::ReadFile(path)) << "the file was changed";
    }
    EXPECT_FALSE(test::FileExists(path + "-journal"));
}

INSTANTIATE_TEST_SUITE_P(Faults, ScoreFileFault, ::testing::ValuesIn(FILE_FAULTS),
                         [](const ::testing::TestParamInfo<FileFault>& info) {
                             return std::string(info.param.name);
                         });

// The score writer as a player who may not write what the test made
// read-only. Root writes read-only files and folders regardless, so under
// root the writer runs as user nobody, from a copy nobody can reach. Empty
// when that is not possible here; why is in reason.
std::string WriterWithoutWriteAccess(const std::string& dir, const std::vector<std::string>& folders,
                                     std::string& reason)
{
    if (geteuid() != 0)
        return Quote(OMBRELUX_SCORE_WRITER);
    if (std::system("setpriv --version >/dev/null 2>&1") != 0)
    {
        reason = "running as root without setpriv: no user to lack the permission";
        return "";
    }
    const std::string writer = dir + "/score_writer";
    std::string chmod = "chmod a+rx " + Quote(writer);
    for (const std::string& folder : folders)
        chmod += " " + Quote(folder);
    if (std::system(("cp " + Quote(OMBRELUX_SCORE_WRITER) + " " + Quote(writer)).c_str()) != 0 ||
        std::system(chmod.c_str()) != 0)
    {
        reason = "cannot prepare the writer for user nobody";
        return "";
    }
    const std::string runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    const ChildResult probe = RunCommand(runAs + Quote(writer) + " 2>/dev/null");
    if (probe.status != 64)
    {
        reason = "cannot run the writer as user nobody: " + probe.output;
        return "";
    }
    return runAs + Quote(writer);
}

// A score file the player may read but not write: the best three still show,
// the new score is reported as not written, and the file keeps its rows.
TEST_F(ScoreFile, ReadOnlyFileKeepsItsRowsAndStillShowsThem)
{
    WriteEarlierRows(path);
    ASSERT_EQ(0, chmod(path.c_str(), 0444));
    const std::string before = test::ReadFile(path);
    std::string reason;
    const std::string writer = WriterWithoutWriteAccess(dir, {dir, dir + "/Kvimbo", folder}, reason);
    if (writer.empty())
        GTEST_SKIP() << reason;

    const ChildResult child = RunCommand(writer + " insert " + Quote(path) + " Dora 1");
    EXPECT_EQ(2, child.status) << child.output;
    EXPECT_EQ("Datenbankfehler: attempt to write a readonly database\n"
              "Fehler: Kann Highscore nicht schreiben\nstored 0\n",
              child.output);

    const ChildResult best = RunCommand(writer + " best " + Quote(path));
    EXPECT_EQ(0, best.status);
    EXPECT_EQ("Anna|:   0000900\nBen|:   0000700\nCarla|:   0000500\n", best.output);

    // The end of a game: the score is reported as designed, the learning
    // record (whose tables could not be added to the old file) in one line
    // of its own.
    const ChildResult game = RunCommand(writer + " game " + Quote(path) + " Dora 300");
    EXPECT_EQ(0, game.status) << game.output;
    EXPECT_EQ("Datenbankfehler: attempt to write a readonly database\n"
              "Fehler: Kann Highscore nicht schreiben\n"
              "Lernstand nicht gespeichert: no such table: games\n"
              "score 0 record 0\n",
              game.output);

    EXPECT_TRUE(before == test::ReadFile(path)) << "the read-only file was changed";
    EXPECT_EQ(EARLIER_ROWS, AllRows(path));
}

// A score folder the player may not write, with no file in it yet: the file
// cannot be made, which is reported once, and nothing is stored.
TEST_F(ScoreFile, ReadOnlyFolderWithoutFileStoresNothing)
{
    ASSERT_EQ(0, chmod(folder.c_str(), 0555));
    std::string reason;
    const std::string writer = WriterWithoutWriteAccess(dir, {dir, dir + "/Kvimbo"}, reason);
    if (writer.empty())
        GTEST_SKIP() << reason;

    const ChildResult child = RunCommand(writer + " insert " + Quote(path) + " Dora 1");
    EXPECT_EQ(1, child.status) << child.output;
    EXPECT_EQ("Datenbankfehler: unable to open database file\nFehler: SQLite Datenbankfehler\nstored 0\n",
              child.output);
    EXPECT_FALSE(test::FileExists(path));
}

// ------------------------------------------------------------ locks

// Another copy of the game is in the middle of its own insert: ours waits for
// it and then stores, and both rows are there.
TEST_F(ScoreFile, ShortLockOfAnotherCopyIsWaitedFor)
{
    WriteEarlierRows(path);
    CDBConnection* connection = CDBConnection::GetInstance();
    ASSERT_TRUE(connection->Open(path.c_str()));

    test::DeadlineClockInHand clock(100);
    LockHolder holder(path);
    ASSERT_TRUE(holder.locked);
    holder.ReleaseAt(clock, 800);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(connection->InsertScore("Dora", 300));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(holder.released);

    std::vector<std::string> expected = EARLIER_ROWS;
    expected.push_back("Holder|1");
    expected.push_back("Dora|300");
    EXPECT_EQ(expected, AllRows(path));
}

// A lock held past the busy timeout: the score is reported as not written
// once the wait's 5 s are up on the deadline clock, the game goes on, and
// every earlier row (and the holder's) is kept.
TEST_F(ScoreFile, LockHeldPastTheTimeoutIsReported)
{
    WriteEarlierRows(path);
    CDBConnection* connection = CDBConnection::GetInstance();
    ASSERT_TRUE(connection->Open(path.c_str()));

    test::DeadlineClockInHand clock(100);
    LockHolder holder(path);
    ASSERT_TRUE(holder.locked);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(connection->InsertScore("Dora", 300));
    EXPECT_EQ("Datenbankfehler: database is locked\nFehler: Kann Highscore nicht schreiben\n",
              testing::internal::GetCapturedStderr());
    EXPECT_GE(clock.Time(), 5000) << "the write gave up before its 5 s";
    EXPECT_LE(clock.Time(), 5300) << "the write waited on long after its 5 s";
    EXPECT_TRUE(holder.Release());

    // Once the other copy is done, the same connection works again.
    EXPECT_TRUE(connection->InsertScore("Emil", 200));
    std::vector<std::string> expected = EARLIER_ROWS;
    expected.push_back("Holder|1");
    expected.push_back("Emil|200");
    EXPECT_EQ(expected, AllRows(path));
    const std::vector<HighscoreRow> best = connection->QueryHighscores();
    ASSERT_EQ(3u, best.size());
    EXPECT_EQ("Anna", best[0].name);
}

// Reading the best three never waits for another program holding the file:
// it says the file is busy at once, reports nothing, and reads the rows as
// soon as the file is free.
TEST_F(ScoreFile, ReadingTheBestThreeGivesUpAtOnceWhileTheFileIsHeld)
{
    WriteEarlierRows(path);
    CDBConnection* connection = CDBConnection::GetInstance();
    ASSERT_TRUE(connection->Open(path.c_str()));

    LockHolder holder(path);
    ASSERT_TRUE(holder.locked);
    testing::internal::CaptureStderr();
    const std::vector<HighscoreRow> during = connection->QueryHighscores();
    EXPECT_TRUE(connection->queryBusy);
    ASSERT_EQ(1u, during.size());
    EXPECT_EQ(UNAVAILABLE_NAME, during[0].name);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(holder.Release());

    const std::vector<HighscoreRow> after = connection->QueryHighscores();
    EXPECT_FALSE(connection->queryBusy);
    ASSERT_EQ(3u, after.size());
    EXPECT_EQ("Anna", after[0].name);
}

// Another copy of the game holds the score file while this one opens it:
// opening comes before the start page's first frame, so it never waits for
// the file (on the deadline clock), says nothing, and never takes a held
// file for a wrongly shaped one, whether the lock is there before the file
// is opened or comes while the game checks the tables' shape. The start
// page finds the file busy, and the tables are made and checked at the
// file's next use, once it is free.
TEST_F(ScoreFile, OpeningNeverWaitsForAnotherCopyHoldingTheFile)
{
    struct Case
    {
        const char* what;
        // The statement at whose start the lock is taken; nullptr: before opening.
        const char* lockAt;
    };
    const Case cases[] = {
        {"held before opening", nullptr},
        {"taken at the shape check", "select type from pragma_table_list"},
    };
    for (const Case& c : cases)
    {
        test::RemoveTree(folder + "/scores.db");
        WriteEarlierRows(path);
        test::DeadlineClockInHand clock(100);
        InProcessLock lock(path);
        if (c.lockAt == nullptr)
            lock.Take();
        else
            lock.TakeWhenTheNextConnectionStarts(c.lockAt);

        CDBConnection* connection = CDBConnection::GetInstance();
        testing::internal::CaptureStderr();
        const long long before = clock.Time();
        const bool opened = connection->Open(path.c_str());
        const long long waited = clock.Time() - before;
        const std::string report = testing::internal::GetCapturedStderr();
        lock.StopWatching();
        EXPECT_TRUE(opened) << c.what;
        ASSERT_NE(nullptr, connection->db) << c.what << ": the file was closed; " << report;
        EXPECT_TRUE(lock.taken) << c.what;
        EXPECT_LT(waited, 1000) << c.what << ": opening waited for the file";
        EXPECT_EQ("", report) << c.what;
        testing::internal::CaptureStderr();
        connection->QueryHighscores();
        EXPECT_TRUE(connection->queryBusy) << c.what;
        lock.Release();
        EXPECT_EQ(3u, connection->QueryHighscores().size()) << c.what;
        EXPECT_TRUE(connection->InsertScore("Dora", 300)) << c.what;
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << c.what;
        CDBConnection::DestroyInstance();
        EXPECT_EQ((std::vector<std::string>{"games", "outcomes", "scores"}),
                  Sql(path, "select name from sqlite_master where type = 'table' order by name;"))
            << c.what;
        EXPECT_EQ(std::vector<std::string>{"Dora|300"}, Sql(path, "select name, score from scores where id > 3;"))
            << c.what;
    }
}

// ------------------------------------------------------------ two writers

// Two copies of the game storing 500 scores each at the same time lose none,
// and a third reading the best three meanwhile always gets them.
TEST_F(ScoreFile, TwoWritersAtOnceLoseNoScore)
{
    WriteEarlierRows(path);
    const std::string flag = dir + "/go";
    const std::string writer = "SCORE_WRITER_WAIT_FOR=" + Quote(flag) + " " +
                               Quote(OMBRELUX_SCORE_WRITER) + " insert " + Quote(path) + " ";
    // Both start in the background and wait for the flag; the test waits for both.
    const std::string command = "(" + writer + "Left 500 >" + Quote(dir + "/left.txt") + " 2>&1; echo $? >" +
                                Quote(dir + "/left.rc") + ") & (" + writer + "Right 500 >" +
                                Quote(dir + "/right.txt") + " 2>&1; echo $? >" + Quote(dir + "/right.rc") +
                                ") & wait";
    FILE* both = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, both);

    CDBConnection* reader = CDBConnection::GetInstance();
    ASSERT_TRUE(reader->Open(path.c_str()));
    // The reads' deadline is not what this test is about: on a clock that
    // stands still it never passes, however loaded the machine is.
    test::DeadlineClockInHand clock;
    testing::internal::CaptureStderr();
    test::WriteFile(flag, "go");
    // A read never waits for the writers: it either gets the best three or
    // says the file is busy (the panel then keeps what it showed), and it
    // never reports a failure.
    int queries = 0;
    int busy = 0;
    int unavailable = 0;
    while (!test::FileExists(dir + "/left.rc") || !test::FileExists(dir + "/right.rc"))
    {
        const std::vector<HighscoreRow> best = reader->QueryHighscores();
        if (reader->queryBusy)
            ++busy;
        else if (best.size() != 3 || best[0].name == UNAVAILABLE_NAME)
            ++unavailable;
        ++queries;
        usleep(2000);
    }
    pclose(both);
    const std::vector<HighscoreRow> after = reader->QueryHighscores();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, unavailable) << "of " << queries << " reads of the best three (" << busy << " busy)";
    EXPECT_FALSE(reader->queryBusy);
    ASSERT_EQ(3u, after.size());
    EXPECT_EQ("Anna", after[0].name);

    EXPECT_EQ("0\n", test::ReadFile(dir + "/left.rc")) << test::ReadFile(dir + "/left.txt");
    EXPECT_EQ("0\n", test::ReadFile(dir + "/right.rc")) << test::ReadFile(dir + "/right.txt");
    EXPECT_EQ("stored 500\n", test::ReadFile(dir + "/left.txt"));
    EXPECT_EQ("stored 500\n", test::ReadFile(dir + "/right.txt"));

    EXPECT_EQ(std::vector<std::string>{"1003"}, Sql(path, "select count(*) from scores;"));
    // Every single score of both, each once.
    std::set<std::string> expected;
    for (int n = 0; n < 500; ++n)
    {
        expected.insert("Left" + std::to_string(n) + "|" + std::to_string(n));
        expected.insert("Right" + std::to_string(n) + "|" + std::to_string(n));
    }
    std::vector<std::string> stored = Sql(path, "select name, score from scores where id > 3;");
    EXPECT_EQ(expected, std::set<std::string>(stored.begin(), stored.end()));
    EXPECT_EQ(EARLIER_ROWS, Sql(path, "select name, score from scores where id <= 3 order by id;"));
}

// ------------------------------------------------------------ through the game

// The game with its score file broken: reopened the way loading opens it, a
// game played to its end, back to the start page.
class GameScoreFault : public GameFixture
{
protected:
    // Replaces the connection that loading made by one opened on the file as
    // it is now, exactly as the game opens it.
    std::string Reopen()
    {
        CDBConnection::DestroyInstance();
        testing::internal::CaptureStderr();
        CDBConnection::GetInstance()->Open(databasePath.c_str());
        return testing::internal::GetCapturedStderr();
    }

    // Starts a game, lets both horses lose their lives and runs the frame
    // that ends it; returns what the game wrote to standard error meanwhile.
    std::string PlayToTheEnd()
    {
        PushKey(SDL_SCANCODE_F5);
        Frame();
        EXPECT_EQ(STATE_PLAYING, game->state);
        Frames(3);
        testing::internal::CaptureStderr();
        for (CHorse& horse : game->horses)
            horse.hits = CHorse::MAX_HITS;
        Frame();
        Frame();
        return testing::internal::GetCapturedStderr();
    }

    // F2 back to the start page, whose panel is built anew.
    std::vector<HighscoreRow> BackToStartPage()
    {
        PushKey(SDL_SCANCODE_F2);
        Frames(3);
        EXPECT_EQ(STATE_START, game->state);
        EXPECT_TRUE(game->running);
        EXPECT_FALSE(game->highscoreDirty) << "the panel was built anew";
        return CDBConnection::GetInstance()->rows;
    }
};

TEST_F(GameScoreFault, GarbageFileGameGoesOnAndFileStaysAsItWas)
{
    test::WriteFile(databasePath, GARBAGE);
    EXPECT_EQ("Datenbankfehler: file is not a database\nFehler: Kann Datenbanktabelle nicht anlegen\n",
              Reopen());
    game->playerName = "Dora";
    EXPECT_EQ("Datenbankfehler: file is not a database\nFehler: Kann Highscore nicht schreiben\n",
              PlayToTheEnd());
    EXPECT_EQ(STATE_GAME_OVER, game->state);
    testing::internal::CaptureStderr();
    const std::vector<HighscoreRow> rows = BackToStartPage();
    EXPECT_EQ("Datenbankfehler: file is not a database\nFehler: Kann Highscore nicht ermitteln\n",
              testing::internal::GetCapturedStderr());
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(UNAVAILABLE_NAME, rows[0].name);
    EXPECT_TRUE(GARBAGE == test::ReadFile(databasePath));

    // And the next game goes just as well.
    EXPECT_NE("", PlayToTheEnd());
    EXPECT_EQ(STATE_GAME_OVER, game->state);
}

TEST_F(GameScoreFault, MissingFoldersGameGoesOnSilently)
{
    test::RemoveTree(dataDir + "/Kvimbo");
    EXPECT_EQ("Datenbankfehler: unable to open database file\nFehler: SQLite Datenbankfehler\n", Reopen());
    EXPECT_EQ("", PlayToTheEnd());
    EXPECT_EQ(STATE_GAME_OVER, game->state);
    const std::vector<HighscoreRow> rows = BackToStartPage();
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(UNAVAILABLE_NAME, rows[0].name);
    EXPECT_FALSE(test::FileExists(dataDir + "/Kvimbo"));
}

// While another program holds the file, the start page keeps the panel it
// showed and asks again half a second later; no frame waits for the file.
TEST_F(GameScoreFault, StartPageKeepsItsPanelWhileTheFileIsHeld)
{
    WriteEarlierRows(databasePath);
    EXPECT_EQ("", Reopen());
    Frame();
    ASSERT_NE(nullptr, game->highscorePanel);
    ASSERT_FALSE(game->highscoreDirty);
    const SDL_Surface* shown = game->highscorePanel;

    LockHolder holder(databasePath);
    ASSERT_TRUE(holder.locked);
    game->highscoreDirty = true; // as after a game
    testing::internal::CaptureStderr();
    Frame();
    EXPECT_EQ(shown, game->highscorePanel) << "the panel shown so far stays";
    EXPECT_TRUE(game->highscoreDirty);
    EXPECT_TRUE(holder.Release());

    Frame(400); // not yet half a second later: not asked again
    EXPECT_EQ(shown, game->highscorePanel);
    EXPECT_TRUE(game->highscoreDirty);
    Frame(100);
    EXPECT_FALSE(game->highscoreDirty);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    const std::vector<HighscoreRow>& rows = CDBConnection::GetInstance()->rows;
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ("Anna", rows[0].name);
}

// A read that runs out of time (a file a player made slow to read) gives up
// with one report: the start page keeps the panel it showed, or shows the
// unavailable row when it had none, and does not ask again until a game
// ends; the read after that, in time, shows the best three again.
TEST_F(GameScoreFault, StartPageGivesUpOnAReadPastItsDeadline)
{
    WriteEarlierRows(databasePath);
    Sql(databasePath, "with recursive c(n) as (select 1 union all select n + 1 from c where n < 500)"
                      " insert into scores(name, score) select 'Zoe', 1000 + n from c;");
    struct Case
    {
        const char* name;
        bool panelShown; // a panel was built before the read gave up
    };
    for (const Case c : {Case{"with a panel shown", true}, Case{"with no panel yet", false}})
    {
        EXPECT_EQ("", Reopen());
        CDBConnection* connection = CDBConnection::GetInstance();
        if (c.panelShown)
        {
            game->highscoreDirty = true;
            Frame();
            ASSERT_NE(nullptr, game->highscorePanel) << c.name;
        }
        else
        {
            SDL_FreeSurface(game->highscorePanel);
            game->highscorePanel = nullptr;
        }
        const SDL_Surface* shown = game->highscorePanel;

        // Out of time at SQLite's first look at the clock.
        connection->readDeadlineMs = 0;
        game->highscoreDirty = true; // as after a game
        testing::internal::CaptureStderr();
        Frame();
        EXPECT_EQ("Datenbankfehler: interrupted\nFehler: Kann Highscore nicht ermitteln\n",
                  testing::internal::GetCapturedStderr())
            << c.name;
        EXPECT_TRUE(connection->queryGaveUp) << c.name;
        EXPECT_FALSE(game->highscoreDirty) << c.name << ": a read that ran out of time is not repeated soon";
        ASSERT_NE(nullptr, game->highscorePanel) << c.name;
        if (c.panelShown)
            EXPECT_EQ(shown, game->highscorePanel) << c.name << ": the panel shown so far stays";
        else
            EXPECT_EQ(UNAVAILABLE_NAME, connection->rows[0].name) << c.name;
        Frame(1000);
        EXPECT_FALSE(game->highscoreDirty) << c.name;

        connection->readDeadlineMs = CDBConnection::READ_DEADLINE_MS;
        game->highscoreDirty = true;
        Frame();
        ASSERT_EQ(3u, connection->rows.size()) << c.name;
        EXPECT_EQ("Zoe", connection->rows[0].name) << c.name;
    }
}

// A game left with F2 while the file stays held past the wait: one line says
// the learning record was not stored, the game goes on at the start page,
// and no score row is lost.
TEST_F(GameScoreFault, RecordNotStoredUnderALongLockIsReported)
{
    WriteEarlierRows(databasePath);
    EXPECT_EQ("", Reopen());
    PushKey(SDL_SCANCODE_F5);
    Frame();
    ASSERT_EQ(STATE_PLAYING, game->state);
    game->spawnTimer = -1000.0f;
    CApple& apple = AddApple(10, 40.0f, 400.0f);
    apple.lhs = 2;
    apple.rhs = 5;
    Frame();

    test::DeadlineClockInHand clock(100);
    LockHolder holder(databasePath);
    ASSERT_TRUE(holder.locked);
    testing::internal::CaptureStderr();
    PushKey(SDL_SCANCODE_F2);
    Frame();
    EXPECT_EQ("Lernstand nicht gespeichert: database is locked\n", testing::internal::GetCapturedStderr());
    EXPECT_GE(clock.Time(), CDBConnection::BUSY_TIMEOUT_MS) << "the record gave up before its wait was over";
    EXPECT_EQ(STATE_START, game->state);
    EXPECT_TRUE(game->running);
    EXPECT_TRUE(holder.Release());

    std::vector<std::string> expected = EARLIER_ROWS;
    expected.push_back("Holder|1");
    EXPECT_EQ(expected, AllRows(databasePath));
    EXPECT_EQ(std::vector<std::string>{"0"}, Sql(databasePath, "select count(*) from outcomes;"));
}

// A game ends while another copy of the game holds the file: the end of the
// game waits for it, then the score is stored beside the other one.
TEST_F(GameScoreFault, GameEndingWhileAnotherCopyWritesStoresItsScore)
{
    WriteEarlierRows(databasePath);
    EXPECT_EQ("", Reopen());
    game->playerName = "Dora";
    PushKey(SDL_SCANCODE_F5);
    Frame();
    Frames(3);
    game->score = 1200;
    for (CHorse& horse : game->horses)
        horse.hits = CHorse::MAX_HITS;
    Frame();
    ASSERT_EQ(STATE_PLAYING, game->state) << "the horses go out in this frame, the game ends in the next";

    test::DeadlineClockInHand clock(100);
    LockHolder holder(databasePath);
    ASSERT_TRUE(holder.locked);
    holder.ReleaseAt(clock, 800);
    testing::internal::CaptureStderr();
    Frame();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(STATE_GAME_OVER, game->state);
    EXPECT_TRUE(holder.released);

    std::vector<std::string> expected = EARLIER_ROWS;
    expected.push_back("Holder|1");
    expected.push_back("Dora|1200");
    EXPECT_EQ(expected, AllRows(databasePath));
    const std::vector<HighscoreRow> rows = BackToStartPage();
    ASSERT_EQ(3u, rows.size());
    EXPECT_EQ("Dora", rows[0].name);
    EXPECT_EQ(":   0001200", rows[0].points);
}

} // namespace
