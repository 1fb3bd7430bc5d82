// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/ReadRecordedOutcomes.h"

#include <cmath>

#include "scores/LearningRecordSchema.h"
#include "scores/SanitizeName.h"

// Names sort without regard to case first, so that "anna" and "Anna" stand
// together; the exact name then keeps each child's rows in one run. Two
// games of one child that overlap in time are ordered by their start, and
// their apples follow each game in turn. Files from before a column existed
// are read with the designed game's value in its place.
static std::string SelectOutcomes(bool practice, bool ownSeconds, bool sharedAnswer, bool afterWrong, bool oneName)
{
    // TakeRow reads the result by position, so the order here is fixed: 0 to 2 name, start and
    // game, 3 to 9 the task, 10 practice, 11 to 13 the answer columns. A column the file lacks is
    // replaced by a constant, which keeps the later positions in place.
    std::string sql = "select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.numberRange,"
                      " o.outcome, o.seconds, ";
    sql += practice ? "g.practice, " : "0, ";
    sql += ownSeconds ? "o.ownSeconds, " : "NULL, ";
    sql += sharedAnswer ? "o.sharedAnswer, " : "0, ";
    sql += afterWrong ? "o.afterWrongAnswer" : "0";
    sql += " from outcomes o join games g on g.id = o.game";
    sql += oneName ? " where g.name = ? order by g.started, g.id, o.id;"
                   : " order by g.name collate nocase, g.name, g.started, g.id, o.id;";
    return sql;
}

// A table that does not exist has no columns, so it gives has = false with SQLITE_OK, not an
// error. On failure has is left as it was.
int HasColumn(sqlite3* db, const char* table, const char* column, bool& has)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, HAS_COLUMN, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 2, column, -1, SQLITE_STATIC);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
    {
        has = sqlite3_column_int(statement, 0) > 0;
        result = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return result;
}

int HasPracticeColumn(sqlite3* db, bool& has)
{
    return HasColumn(db, "games", "practice", has);
}

// The tables must already exist, since altering a missing one fails. The first failure ends the
// loop and keeps the columns added before it; running it again is harmless, because columns
// already there are skipped.
int AddMissingColumns(sqlite3* db)
{
    for (const AddedColumn& added : ADDED_COLUMNS)
    {
        bool has = false;
        int result = HasColumn(db, added.table, added.column, has);
        if (result == SQLITE_OK && !has)
            result = sqlite3_exec(db, added.add, nullptr, nullptr, nullptr);
        if (result != SQLITE_OK)
            return result;
    }
    return SQLITE_OK;
}

bool IsStoredName(const std::string& name)
{
    // A name counts as stored when sanitising it again changes nothing.
    return !name.empty() && name.size() <= MAX_NAME_BYTES && SanitizeName(name) == name;
}

// The same for text straight out of a result row.
static bool IsStoredName(const unsigned char* text, int bytes)
{
    if (text == nullptr || bytes <= 0 || bytes > static_cast<int>(MAX_NAME_BYTES))
        return false;
    return IsStoredName(std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(bytes)));
}

bool IsGameTask(const TaskOutcome& task)
{
    if (task.range != 10 && task.range != 20 && task.range != 99)
        return false;
    // Both factors must lie in 1 to range. For 7 x 8 they are lhs and rhs; for 56 : 7 with result
    // 8 they are result and rhs, and 56 == 7 * 8 is then checked. The dividend itself may exceed
    // the range.
    const int first = task.op == 'x' ? task.lhs : task.result;
    if (first < 1 || first > task.range || task.rhs < 1 || task.rhs > task.range)
        return false;
    return task.op == 'x' ? task.result == task.lhs * task.rhs : task.lhs == task.rhs * task.result;
}

bool ReadTaskColumns(sqlite3_stmt* statement, int first, TaskOutcome& task)
{
    // Types are checked before any value is fetched, because SQLite would silently convert, for
    // instance, text to a number.
    for (int column : {first, first + 2, first + 3, first + 4})
        if (sqlite3_column_type(statement, column) != SQLITE_INTEGER)
            return false;
    for (int column : {first + 1, first + 5})
        if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
            return false;
    const int kind = OutcomeKind(reinterpret_cast<const char*>(sqlite3_column_text(statement, first + 5)));
    const unsigned char* op = sqlite3_column_text(statement, first + 1);
    if (kind < 0 || op == nullptr || (op[0] != 'x' && op[0] != ':') || op[1] != '\0')
        return false;
    const sqlite3_int64 numbers[4] = {sqlite3_column_int64(statement, first), sqlite3_column_int64(statement, first + 2),
                                      sqlite3_column_int64(statement, first + 3),
                                      sqlite3_column_int64(statement, first + 4)};
    // The check is made on the 64-bit values, so that narrowing to int below cannot turn a huge
    // number into a plausible one. 99 * 99 = 9801 is the largest product or dividend a task can
    // have.
    for (sqlite3_int64 number : numbers)
        if (number < 0 || number > 99 * 99)
            return false;
    task.lhs = static_cast<int>(numbers[0]);
    task.op = static_cast<char>(op[0]);
    task.rhs = static_cast<int>(numbers[1]);
    task.result = static_cast<int>(numbers[2]);
    task.range = static_cast<int>(numbers[3]);
    task.kind = kind;
    // IsGameTask needs the filled fields, so task may already be changed when false is returned.
    if (!IsGameTask(task))
        return false;
    task.seconds = ReadSecondsColumn(statement, first + 6);
    return true;
}

