// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CChildRows.h"

#include "scores/CAdminFile.h"
#include "scores/CClassOutbox.h"
#include "scores/RunStatements.h"
#include "scores/ScoreGameLink.h"

// Counts, reads and deletes the rows stored under one child's name. Each public method runs its
// statements inside a Step or Transaction of the shared CAdminFile, which brings the waiting, the
// deadline and the rollback, and asks Has before it touches a table, so a file without some of the
// tables still works. Reading and counting both go through SelectRows, which passes rows to a
// callback as text. The table names here are pasted into SQL, so they must stay fixed names from
// the code; the child's name is always bound.
const char* const CChildRows::CLASS_TABLES[4] = {"classBest", "classHistoryRequests", "classHistoryAnswers",
                                                 "classHistory"};

static const char* const COUNT_GAMES = "select count(*) from games where name = ?1;";
static const char* const COUNT_OUTCOMES =
    "select count(*) from outcomes where game in (select id from games where name = ?1);";
static const char* const COUNT_SCORES = "select count(*) from scores where name = ?1;";

// The returned code is the only sign of failure: each step overwrites result, so after the loop it
// holds SQLITE_DONE or the error that ended the reading.
int SelectRows(sqlite3* db, const std::string& sql, const std::string& name, const CChildRows::RowSink& sink)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    // Binding to a statement without parameters would fail with SQLITE_RANGE. SQLITE_TRANSIENT
    // makes SQLite take its own copy of the name.
    if (result == SQLITE_OK && sqlite3_bind_parameter_count(statement) > 0)
        result = sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
    {
        const int count = sqlite3_column_count(statement);
        std::vector<std::string> columns;
        for (int i = 0; i < count; ++i)
        {
            const char* column = sqlite3_column_name(statement, i);
            // A std::string must not be built from a null pointer, which SQLite returns when it
            // runs out of memory.
            columns.push_back(column != nullptr ? column : "");
        }
        std::vector<const char*> values(static_cast<std::size_t>(count));
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            // These pointers belong to SQLite and last only until the next step or the finalize,
            // so a sink that keeps a value has to copy it.
            for (int i = 0; i < count; ++i)
                values[static_cast<std::size_t>(i)] =
                    sqlite3_column_type(statement, i) == SQLITE_NULL
                        ? nullptr
                        : reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            if (!sink(columns, values))
            {
                result = SQLITE_ABORT;
                break;
            }
        }
    }
    sqlite3_finalize(statement);
    return result;
}

// Meant for a count query, which gives one row; its number arrives as text, like every value from
// SelectRows, and is parsed back.
static bool Number(sqlite3* db, const char* sql, const std::string& name, long long& value)
{
    return SelectRows(db, sql, name, [&](const std::vector<std::string>&, const std::vector<const char*>& values) {
               value = values[0] != nullptr ? std::stoll(values[0]) : 0;
               return true;
           }) == SQLITE_DONE;
}

// Only a reference is kept, so the CAdminFile has to outlive this object.
CChildRows::CChildRows(CAdminFile& adminFile) : file(adminFile)
{
}

bool CChildRows::Fail()
{
    // The file's text comes first: it holds the deadline message and, after a transaction, the
    // cause saved before the rollback. Otherwise the connection's latest message is used.
    if (error.empty())
        error = file.error.empty() && file.Connection() != nullptr ? sqlite3_errmsg(file.Connection()) : file.error;
    return false;
}

bool CChildRows::Count(const std::string& name, Counts& out)
{
    error.clear();
    out = Counts();
    sqlite3* db = file.Connection();
    const bool counted = file.Step([&] {
        if (file.Has("games") && !Number(db, COUNT_GAMES, name, out.games))
            return false;
        if (file.Has("games") && file.Has("outcomes") && !Number(db, COUNT_OUTCOMES, name, out.outcomes))
            return false;
        if (file.Has("scores") && !Number(db, COUNT_SCORES, name, out.scores))
            return false;
        for (const char* table : CLASS_TABLES)
        {
            // Stays 0 for a table the file does not hold, so the sum below needs no case of its
            // own.
            long long rows = 0;
            if (file.Has(table) &&
                !Number(db, (std::string("select count(*) from ") + table + " where name = ?1;").c_str(), name, rows))
                return false;
            out.classRows += rows;
        }
        return true;
    });
    return counted || Fail();
}

