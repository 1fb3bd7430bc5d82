// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CheckDatabaseShape.h"

#include <strings.h>

#include <vector>

namespace
{

// Compares the tables in a database with the columns listed here and sorts the result into right,
// wrong, busy or unread. For each shape the table's kind is looked up first, and the columns are
// looked at only when it is a plain table. The first table that fails ends the check, so problem
// describes one fault at a time. Reading errors are passed up as SQLite's own result and told
// apart from a wrong shape only in CheckTableShapes.
const std::vector<TableShape> SHAPES = {
    {"scores", {"name", "score"}},
    {"games", {"name", "started", "ended", "score", "wrongAnswers", "ending"}},
    {"outcomes", {"game", "lhs", "op", "rhs", "result", "numberRange", "outcome", "seconds"}},
};

// Restricting the schema to main keeps a temporary table of the same name from being taken for the
// file's own.
const char* const TABLE_KIND = "select type from pragma_table_list where schema = 'main' and name = ?1 collate nocase;";
// hidden: 0 an ordinary column, 2 and 3 a generated one.
const char* const COLUMNS = "select name, hidden from pragma_table_xinfo(?1, 'main');";

// Prepares a statement with the table's name bound; SQLite's result, with
// its message in problem on failure.
int Prepare(sqlite3* db, const char* sql, const char* table, sqlite3_stmt** statement, std::string& problem)
{
    // On failure the statement may be null or prepared but unbound; callers finalize it either
    // way, which SQLite allows for null. The name is bound without a copy, so it must live until
    // then.
    int result = sqlite3_prepare_v2(db, sql, -1, statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(*statement, 1, table, -1, SQLITE_STATIC);
    if (result != SQLITE_OK)
        problem = sqlite3_errmsg(db);
    return result;
}

// The kind of table ("table", "view", "virtual", ...), empty when missing.
// SQLite's result, with its message in problem on failure.
int TableKind(sqlite3* db, const char* table, std::string& kind, std::string& problem)
{
    sqlite3_stmt* statement = nullptr;
    int result = Prepare(db, TABLE_KIND, table, &statement, problem);
    if (result == SQLITE_OK)
    {
        result = sqlite3_step(statement);
        if (result == SQLITE_ROW)
        {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // A kind without text becomes "?", so that it is not mistaken for the empty kind of a
            // missing table.
            kind = text != nullptr ? reinterpret_cast<const char*>(text) : "?";
            result = SQLITE_DONE;
        }
        if (result == SQLITE_DONE)
            result = SQLITE_OK;
        else
            problem = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    return result;
}

// Checks every column of shape; missing names a column that is not there
// as an ordinary column. SQLite's result, with its message in problem on
// failure.
int CheckColumns(sqlite3* db, const TableShape& shape, std::string& missing, std::string& problem)
{
    std::vector<bool> found(shape.columns.size(), false);
    sqlite3_stmt* statement = nullptr;
    int result = Prepare(db, COLUMNS, shape.table, &statement, problem);
    if (result == SQLITE_OK)
    {
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            // A generated or hidden column is passed over here and so ends up reported as missing.
            const bool ordinary = sqlite3_column_int(statement, 1) == 0;
            for (std::size_t i = 0; name != nullptr && i < shape.columns.size(); ++i)
                if (ordinary && strcasecmp(name, shape.columns[i]) == 0)
                    found[i] = true;
        }
        if (result == SQLITE_DONE)
            result = SQLITE_OK;
        else
            problem = sqlite3_errmsg(db);
    }
    sqlite3_finalize(statement);
    // Only the first missing column in the shape's order is named, and none after a failed read,
    // when found may be incomplete.
    for (std::size_t i = 0; result == SQLITE_OK && missing.empty() && i < found.size(); ++i)
        if (!found[i])
            missing = shape.columns[i];
    return result;
}

} // namespace

bool IsBusy(int sqliteResult)
{
    // The low byte of an extended code is its plain code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
    // 0xff gives 5, SQLITE_BUSY.
    return (sqliteResult & 0xff) == SQLITE_BUSY;
}

ShapeCheck CheckDatabaseShape(sqlite3* db, std::string& problem)
{
    return CheckTableShapes(db, SHAPES, problem);
}

ShapeCheck CheckTableShapes(sqlite3* db, const std::vector<TableShape>& shapes, std::string& problem)
{
    for (const TableShape& shape : shapes)
    {
        std::string kind;
        std::string missing;
        int result = TableKind(db, shape.table, kind, problem);
        if (result == SQLITE_OK && kind == "table")
            result = CheckColumns(db, shape, missing, problem);
        // This must come before kind is judged: after a failed read kind can be empty and would
        // pass for a missing table.
        if (result != SQLITE_OK)
            return IsBusy(result) ? SHAPE_BUSY : SHAPE_UNREAD;
        if (kind.empty())
            continue;
        if (kind != "table")
        {
            problem = std::string(shape.table) + " ist keine Tabelle, wie Ombrelux sie anlegt (sondern: " + kind + ")";
            return SHAPE_WRONG;
        }
        if (!missing.empty())
        {
            problem = std::string("der Tabelle ") + shape.table + " fehlt die Spalte " + missing +
                      ", wie Ombrelux sie anlegt";
            return SHAPE_WRONG;
        }
    }
    return SHAPE_OK;
}
