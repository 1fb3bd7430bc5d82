// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/ReadRecordedOutcomes.h"

#include "scores/LearningRecordSchema.h"

// Names sort without regard to case first, so that "anna" and "Anna" stand
// together; the exact name then keeps each child's rows in one run. Two
// games of one child that overlap in time are ordered by their start, and
// their apples follow each game in turn. Files from before practice mode
// are read with 0 in its place.
static const char* const SELECT_OUTCOMES[2][2] = {
    {"select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.numberRange,"
     " o.outcome, o.seconds, 0"
     " from outcomes o join games g on g.id = o.game"
     " order by g.name collate nocase, g.name, g.started, g.id, o.id;",
     "select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.numberRange,"
     " o.outcome, o.seconds, 0"
     " from outcomes o join games g on g.id = o.game"
     " where g.name = ?"
     " order by g.started, g.id, o.id;"},
    {"select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.numberRange,"
     " o.outcome, o.seconds, g.practice"
     " from outcomes o join games g on g.id = o.game"
     " order by g.name collate nocase, g.name, g.started, g.id, o.id;",
     "select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.numberRange,"
     " o.outcome, o.seconds, g.practice"
     " from outcomes o join games g on g.id = o.game"
     " where g.name = ?"
     " order by g.started, g.id, o.id;"}};

int HasPracticeColumn(sqlite3* db, bool& has)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, HAS_PRACTICE_COLUMN, -1, &statement, nullptr);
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

int AddPracticeColumn(sqlite3* db)
{
    bool has = false;
    const int result = HasPracticeColumn(db, has);
    if (result != SQLITE_OK || has)
        return result;
    return sqlite3_exec(db, ADD_PRACTICE_COLUMN, nullptr, nullptr, nullptr);
}

int ReadRecordedOutcomes(sqlite3* db, const std::string& name, std::vector<RecordedOutcome>& out)
{
    bool hasPractice = false;
    int result = HasPracticeColumn(db, hasPractice);
    if (result != SQLITE_OK)
        return result;

    sqlite3_stmt* statement = nullptr;
    result = sqlite3_prepare_v2(db, SELECT_OUTCOMES[hasPractice ? 1 : 0][name.empty() ? 0 : 1], -1, &statement,
                                nullptr);
    if (result == SQLITE_OK && !name.empty())
        result = sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
    {
        // Each child's name is kept once and shared by the rows that follow.
        std::string lastName;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            const int kind = OutcomeKind(reinterpret_cast<const char*>(sqlite3_column_text(statement, 8)));
            const unsigned char* op = sqlite3_column_text(statement, 4);
            // A row the game cannot have written (an unknown ending or
            // operation) is left out rather than guessed at.
            if (kind < 0 || op == nullptr || (op[0] != 'x' && op[0] != ':') || op[1] != '\0')
                continue;

            RecordedOutcome row;
            const unsigned char* rowName = sqlite3_column_text(statement, 0);
            if (rowName != nullptr && lastName != reinterpret_cast<const char*>(rowName))
                lastName = reinterpret_cast<const char*>(rowName);
            row.name = lastName;
            row.gameStarted = sqlite3_column_int64(statement, 1);
            row.game = sqlite3_column_int64(statement, 2);
            row.task.lhs = sqlite3_column_int(statement, 3);
            row.task.op = static_cast<char>(op[0]);
            row.task.rhs = sqlite3_column_int(statement, 5);
            row.task.result = sqlite3_column_int(statement, 6);
            row.task.range = sqlite3_column_int(statement, 7);
            row.task.kind = kind;
            row.task.seconds = sqlite3_column_type(statement, 9) == SQLITE_NULL
                                   ? -1.0f
                                   : static_cast<float>(sqlite3_column_double(statement, 9));
            row.practice = sqlite3_column_int(statement, 10) != 0;
            out.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    return result;
}
