// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile score files: every player can write scores.db, so any file may be
// there. Each case goes through the game's connection (open, the start
// page's read, a finished game's score and record) and through the real
// ombrelux-report under a memory limit: the game goes on with or without
// highscores, nothing in the file runs, the report ends with status 0 or 1
// and a German message, never a signal, and every message is plain text.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "RecordFixture.h"
#include "TestSupport.h"
#include "report/CReportCommand.h"
#include "scores/CDBConnection.h"
#include "scores/CLearningRecordReader.h"
#include "scores/CStatementDeadline.h"
#include "scores/LearningRecordSchema.h"
#include "shell/PlainTerminalText.h"

namespace
{

const char* const UNAVAILABLE = "Keine Highscore Anzeige!";
const char* const REPLACEMENT = "\xEF\xBF\xBD";

const std::string SCORES_TABLE = "create table scores(id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0);";
const std::string GAME_SCHEMA = SCORES_TABLE + LEARNING_RECORD_SCHEMA;
const std::string ADA_RECORD = "insert into games(id, name, started, ended, score, wrongAnswers, ending) values(1, 'Ada', 1788134400, 1788134460, 900, 0, 'gameover');"
                               "insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)"
                               " values(1, 7, 'x', 8, 56, 10, 'answered', 3.0);";
const std::string ONE_CHILD = ADA_RECORD + "insert into scores(name, score) values('Ada', 900);";
// Rows without end, a statement that never ends, and a side table that
// shows whether a trigger ran.
const std::string ENDLESS_ROWS = "with recursive r(n) as (select 1 union all select n + 1 from r) ";
const std::string ENDLESS = ENDLESS_ROWS + "select count(*) from r";
const std::string FIRED = "create table fired(what TEXT);";
// A scores table with 1,500 more columns, each with its default: a score
// written there runs well over a thousand steps of SQLite's machine.
const std::string WIDE_SCORES = [] {
    std::string columns;
    for (int i = 0; i < 1500; ++i)
        columns += ", extra" + std::to_string(i) + " INTEGER DEFAULT " + std::to_string(i);
    return "create table scores(id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0" + columns + ");";
}();

std::string Trigger(const std::string& table)
{
    return FIRED + "create trigger spoil_" + table + " after insert on " + table +
           " begin insert into fired values('" + table + "'); select count(*) from (" + ENDLESS + "); end;";
}

// count children, each with one game, one outcome and one score.
std::string Children(int count)
{
    const std::string upTo = "with recursive c(n) as (select 1 union all select n + 1 from c where n < " +
                             std::to_string(count) + ") ";
    return GAME_SCHEMA + upTo +
           "insert into games(id, name, started, ended, score, wrongAnswers, ending) select n, 'Kind' || n, 1788134400 + n, 1788134460 + n, 300, 0, 'gameover' from c;"
           "insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)"
           " select id, 7, 'x', 8, 56, 10, 'answered', 3.0 from games;"
           "insert into scores(name, score) select name, score from games;";
}

enum Highscores
{
    SHOWS_ADA,         // the stored best row
    SHOWS_UNAVAILABLE, // the single unavailable row
    SHOWS_SOME_ROW     // the file's own rows (many equal scores)
};

struct HostileFile
{
    const char* name;
    std::string sql;
    bool opens;                // CDBConnection::Open's answer
    Highscores highscores;     // what the start page shows
    bool stores;               // InsertScore and StoreRecord succeed
    const char* gameReport;    // on the game's standard error; "" for nothing
    int reportStatus;          // of ombrelux-report
    const char* reportMessage; // in its standard error (status 1) or page (status 0)
    // So large that on a slow machine the report may read past its deadline.
    bool large = false;
};

const HostileFile FILES[] = {
    {"EndlessViewAsScores",
     "create view scores(name, score) as " + ENDLESS_ROWS + "select 'x' || n, n from r;" +
         LEARNING_RECORD_SCHEMA + ADA_RECORD,
     false, SHOWS_UNAVAILABLE, false, "scores ist keine Tabelle", 1, "scores ist keine Tabelle"},
    {"EndlessViewAsOutcomes",
     SCORES_TABLE + "create table games(id INTEGER PRIMARY KEY, name TEXT NOT NULL, started INTEGER NOT NULL,"
                    " ended INTEGER NOT NULL, score INTEGER NOT NULL, wrongAnswers INTEGER NOT NULL,"
                    " ending TEXT NOT NULL);"
                    "create view outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds) as " +
         ENDLESS_ROWS + "select 1, 7, 'x', 8, 56, 10, 'answered', 3.0 from r;",
     false, SHOWS_UNAVAILABLE, false, "outcomes ist keine Tabelle", 1, "outcomes ist keine Tabelle"},
    {"TriggerOnScores", GAME_SCHEMA + ONE_CHILD + Trigger("scores"), true, SHOWS_ADA, true, "", 0, "data-name=\"Ada\""},
    {"TriggerOnGames", GAME_SCHEMA + ONE_CHILD + Trigger("games"), true, SHOWS_ADA, true, "", 0, "data-name=\"Ada\""},
    {"TriggerOnOutcomes", GAME_SCHEMA + ONE_CHILD + Trigger("outcomes"), true, SHOWS_ADA, true, "", 0,
     "data-name=\"Ada\""},
    {"GeneratedName",
     "create table scores(id INTEGER PRIMARY KEY, raw TEXT, score INTEGER DEFAULT 0,"
     " name TEXT GENERATED ALWAYS AS (printf('%.*c', 100000000, 'x')));"
     "insert into scores(raw, score) values('Ada', 900);" +
         std::string(LEARNING_RECORD_SCHEMA),
     false, SHOWS_UNAVAILABLE, false, "fehlt die Spalte name", 1, "fehlt die Spalte name"},
    {"GeneratedGamesName",
     SCORES_TABLE + "create table games(id INTEGER PRIMARY KEY, raw TEXT, started INTEGER NOT NULL,"
                    " ended INTEGER NOT NULL, score INTEGER NOT NULL, wrongAnswers INTEGER NOT NULL,"
                    " ending TEXT NOT NULL, name TEXT GENERATED ALWAYS AS (printf('%.*c', 100000000, 'x')) STORED);",
     false, SHOWS_UNAVAILABLE, false, "fehlt die Spalte name", 1, "fehlt die Spalte name"},
    {"EightMegabyteNameInScores",
     GAME_SCHEMA + ONE_CHILD + "insert into scores(name, score) values(printf('%.*c', 8000000, 'x'), 1000);", true,
     SHOWS_UNAVAILABLE, true, "string or blob too big", 1, "string or blob too big"},
    {"EightMegabyteNameInGames",
     GAME_SCHEMA + ONE_CHILD +
         "insert into games(id, name, started, ended, score, wrongAnswers, ending) values(2, printf('%.*c', 8000000, 'x'), 1788134400, 1788134460, 0, 0, 'gameover');"
         "insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)"
         " values(2, 7, 'x', 8, 56, 10, 'answered', 3.0);",
     true, SHOWS_ADA, true, "", 1, "string or blob too big"},
    {"ScoresWithoutScoreColumn", "create table scores(id INTEGER PRIMARY KEY, name TEXT, points INTEGER);", false,
     SHOWS_UNAVAILABLE, false, "fehlt die Spalte score", 1, "fehlt die Spalte score"},
    {"OutcomesWithoutEnding",
     SCORES_TABLE + "create table games(id INTEGER PRIMARY KEY, name TEXT NOT NULL, started INTEGER NOT NULL,"
                    " ended INTEGER NOT NULL, score INTEGER NOT NULL, wrongAnswers INTEGER NOT NULL);",
     false, SHOWS_UNAVAILABLE, false, "fehlt die Spalte ending", 1, "fehlt die Spalte ending"},
    {"TwentyThousandChildren", Children(20000), true, SHOWS_SOME_ROW, true, "", 0, "data-left-out=\"19700\"", true},
    {"HalfAMillionChildren", Children(500000), true, SHOWS_SOME_ROW, true, "", 0, "data-left-out=\"499700\"", true},
};

// Names the case in the test's output.
void PrintTo(const HostileFile& file, std::ostream* out)
{
    *out << file.name;
}

class HostileScoreFile : public ::testing::TestWithParam<HostileFile>
{
protected:
    void SetUp() override
    {
        dir = test::MakeTempDir();
        path = dir + "/scores.db";
        test::ExecSql(path, GetParam().sql);
    }
    void TearDown() override { test::RemoveTree(dir); }