float ReadSecondsColumn(sqlite3_stmt* statement, int column)
{
    // Seconds the game cannot have measured count as unknown.
    const int type = sqlite3_column_type(statement, column);
    const double seconds = type == SQLITE_INTEGER || type == SQLITE_FLOAT ? sqlite3_column_double(statement, column)
                                                                          : -1.0;
    // Unknown is -1, which also covers NULL. The upper bound is one day: 86399.5 is kept, 86400 is
    // not.
    return std::isfinite(seconds) && seconds >= 0.0 && seconds < 86400.0 ? static_cast<float>(seconds) : -1.0f;
}

void ReadAnswerColumns(sqlite3_stmt* statement, int first, TaskOutcome& task)
{
    // task.kind must be set before this call, so ReadTaskColumns comes first. For apples that were
    // not answered the stored values are ignored.
    const bool answered = task.kind == OUTCOME_ANSWERED;
    task.ownSeconds = answered ? ReadSecondsColumn(statement, first) : -1.0f;
    task.sharedAnswer = answered && sqlite3_column_type(statement, first + 1) == SQLITE_INTEGER &&
                        sqlite3_column_int64(statement, first + 1) != 0;
}

// Takes one result row of the outcomes query into row; false for a row the
// game cannot have written (it is then left out rather than guessed at).
static bool TakeRow(sqlite3_stmt* statement, RecordedOutcome& row)
{
    for (int column : {1, 2})
        if (sqlite3_column_type(statement, column) != SQLITE_INTEGER)
            return false;
    if (sqlite3_column_type(statement, 0) != SQLITE_TEXT)
        return false;
    const unsigned char* name = sqlite3_column_text(statement, 0);
    // The name is checked with its byte count, so a zero byte inside it is not cut off unnoticed.
    if (!IsStoredName(name, sqlite3_column_bytes(statement, 0)) || !ReadTaskColumns(statement, 3, row.task))
        return false;
    row.name.assign(reinterpret_cast<const char*>(name), static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    row.gameStarted = sqlite3_column_int64(statement, 1);
    row.game = sqlite3_column_int64(statement, 2);
    row.practice = sqlite3_column_type(statement, 10) == SQLITE_INTEGER && sqlite3_column_int64(statement, 10) != 0;
    ReadAnswerColumns(statement, 11, row.task);
    row.task.afterWrongAnswer = row.task.kind == OUTCOME_ANSWERED &&
                                sqlite3_column_type(statement, 13) == SQLITE_INTEGER &&
                                sqlite3_column_int64(statement, 13) != 0;
    return true;
}

int ReadRecordedOutcomes(sqlite3* db, const std::string& name, OutcomeLimits& limits,
                         std::vector<RecordedOutcome>& out)
{
    // Rows are appended to out, and what it already holds is kept. A complete read returns
    // SQLITE_DONE, the result of the last step, not SQLITE_OK; after an error in the middle, the
    // rows taken so far stay in out.
    limits.childrenLeftOut = 0;
    bool hasPractice = false;
    bool hasOwnSeconds = false;
    bool hasSharedAnswer = false;
    bool hasAfterWrong = false;
    int result = HasPracticeColumn(db, hasPractice);
    if (result == SQLITE_OK)
        result = HasColumn(db, "outcomes", "ownSeconds", hasOwnSeconds);
    if (result == SQLITE_OK)
        result = HasColumn(db, "outcomes", "sharedAnswer", hasSharedAnswer);
    if (result == SQLITE_OK)
        result = HasColumn(db, "outcomes", "afterWrongAnswer", hasAfterWrong);
    if (result != SQLITE_OK)
        return result;

    sqlite3_stmt* statement = nullptr;
    const std::string sql = SelectOutcomes(hasPractice, hasOwnSeconds, hasSharedAnswer, hasAfterWrong, !name.empty());
    result = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (result == SQLITE_OK && !name.empty())
        result = sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (result != SQLITE_OK)
    {
        sqlite3_finalize(statement);
        return result;
    }
    // The children already taken, and whether the outcomes of the child
    // being read still fit.
    std::size_t children = 0;
    std::size_t childStart = out.size();
    std::size_t taken = 0;
    bool full = false;
    std::string lastName;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW)
    {
        RecordedOutcome row;
        if (!TakeRow(statement, row))
            continue;
        // The query's order puts each child's rows in one run, so a changed name means a new
        // child. Stored names are never empty, so the first row taken always starts one.
        if (row.name != lastName)
        {
            lastName = row.name;
            if (!full && children < limits.maxChildren)
            {
                ++children;
                childStart = out.size();
            }
            else
            {
                // Once full, it stays so: later children are only counted, even if their few rows
                // would still fit.
                full = true;
                ++limits.childrenLeftOut;
            }
        }
        if (full)
            continue;
        // With maxOutcomes 100 and a first child of 60 rows, the second child's 41st row arrives
        // when taken is 100. Its 40 rows are erased, taken returns to 60, and the child counts as
        // left out. Exactly 100 rows would have fitted.
        if (taken >= limits.maxOutcomes)
        {
            // A child is shown whole or not at all.
            taken -= out.size() - childStart;
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(childStart), out.end());
            --children;
            ++limits.childrenLeftOut;
            full = true;
            continue;
        }
        out.push_back(std::move(row));
        ++taken;
    }
    sqlite3_finalize(statement);
    return result;
}