bool CChildRows::Read(const std::string& name, Kind kind, const RowSink& sink)
{
    error.clear();
    sqlite3* db = file.Connection();
    const bool read = file.Step([&] {
        // The statements are chosen first and run together below. With none of the tables present
        // the list stays empty and Read succeeds without a row.
        std::vector<std::string> statements;
        switch (kind)
        {
        case GAMES:
            if (file.Has("games"))
                statements.push_back("select * from games where name = ?1 order by id;");
            break;
        // Outcomes carry no name of their own here; they are found through their game, so both
        // tables are needed.
        case OUTCOMES:
            if (file.Has("games") && file.Has("outcomes"))
                statements.push_back("select o.* from outcomes o join games g on g.id = o.game where g.name = ?1"
                                     " order by o.game, o.id;");
            break;
        // Without a games table the two extra columns are still there, as nulls, so the sink sees
        // the same columns either way.
        case SCORES:
            if (file.Has("scores") && file.Has("games"))
                statements.push_back(std::string("select s.*, d.ended as gameEnded, d.later as laterGameEnded"
                                                 " from scores s join (") +
                                     SCORE_GAME_ENDS + ") d on d.id = s.id where s.name = ?1 order by s.id;");
            else if (file.Has("scores"))
                statements.push_back("select s.*, null as gameEnded, null as laterGameEnded from scores s"
                                     " where s.name = ?1 order by s.id;");
            break;
        case CLASS_ROWS:
            // Up to four statements with different columns: a sink has to look at the column names
            // again when the first value, the table's name, changes.
            for (const char* table : CLASS_TABLES)
                if (file.Has(table))
                    statements.push_back(std::string("select '") + table + "' as tabelle, * from " + table +
                                         " where name = ?1 order by rowid;");
            break;
        }
        // The first failure ends the reading; rows the sink was given before it are not taken
        // back.
        for (const std::string& sql : statements)
            if (SelectRows(db, sql, name, sink) != SQLITE_DONE)
                return false;
        return true;
    });
    return read || Fail();
}

bool CChildRows::Delete(const std::string& name, Counts& removed)
{
    error.clear();
    removed = Counts();
    sqlite3* db = file.Connection();
    const std::vector<SqlValue> values = {SqlValue::Text(name)};
    const bool deleted = file.Transaction([&] {
        // Counted under the write lock: exactly what goes.
        if (file.Has("games") && !Number(db, COUNT_GAMES, name, removed.games))
            return false;
        if (file.Has("games") && file.Has("outcomes"))
        {
            // Counted before the delete, because the count finds outcomes through the child's
            // games and would give 0 once those are gone.
            if (!Number(db, COUNT_OUTCOMES, name, removed.outcomes) ||
                RunStatements(db, CClassOutbox::DELETE_CHILD_GAMES, values) != SQLITE_OK)
                return false;
        }
        else if (file.Has("games") && RunStatements(db, "delete from games where name = ?1;", values) != SQLITE_OK)
        {
            return false;
        }
        if (file.Has("scores"))
        {
            if (RunStatements(db, CClassOutbox::DELETE_CHILD_SCORES, values) != SQLITE_OK)
                return false;
            // sqlite3_changes tells only of the latest delete, so it is read before another
            // statement runs.
            removed.scores = sqlite3_changes(db);
        }
        for (const char* table : CLASS_TABLES)
        {
            if (!file.Has(table))
                continue;
            if (RunStatements(db, (std::string("delete from ") + table + " where name = ?1;").c_str(), values) !=
                SQLITE_OK)
                return false;
            removed.classRows += sqlite3_changes(db);
        }
        return true;
    });
    // After a failure nothing was deleted, so counts gathered on the way are dropped: 12 games
    // counted before a rollback are reported as 0.
    if (!deleted)
        removed = Counts();
    return deleted || Fail();
}