    std::string dir;
    std::string path;
};

// Whether the text holds a control character (other than the line end)
// that would reach the terminal.
bool HasControl(const std::string& text)
{
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7f)
            return true;
    return false;
}

TEST_P(HostileScoreFile, GameGoesOnAndNothingInTheFileRuns)
{
    const HostileFile& file = GetParam();
    GameRecord record;
    record.name = "Mia";
    record.started = 1788134400;
    record.ended = 1788134500;
    record.ending = "gameover";
    record.outcomes.push_back(TaskOutcome{6, 'x', 7, 42, 10, OUTCOME_ANSWERED, 2.5f});
    std::vector<HighscoreRow> rows;
    bool opened = false;
    bool inserted = false;
    bool stored = false;
    StderrCapture capture;
    {
        // The deadlines are not what this test is about (they have tests of
        // their own): on a clock that stands still they never pass, so the
        // start page shows what the file holds however slow the machine is.
        test::DeadlineClockInHand clock;
        CDBConnection connection;
        opened = connection.Open(path.c_str());
        rows = connection.QueryHighscores();
        inserted = connection.InsertScore("Mia", 100);
        stored = connection.StoreRecord(record);
    }
    const std::string report = capture.Stop();

    EXPECT_EQ(file.opens, opened);
    ASSERT_FALSE(rows.empty());
    switch (file.highscores)
    {
    case SHOWS_ADA:
        EXPECT_EQ("Ada", rows[0].name);
        break;
    case SHOWS_UNAVAILABLE:
        EXPECT_EQ(UNAVAILABLE, rows[0].name);
        break;
    case SHOWS_SOME_ROW:
        EXPECT_NE(UNAVAILABLE, rows[0].name) << "expected the file's rows; the report says: " << report;
        break;
    }
    EXPECT_EQ(file.stores, inserted) << report;
    EXPECT_EQ(file.stores, stored) << report;
    if (std::string(file.gameReport).empty())
        EXPECT_EQ("", report);
    else
        EXPECT_NE(std::string::npos, report.find(file.gameReport)) << "expected \"" << file.gameReport
                                                                    << "\" in: " << report;
    EXPECT_FALSE(HasControl(report)) << report;

    // No trigger ran: the side table of a trigger case stays empty.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "select count(*) from fired;", -1, &statement, nullptr) == SQLITE_OK)
    {
        ASSERT_EQ(SQLITE_ROW, sqlite3_step(statement));
        EXPECT_EQ(0, sqlite3_column_int(statement, 0)) << "a trigger of the file ran";
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

TEST_P(HostileScoreFile, ReportEndsWithAGermanAnswerUnderAMemoryLimit)
{
    const HostileFile& file = GetParam();
    const std::string page = dir + "/lernstand.html";
    const std::string errFile = dir + "/report.err";
#ifdef OMBRELUX_SANITIZED
    const std::string limit = "";
#else
    // 1 GiB of address space: the report must stay well below it.
    const std::string limit = "ulimit -v 1048576; ";
#endif
    // Killed only when it hangs: its reads end by their own deadline.
    const std::string command = limit + "exec /usr/bin/timeout -s KILL 100 '" + std::string(OMBRELUX_REPORT_EXE) +
                                "' --database '" + path + "' --output '" + page + "' >/dev/null 2>'" + errFile + "'";
    const int raw = std::system(("/bin/sh -c \"" + command + "\"").c_str());
    const std::string err = test::ReadFile(errFile);
    ASSERT_TRUE(raw != -1 && WIFEXITED(raw)) << "ended by a signal; standard error: " << err;
    EXPECT_FALSE(HasControl(err)) << err;
    // A large file read past the report's deadline on a slow machine: the
    // deadline held, and the report said so in German.
    if (file.large && WEXITSTATUS(raw) == 1 && err.find("länger als 30 Sekunden gedauert") != std::string::npos)
        return;
    // timeout's own status 137 would mean the report was killed.
    EXPECT_EQ(file.reportStatus, WEXITSTATUS(raw)) << err;
    if (file.reportStatus == 0)
        EXPECT_NE(std::string::npos, test::ReadFile(page).find(file.reportMessage))
            << "expected " << file.reportMessage << " in the page";
    else
        EXPECT_NE(std::string::npos, err.find(file.reportMessage)) << "expected \"" << file.reportMessage
                                                                    << "\" in: " << err;
}

INSTANTIATE_TEST_SUITE_P(Files, HostileScoreFile, ::testing::ValuesIn(FILES),
                         [](const ::testing::TestParamInfo<HostileFile>& info) { return info.param.name; });

// Memory running out anywhere while the page is made: under ever larger
// limits, from too little to start at all up to enough, every run that
// starts ends with status 0, or with status 1 and a German sentence; never
// with a signal. At least one of them runs out on the way.
TEST(ReportUnderMemoryPressure, EndsWithAGermanSentenceNeverASignal)
{
#ifdef OMBRELUX_SANITIZED
    GTEST_SKIP() << "AddressSanitizer needs more address space than any limit here";
#endif
    const std::string dir = test::MakeTempDir();
    const std::string path = dir + "/scores.db";
    test::ExecSql(path, Children(20000));
    const std::string errFile = dir + "/report.err";
    int ranOut = 0;
    bool finished = false;
    for (int megabytes = 8; megabytes <= 256 && !finished; megabytes += 2)
    {
        const std::string limit = "ulimit -v " + std::to_string(megabytes * 1024) + "; exec '" +
                                  std::string(OMBRELUX_REPORT_EXE) + "' ";
        // Too little to load the program at all: the loader gives up (status
        // 127) or, short of room for its own tables, crashes before main.
        const int help = std::system(("exec 2>/dev/null; /bin/sh -c \"" + limit + "--help >/dev/null\"").c_str());
        if (help == -1 || !WIFEXITED(help) || WEXITSTATUS(help) != 0)
            continue;
        const std::string command =
            limit + "--database '" + path + "' --output '" + dir + "/page.html' >/dev/null 2>'" + errFile + "'";
        const int raw = std::system(("/bin/sh -c \"" + command + "\"").c_str());
        const std::string err = test::ReadFile(errFile);
        ASSERT_TRUE(raw != -1 && WIFEXITED(raw)) << "ended by a signal under " << megabytes << " MB: " << err;
        const int status = WEXITSTATUS(raw);
        if (status == 127)
            continue; // too little to load the program at all
        if (status == 0)
        {
            finished = true;
            continue;
        }
        ASSERT_EQ(1, status) << "under " << megabytes << " MB: " << err;
        const bool german = err.find("Zu wenig Speicher für den Lernstand") != std::string::npos ||
                            err.find("kann nicht gelesen werden") != std::string::npos ||
                            err.find("kann nicht geöffnet werden") != std::string::npos;
        EXPECT_TRUE(german) << "under " << megabytes << " MB, expected a German sentence, got: " << err;
        ++ranOut;
    }
    EXPECT_TRUE(finished) << "the report never finished under 256 MB";
    EXPECT_GT(ranOut, 0) << "no limit made the report run out of memory";
    test::RemoveTree(dir);
}

// ---------------------------------------------------------------- files of the game

// The defences must not stand in the way of files the game and its later
// versions make: further columns and tables, a column added in place,
// names written in capitals, a file from before the learning record.
TEST(UntrustedDatabase, FilesOfTheGameAndItsLaterVersionsAreAccepted)
{
    struct Case
    {
        const char* what;
        std::string sql;
        const char* best; // the best name on the start page, "" for none
    };
    const Case cases[] = {
        {"a file of this game", GAME_SCHEMA + ONE_CHILD, "Ada"},
        {"games with a column added in place",
         GAME_SCHEMA + ONE_CHILD + "alter table games add column teacherNote TEXT;", "Ada"},
        {"a further table of the game's own",
         GAME_SCHEMA + ONE_CHILD + "create table outbox(id INTEGER PRIMARY KEY, game INTEGER, sent INTEGER);", "Ada"},
        {"table names in capitals",
         "CREATE TABLE SCORES(ID INTEGER PRIMARY KEY, NAME TEXT, SCORE INTEGER DEFAULT 0);"
         "insert into scores(name, score) values('Ada', 900);",
         "Ada"},
        {"a file from before the learning record", SCORES_TABLE + "insert into scores(name, score) values('Ada', 900);",
         "Ada"},
        {"an empty file", "", ""},
    };
    for (const Case& c : cases)
    {
        const std::string dir = test::MakeTempDir();
        const std::string path = dir + "/scores.db";
        if (c.sql.empty())
            test::WriteFile(path, "");
        else
            test::ExecSql(path, c.sql);

        StderrCapture capture;
        {
            CDBConnection connection;
            EXPECT_TRUE(connection.Open(path.c_str())) << c.what;
            const std::vector<HighscoreRow> rows = connection.QueryHighscores();
            EXPECT_EQ(std::string(c.best), rows.empty() ? "" : rows[0].name) << c.what;
            GameRecord record;
            record.name = "Mia";
            record.ending = "gameover";
            EXPECT_TRUE(connection.StoreRecord(record)) << c.what;
            EXPECT_TRUE(connection.InsertScore("Mia", 100)) << c.what;
            // A later version adds its column in place, under the same defences.
            char* error = nullptr;
            EXPECT_EQ(SQLITE_OK, sqlite3_exec(connection.db, "alter table games add column later INTEGER NOT NULL "
                                                             "DEFAULT 0;", nullptr, nullptr, &error))
                << c.what << ": " << (error != nullptr ? error : "");
            sqlite3_free(error);
        }
        EXPECT_EQ("", capture.Stop()) << c.what;

        CLearningRecordReader reader;
        EXPECT_EQ(CLearningRecordReader::READ_OK, reader.Open(path)) << c.what << ": " << reader.error;
        std::vector<RecordedOutcome> outcomes;
        EXPECT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(outcomes)) << c.what << ": " << reader.error;
        test::RemoveTree(dir);
    }
}

// ---------------------------------------------------------------- deadline

TEST(StatementDeadline, StopsAStatementThatWouldNeverEndAndOnlyThatOne)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    {
        CStatementDeadline deadline(db, 50);
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "select 1;", nullptr, nullptr, nullptr));
        EXPECT_FALSE(deadline.Expired()) << "a short statement is not stopped";
        EXPECT_EQ(SQLITE_INTERRUPT, sqlite3_exec(db, (ENDLESS + ";").c_str(), nullptr, nullptr, nullptr));
        EXPECT_TRUE(deadline.Expired());
    }
    // Once the deadline is gone, statements run as long as they need.
    EXPECT_EQ(SQLITE_OK,
              sqlite3_exec(db, "with recursive r(n) as (select 1 union all select n + 1 from r where n < 200000)"
                               " select count(*) from r;",
                           nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

// Every read and write of the score file gives up at its deadline, to the
// millisecond, and not a millisecond before: the start page's read and
// practice mode's history after 250 ms, a score written after 5 s, the
// report's read after 30 s. The deadline clock stands still while the
// operation makes its deadline, and is set to the moment under test when
// the operation's long statement starts; every look during it sees that
// moment. No machine is too slow or too fast for this.
struct ClockJump
{
    test::DeadlineClockInHand* clock;
    const char* statement; // how the long statement starts
    long long ms;
};

int JumpWhenItStarts(unsigned, void* context, void*, void* sql)
{
    const ClockJump* jump = static_cast<const ClockJump*>(context);
    if (std::string(static_cast<const char*>(sql)).rfind(jump->statement, 0) == 0)
        jump->clock->Set(jump->ms);
    return 0;
}

// Opens the game's connection to path; the clock jumps when the long
// statement starts on it.
void OpenWithJump(CDBConnection& connection, const std::string& path, ClockJump& jump)
{
    connection.Open(path.c_str());
    sqlite3_trace_v2(connection.db, SQLITE_TRACE_STMT, JumpWhenItStarts, &jump);
}

// A game of Mia's with count apples.
std::string MiasLongGame(int count)
{
    return GAME_SCHEMA +
           "insert into games(id, name, started, ended, score, wrongAnswers, ending) values(1, 'Mia', 1788134400, 1788134460, 0, 0, 'gameover');"
           "with recursive c(n) as (select 1 union all select n + 1 from c where n < " +
           std::to_string(count) +
           ") insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds)"
           " select 1, 7, 'x', 8, 56, 10, 'answered', 3.0 from c;";
}

TEST(StatementDeadline, EachReadAndWriteGivesUpAtItsMillisecondAndNotBefore)
{
    using Run = std::function<std::string(const std::string& path, ClockJump& jump)>;
    struct Case
    {
        const char* what;
        long long deadlineMs;
        std::string sql;       // the file
        const char* statement; // how the operation's long statement starts
        Run run;               // "done", "gave up", or what happened instead
    };
    const Case cases[] = {
        {"the start page's read of the best three", 250, Children(20000), "select name, score from scores",
         [](const std::string& path, ClockJump& jump) {
             CDBConnection connection;
             OpenWithJump(connection, path, jump);
             StderrCapture capture;
             const std::vector<HighscoreRow> rows = connection.QueryHighscores();
             const std::string said = capture.Stop();
             if (rows.size() == 3 && rows[0].name != UNAVAILABLE && said.empty())
                 return std::string("done");
             if (connection.queryGaveUp && said == "Datenbankfehler: interrupted\nFehler: Kann Highscore nicht ermitteln\n")
                 return std::string("gave up");
             return std::to_string(rows.size()) + " rows, first " + (rows.empty() ? "none" : rows[0].name) +
                    "; said: " + said;
         }},
        {"practice mode's read of a child's history", 250, MiasLongGame(20000), "select g.name",
         [](const std::string& path, ClockJump& jump) {
             CDBConnection connection;
             OpenWithJump(connection, path, jump);
             StderrCapture capture;
             std::vector<RecordedOutcome> history;
             const bool read = connection.ReadHistory("Mia", history);
             const std::string said = capture.Stop();
             if (read && history.size() == 20000 && said.empty())
                 return std::string("done");
             if (!read && history.empty() && said == "Lernstand nicht gelesen: interrupted\n")
                 return std::string("gave up");
             return std::to_string(history.size()) + " apples; said: " + said;
         }},
        {"a score written", 5000, WIDE_SCORES, "insert into scores",
         [](const std::string& path, ClockJump& jump) {
             CDBConnection connection;
             OpenWithJump(connection, path, jump);
             StderrCapture capture;
             const bool stored = connection.InsertScore("Mia", 100);
             const std::string said = capture.Stop();
             if (stored && said.empty())
                 return std::string("done");
             if (!stored && said == "Datenbankfehler: interrupted\nFehler: Kann Highscore nicht schreiben\n")
                 return std::string("gave up");
             return std::string(stored ? "stored" : "not stored") + "; said: " + said;
         }},
        {"the report's read", 30000, MiasLongGame(20000), "select g.name",
         [](const std::string& path, ClockJump& jump) {
             CLearningRecordReader reader;
             if (reader.Open(path) != CLearningRecordReader::READ_OK)
                 return "not opened: " + reader.error;
             sqlite3_trace_v2(reader.Connection(), SQLITE_TRACE_STMT, JumpWhenItStarts, &jump);
             std::vector<RecordedOutcome> rows;
             const CLearningRecordReader::ReadStatus status = reader.ReadOutcomes(rows);
             if (status == CLearningRecordReader::READ_OK && rows.size() == 20000)
                 return std::string("done");
             if (status == CLearningRecordReader::READ_FAILED &&
                 reader.error.find("länger als 30 Sekunden gedauert") != std::string::npos)
                 return std::string("gave up");
             return std::to_string(rows.size()) + " apples; error: " + reader.error;
         }},
    };
    for (const Case& c : cases)
    {
        const std::string dir = test::MakeTempDir();
        const std::string path = dir + "/scores.db";
        test::ExecSql(path, c.sql);
        test::DeadlineClockInHand clock;
        ClockJump justBefore{&clock, c.statement, c.deadlineMs - 1};
        EXPECT_EQ("done", c.run(path, justBefore)) << c.what << " at " << justBefore.ms << " ms";
        clock.Set(0);
        ClockJump atTheDeadline{&clock, c.statement, c.deadlineMs};
        EXPECT_EQ("gave up", c.run(path, atTheDeadline)) << c.what << " at " << atTheDeadline.ms << " ms";
        test::RemoveTree(dir);
    }
}

// ---------------------------------------------------------------- links

// scores.db, or the score folder, replaced by a link: the game and the
// report refuse it, and the link's target keeps every byte.
TEST(ScoreFileLink, IsRefusedAndItsTargetKeepsItsBytes)
{
    struct Case
    {
        const char* name;
        bool folderIsLink;  // the score folder is the link (else scores.db)
        bool targetExists;  // the link points at an existing file
    };
    const Case cases[] = {
        {"scores.db to another child's file", false, true},
        {"scores.db to a file not made yet", false, false},
        {"the score folder to another folder", true, true},
    };
    for (const Case& c : cases)
    {
        const std::string dir = test::MakeTempDir();
        const std::string other = dir + "/other";
        ASSERT_EQ(0, mkdir(other.c_str(), 0755));
        const std::string target = other + "/scores.db";
        if (c.targetExists)
            test::ExecSql(target, GAME_SCHEMA + ONE_CHILD);
        const std::string before = c.targetExists ? test::ReadFile(target) : "";
        std::string score = dir + "/score";
        if (c.folderIsLink)
        {
            ASSERT_EQ(0, symlink(other.c_str(), score.c_str()));
        }
        else
        {
            ASSERT_EQ(0, mkdir(score.c_str(), 0755));
            ASSERT_EQ(0, symlink(target.c_str(), (score + "/scores.db").c_str()));
        }
        const std::string path = score + "/scores.db";

        CDBConnection connection;
        StderrCapture capture;
        EXPECT_FALSE(connection.Open(path.c_str())) << c.name;
        EXPECT_FALSE(connection.InsertScore("Mia", 100)) << c.name;
        const std::string report = capture.Stop();
        EXPECT_NE(std::string::npos, report.find("SQLite Datenbankfehler")) << c.name << ": " << report;
        EXPECT_EQ(UNAVAILABLE, connection.QueryHighscores()[0].name) << c.name;
        EXPECT_EQ(c.targetExists, test::FileExists(target)) << c.name << ": the game made the link's target";
        EXPECT_EQ(before, c.targetExists ? test::ReadFile(target) : "") << c.name << ": the target changed";

        std::string html;
        std::string error;
        EXPECT_EQ(CReportCommand::STATUS_FAILED, CReportCommand::MakePage(path, "", 0, html, error)) << c.name;
        EXPECT_NE(std::string::npos, error.find("Verweis")) << c.name << ": " << error;
        test::RemoveTree(dir);
    }
}

// ---------------------------------------------------------------- plain text

TEST(PlainTerminalText, ReplacesControlsAndBrokenUtf8AndKeepsTheRest)
{
    struct Case
    {
        std::string text;
        std::string plain;
    };
    const std::string R = REPLACEMENT;
    const Case cases[] = {
        {"Anna", "Anna"},
        {"Jörg, Grüße, 7 € 🍎", "Jörg, Grüße, 7 € 🍎"},
        {"\x1b]0;pwned\x07", R + "]0;pwned" + R},
        {"\x1b[2J\r\n\t", R + "[2J" + R + R + R},
        {"a\x7f" "b", "a" + R + "b"},
        {"C1 \xC2\x9B" "31m \xC2\x80 \xC2\x9F \xC2\xA0", "C1 " + R + "31m " + R + " " + R + " \xC2\xA0"},
        {"cut \xC3", "cut " + R},
        {"lone \x80\xBF", "lone " + R + R},
        {"overlong \xC0\xAF \xE0\x80\xAF", "overlong " + R + R + " " + R + R + R},
        {"surrogate \xED\xA0\x80", "surrogate " + R + R + R},
        {"beyond \xF4\x90\x80\x80", "beyond " + R + R + R + R},
        {std::string("nul\0x", 5), "nul" + R + "x"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.plain, PlainTerminalText(c.text)) << "for the text " << ::testing::PrintToString(c.text);
}

TEST(PlainTerminalText, SchemaNamedWithEscapesReachesStandardErrorReplaced)
{
    // A schema row named with a terminal's retitle sequence: SQLite names it
    // in "malformed database schema (...)".
    const std::string dir = test::MakeTempDir();
    const std::string path = dir + "/scores.db";
    test::ExecSql(path, SCORES_TABLE + "pragma writable_schema = on; insert into sqlite_master values('table',"
                                       " char(27) || ']0;pwned' || char(7), char(27) || ']0;pwned' || char(7), 0,"
                                       " 'create table x(');");
    const std::string escape = "\x1b]0;pwned\x07";
    const std::string replaced = std::string(REPLACEMENT) + "]0;pwned" + REPLACEMENT;

    CDBConnection connection;
    StderrCapture capture;
    connection.Open(path.c_str());
    connection.QueryHighscores();
    const std::string game = capture.Stop();
    EXPECT_NE(std::string::npos, game.find("malformed database schema (" + replaced + ")")) << game;
    EXPECT_EQ(std::string::npos, game.find(escape)) << game;

    const std::string errFile = dir + "/report.err";
    const int raw = std::system(("'" + std::string(OMBRELUX_REPORT_EXE) + "' --database '" + path +
                                 "' --output '" + dir + "/page.html' 2>'" + errFile + "'")
                                    .c_str());
    const std::string report = test::ReadFile(errFile);
    EXPECT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << report;
    EXPECT_NE(std::string::npos, report.find(replaced)) << report;
    EXPECT_EQ(std::string::npos, report.find(escape)) << report;
    test::RemoveTree(dir);
}

} // namespace
