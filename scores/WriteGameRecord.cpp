// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/WriteGameRecord.h"

#include <string>

#include "scores/SanitizeName.h"

// Stores one finished game as a games row followed by its outcomes rows. WriteGameRecord inserts
// the game first, because the rowid SQLite gives it is what InsertOutcome puts into every
// outcome's game column. One prepared statement then serves all outcomes. A failed step ends the
// work and returns false with the earlier rows still in the caller's transaction.
static const char* const INSERT_GAME =
    "insert into games(name, started, ended, score, wrongAnswers, ending, practice) values(?,?,?,?,?,?,?);";
static const char* const INSERT_OUTCOME =
    "insert into outcomes(game, lhs, op, rhs, result, numberRange, outcome, seconds, ownSeconds, sharedAnswer,"
    " afterWrongAnswer) values(?,?,?,?,?,?,?,?,?,?,?);";

// Binds the values of one outcome row and steps it; the statement is reset
// for the next row.
static bool InsertOutcome(sqlite3_stmt* statement, sqlite3_int64 game, const TaskOutcome& outcome)
{
    // sqlite3_bind_text needs a terminated string, so the single character gets its own array. The
    // array is local, hence SQLITE_TRANSIENT, which makes SQLite copy it.
    const char op[2] = {outcome.op, '\0'};
    int result = sqlite3_reset(statement);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int64(statement, 1, game);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 2, outcome.lhs);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 3, op, -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 4, outcome.rhs);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 5, outcome.result);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 6, outcome.range);
    // OutcomeName returns string literals, which outlive the statement, so no copy is needed. A
    // kind it has no case for is stored as "fell".
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 7, OutcomeName(outcome.kind), -1, SQLITE_STATIC);
    // A missed apple gets null here, not the 0.0 its seconds field may hold, so it can't pass for
    // an instant answer.
    if (result == SQLITE_OK)
        result = outcome.kind == OUTCOME_ANSWERED ? sqlite3_bind_double(statement, 8, outcome.seconds)
                                                  : sqlite3_bind_null(statement, 8);
    // An answered apple with ownSeconds -1 keeps its seconds but gets null here; a measured 0.0 is
    // stored as 0.
    if (result == SQLITE_OK)
        result = outcome.kind == OUTCOME_ANSWERED && outcome.ownSeconds >= 0.0f
                     ? sqlite3_bind_double(statement, 9, outcome.ownSeconds)
                     : sqlite3_bind_null(statement, 9);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 10, outcome.sharedAnswer ? 1 : 0);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 11, outcome.afterWrongAnswer ? 1 : 0);
    return result == SQLITE_OK && sqlite3_step(statement) == SQLITE_DONE;
}

bool WriteGameRecord(sqlite3* db, const GameRecord& record)
{
    const std::string name = SanitizeName(record.name);
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, INSERT_GAME, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int64(statement, 2, record.started);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int64(statement, 3, record.ended);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 4, record.score);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 5, record.wrongAnswers);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 6, record.ending.c_str(), -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 7, record.practice ? 1 : 0);
    bool ok = result == SQLITE_OK && sqlite3_step(statement) == SQLITE_DONE;
    // Finalized before the result is looked at, so the failure path releases the statement too; a
    // null statement is a no-op.
    sqlite3_finalize(statement);
    if (!ok)
        return false;

    // Read before any outcome is inserted, since a later insert on this connection can replace the
    // last rowid.
    const sqlite3_int64 game = sqlite3_last_insert_rowid(db);
    statement = nullptr;
    ok = sqlite3_prepare_v2(db, INSERT_OUTCOME, -1, &statement, nullptr) == SQLITE_OK;
    // Stops at the first row that fails. A game without outcomes skips the loop and still succeeds
    // with its games row alone.
    for (auto it = record.outcomes.begin(); ok && it != record.outcomes.end(); ++it)
        ok = InsertOutcome(statement, game, *it);
    sqlite3_finalize(statement);
    return ok;
}
