// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <utility>

#include "scores/LearningRecordSchema.h"

namespace test
{

// Writes score databases directly through SQLite's C interface. Both Write functions create the
// scores table and fill it through InsertScores; WriteRecordDatabase adds the shared learning
// schema and puts its rows into one transaction. ExecSql changes a file afterwards. Opening
// creates a missing file, and a failed ASSERT leaves just the function it stands in, so callers
// that must stop have to check for the failure themselves.
static const char* const SCORES_TABLE =
    "create table if not exists scores (id INTEGER PRIMARY KEY, name TEXT, score INTEGER DEFAULT 0);";

void ExecSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db)) << path;
    char* error = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // EXPECT lets a failing statement be reported and still reach the cleanup below.
    EXPECT_EQ(SQLITE_OK, result) << "expected the fixture SQL to run, got: " << (error != nullptr ? error : "")
                                 << "\n" << sql;
    // sqlite3_free accepts null, which error still is after a success.
    sqlite3_free(error);
    sqlite3_close(db);
}

static void InsertScores(sqlite3* db, const std::vector<FixtureScore>& scores)
{
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "insert into scores(name, score) values(?, ?);", -1, &statement,
                                            nullptr));
    for (const FixtureScore& score : scores)
    {
        // A statement that has been stepped has to be reset before SQLite accepts new bindings; on
        // the first pass this changes nothing.
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, score.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(statement, 2, score.score);
        EXPECT_EQ(SQLITE_DONE, sqlite3_step(statement)) << sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
}

void WriteScoresOnlyDatabase(const std::string& path, const std::vector<FixtureScore>& scores)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db)) << path;
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, SCORES_TABLE, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    InsertScores(db, scores);
    sqlite3_close(db);
}

void WriteRecordDatabase(const std::string& path, const std::vector<FixtureOutcome>& outcomes,
                         const std::vector<FixtureScore>& scores)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db)) << path;
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, SCORES_TABLE, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, LEARNING_RECORD_SCHEMA, nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    // One transaction spares SQLite a separate commit for each row.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    InsertScores(db, scores);

    sqlite3_stmt* game = nullptr;
    sqlite3_stmt* outcome = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db,
                                            "insert into games(name, started, ended, score, wrongAnswers, ending)"
                                            " values(?, ?, ?, 0, 0, 'gameover');",
                                            -1, &game, nullptr));
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db,
                                            "insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome,"
                                            " seconds) values(?, ?, ?, ?, ?, ?, ?, ?);",
                                            -1, &outcome, nullptr));
    // Maps name and start to the id of the games row. Outcomes of (A, 100), (A, 100) and (A, 200)
    // make two games, the first with two outcomes.
    std::map<std::pair<std::string, long long>, sqlite3_int64> games;
    for (const FixtureOutcome& row : outcomes)
    {
        const auto key = std::make_pair(row.name, row.started);
        auto found = games.find(key);
        if (found == games.end())
        {
            sqlite3_reset(game);
            sqlite3_bind_text(game, 1, row.name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(game, 2, row.started);
            // Each game is given a length of 300 seconds: one started at 1000 ends at 1300.
            sqlite3_bind_int64(game, 3, row.started + 300);
            EXPECT_EQ(SQLITE_DONE, sqlite3_step(game)) << sqlite3_errmsg(db);
            // The id is read before an outcome is inserted, since that insert would change the
            // connection's last row id. emplace returns the new entry, so found is valid on both
            // paths.
            found = games.emplace(key, sqlite3_last_insert_rowid(db)).first;
        }
        // 7 x 8 stores 56. Other operators divide in whole numbers, so 56 and 8 store 7, and a
        // divisor of 0 stores 0 instead of being divided by.
        const int result = row.op == 'x' ? row.lhs * row.rhs : (row.rhs != 0 ? row.lhs / row.rhs : 0);
        // Binding with length -1 reads up to a zero byte, which a single char lacks.
        const char op[2] = {row.op, '\0'};
        sqlite3_reset(outcome);
        sqlite3_bind_int64(outcome, 1, found->second);
        sqlite3_bind_int(outcome, 2, row.lhs);
        sqlite3_bind_text(outcome, 3, op, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(outcome, 4, row.rhs);
        sqlite3_bind_int(outcome, 5, result);
        sqlite3_bind_int(outcome, 6, row.range);
        sqlite3_bind_text(outcome, 7, row.outcome, -1, SQLITE_TRANSIENT);
        // Resetting a statement keeps its bindings, so NULL is bound explicitly; otherwise the
        // seconds of the previous row would be stored again.
        if (row.seconds < 0)
            sqlite3_bind_null(outcome, 8);
        else
            sqlite3_bind_double(outcome, 8, row.seconds);
        EXPECT_EQ(SQLITE_DONE, sqlite3_step(outcome)) << sqlite3_errmsg(db);
    }
    // Both statements go before the connection, because sqlite3_close refuses one that still has
    // unfinalized statements.
    sqlite3_finalize(game);
    sqlite3_finalize(outcome);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "commit", nullptr, nullptr, nullptr)) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

} // namespace test
