// SPDX-License-Identifier: GPL-3.0-or-later
// The record of practice games: the games table's practice column, added in
// place to older files, and a child's history read for practice mode
// without ever waiting for another program.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RecordFixture.h"
#include "ScoreFileFixture.h"
#include "TestSupport.h"
#include "scores/CDBConnection.h"
#include "scores/CLearningRecordReader.h"

namespace
{

// The games and outcomes tables as the game made them before practice mode,
// and before it measured the child's own answer time.
const char* const SCORES_AND_GAMES =
    "create table scores ( id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0 );"
    "insert into scores(name, score) values('Anna', 900);"
    "create table games (id INTEGER PRIMARY KEY, name TEXT NOT NULL, started INTEGER NOT NULL,"
    " ended INTEGER NOT NULL, score INTEGER NOT NULL, wrongAnswers INTEGER NOT NULL, ending TEXT NOT NULL);";
const char* const OUTCOMES_BEFORE_OWN_TIME =
    "create table outcomes (id INTEGER PRIMARY KEY, game INTEGER NOT NULL REFERENCES games(id),"
    " lhs INTEGER NOT NULL, op TEXT NOT NULL, rhs INTEGER NOT NULL, result INTEGER NOT NULL,"
    " numberRange INTEGER NOT NULL, outcome TEXT NOT NULL, seconds REAL);"
    "insert into games(id, name, started, ended, score, wrongAnswers, ending)"
    " values (1, 'Anna', 1000, 1100, 900, 0, 'gameover');"
    "insert into outcomes values (1, 1, 7, 'x', 8, 56, 10, 'horse', NULL);"
    "insert into outcomes values (2, 1, 6, 'x', 9, 54, 10, 'answered', 3.5);";
const char* const PRACTICE_COLUMN = "alter table games add column practice INTEGER NOT NULL DEFAULT 0;";

std::string Column(const std::string& path, const char* sql)
{
    std::string value = "(none)";
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        value = text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
    }
    else
    {
        value = std::string("error: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

std::vector<RecordedOutcome> ReadAll(const std::string& path)
{
    CLearningRecordReader reader;
    std::vector<RecordedOutcome> rows;
    EXPECT_EQ(CLearningRecordReader::READ_OK, reader.Open(path)) << reader.error;
    EXPECT_EQ(CLearningRecordReader::READ_OK, reader.ReadOutcomes(rows)) << reader.error;
    return rows;
}

class PracticeRecord : public ScoreFileFixture
{
};

// An older file: the report reads it as it is (its games were normal
// games, without the child's own times); the game adds the missing columns
// in place, keeps every row and the scores table, and stores its games with
// the new values.
TEST_F(PracticeRecord, AnOlderRecordGainsTheNewColumnsInPlace)
{
    struct Older
    {
        const char* what;
        std::string sql;
    };
    const Older files[] = {
        {"from before practice mode", std::string(SCORES_AND_GAMES) + OUTCOMES_BEFORE_OWN_TIME},
        {"from before the own answer time", std::string(SCORES_AND_GAMES) + PRACTICE_COLUMN +
                                                OUTCOMES_BEFORE_OWN_TIME},
    };
    for (const Older& file : files)
    {
        SCOPED_TRACE(file.what);
        CDBConnection::DestroyInstance();
        std::remove(path.c_str());
        test::ExecSql(path, file.sql);
        const std::string scoresTable = Column(path, "select sql from sqlite_master where name = 'scores';");
        std::vector<RecordedOutcome> before = ReadAll(path);
        ASSERT_EQ(2u, before.size());
        EXPECT_FALSE(before[0].practice);
        EXPECT_EQ(3.5f, before[1].task.seconds);
        EXPECT_EQ(-1.0f, before[1].task.ownSeconds);
        EXPECT_FALSE(before[1].task.sharedAnswer);

        testing::internal::CaptureStderr();
        CDBConnection* connection = CDBConnection::GetInstance();
        ASSERT_TRUE(connection->Open(path.c_str()));
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ("0", Column(path, "select practice from games where id = 1;"));
        EXPECT_EQ("NULL|0", Column(path, "select coalesce(ownSeconds, 'NULL') || '|' || sharedAnswer"
                                         " from outcomes where id = 2;"));
        EXPECT_EQ(scoresTable, Column(path, "select sql from sqlite_master where name = 'scores';"));
        EXPECT_EQ("Anna|900", Column(path, "select name || '|' || score from scores;"));

        struct Case
        {
            bool practice;
            const char* stored; // practice, ownSeconds, sharedAnswer of the game's outcome
        };
        long long started = 2000;
        for (const Case& c : {Case{true, "1|2.5|1"}, Case{false, "0|2.5|1"}})
        {
            GameRecord record;
            record.name = "Anna";
            record.started = started++;
            record.ending = "gameover";
            record.practice = c.practice;
            TaskOutcome outcome{6, 'x', 9, 54, 10, OUTCOME_ANSWERED, 3.0f};
            outcome.ownSeconds = 2.5f;
            outcome.sharedAnswer = true;
            record.outcomes.push_back(outcome);
            ASSERT_TRUE(connection->StoreRecord(record));
            EXPECT_EQ(c.stored, Column(path, "select g.practice || '|' || o.ownSeconds || '|' || o.sharedAnswer"
                                             " from outcomes o join games g on g.id = o.game"
                                             " order by o.id desc limit 1;"));
        }
        // Opening again changes nothing more.
        CDBConnection::DestroyInstance();
        ASSERT_TRUE(CDBConnection::GetInstance()->Open(path.c_str()));
        const std::vector<RecordedOutcome> after = ReadAll(path);
        ASSERT_EQ(4u, after.size());
        EXPECT_EQ((std::vector<bool>{false, false, true, false}),
                  (std::vector<bool>{after[0].practice, after[1].practice, after[2].practice, after[3].practice}));
        EXPECT_EQ((std::vector<float>{-1.0f, -1.0f, 2.5f, 2.5f}),
                  (std::vector<float>{after[0].task.ownSeconds, after[1].task.ownSeconds, after[2].task.ownSeconds,
                                      after[3].task.ownSeconds}));
        EXPECT_TRUE(after[2].task.sharedAnswer);
    }
}

// The game reads one child's history by the name as it stores it; another
// child's games, and a name that never played, give nothing of theirs.
TEST_F(PracticeRecord, TheHistoryOfOneChildIsReadByItsStoredName)
{
    test::WriteRecordDatabase(path, {
                                        {"Mia", 2000, 7, 'x', 8, "horse", -1.0},
                                        {"Ben", 1500, 3, 'x', 3, "answered", 2.0},
                                        {"Mia", 1000, 56, ':', 7, "answered", 5.5},
                                    });
    CDBConnection* connection = CDBConnection::GetInstance();
    ASSERT_TRUE(connection->Open(path.c_str()));
    struct Case
    {
        const char* typed;
        std::vector<std::string> tasks; // oldest first
    };
    const Case cases[] = {
        {"Mia", {"56:7", "7x8"}},
        {"M!i?a", {"56:7", "7x8"}}, // sanitised as for the score
        {"Ben", {"3x3"}},
        {"Lea", {}},
    };
    for (const Case& c : cases)
    {
        std::vector<RecordedOutcome> history;
        EXPECT_TRUE(connection->ReadHistory(c.typed, history)) << c.typed;
        std::vector<std::string> tasks;
        for (const RecordedOutcome& row : history)
            tasks.push_back(std::to_string(row.task.lhs) + row.task.op + std::to_string(row.task.rhs));
        EXPECT_EQ(c.tasks, tasks) << c.typed;
    }
}

// While another program holds the file for writing, the read gives up at
// once with one line; the game then starts from nothing.
TEST_F(PracticeRecord, AHeldFileGivesNoHistoryAtOnce)
{
    test::WriteRecordDatabase(path, {{"Mia", 2000, 7, 'x', 8, "horse", -1.0}});
    CDBConnection* connection = CDBConnection::GetInstance();
    ASSERT_TRUE(connection->Open(path.c_str()));

    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "begin exclusive;", nullptr, nullptr, nullptr));
    std::vector<RecordedOutcome> history(3);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(connection->ReadHistory("Mia", history));
    EXPECT_EQ("Lernstand nicht gelesen: database is locked\n", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(history.empty());
    sqlite3_exec(other, "rollback;", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(connection->ReadHistory("Mia", history));
    EXPECT_EQ(1u, history.size());
}

} // namespace
