// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CheckDatabaseShape.h"

#include <strings.h>

#include <vector>

namespace
{

const std::vector<TableShape> SHAPES = {
    {"scores", {"name", "score"}},
    {"games", {"name", "started", "ended", "score", "wrongAnswers", "ending"}},
    {"outcomes", {"game", "lhs", "op", "rhs", "result", "numberRange", "outcome", "seconds"}},
};

const char* const TABLE_KIND = "select type from pragma_table_list where schema = 'main' and name = ?1 collate nocase;";
// hidden: 0 an ordinary column, 2 and 3 a generated one.
const char* const COLUMNS = "select name, hidden from pragma_table_xinfo(?1, 'main');";

// Runs a statement with the table's name bound; false with SQLite's message.
bool Prepare(sqlite3* db, const char* sql, const char* table, sqlite3_stmt** statement, std::string& problem)
{
    int result = sqlite3_prepare_v2(db, sql, -1, statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(*statement, 1, table, -1, SQLITE_STATIC);
    if (result != SQLITE_OK)
        problem = sqlite3_errmsg(db);
    return result == SQLITE_OK;
}

// The kind of table ("table", "view", "virtual", ...), empty when missing.
bool TableKind(sqlite3* db, const char* table, std::string& kind, std::string& problem)
{
    sqlite3_stmt* statement = nullptr;
    bool ok = Prepare(db, TABLE_KIND, table, &statement, problem);
    int result = ok ? sqlite3_step(statement) : SQLITE_ERROR;
    if (result == SQLITE_ROW)
    {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        kind = text != nullptr ? reinterpret_cast<const char*>(text) : "?";
        result = SQLITE_DONE;
    }
    if (ok && result != SQLITE_DONE)
    {
        problem = sqlite3_errmsg(db);
        ok = false;
    }
    sqlite3_finalize(statement);
    return ok;
}

// Checks every column of shape; missing names a column that is not there
// as an ordinary column.
bool CheckColumns(sqlite3* db, const TableShape& shape, std::string& missing, std::string& problem)
{
    std::vector<bool> found(shape.columns.size(), false);
    sqlite3_stmt* statement = nullptr;
    bool ok = Prepare(db, COLUMNS, shape.table, &statement, problem);
    int result = SQLITE_DONE;
    while (ok && (result = sqlite3_step(statement)) == SQLITE_ROW)
    {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        const bool ordinary = sqlite3_column_int(statement, 1) == 0;
        for (std::size_t i = 0; name != nullptr && i < shape.columns.size(); ++i)
            if (ordinary && strcasecmp(name, shape.columns[i]) == 0)
                found[i] = true;
    }
    if (ok && result != SQLITE_DONE)
    {
        problem = sqlite3_errmsg(db);
        ok = false;
    }
    sqlite3_finalize(statement);
    for (std::size_t i = 0; ok && missing.empty() && i < found.size(); ++i)
        if (!found[i])
            missing = shape.columns[i];
    return ok;
}

} // namespace

bool CheckDatabaseShape(sqlite3* db, std::string& problem)
{
    return CheckTableShapes(db, SHAPES, problem);
}

bool CheckTableShapes(sqlite3* db, const std::vector<TableShape>& shapes, std::string& problem)
{
    for (const TableShape& shape : shapes)
    {
        std::string kind;
        if (!TableKind(db, shape.table, kind, problem))
            return false;
        if (kind.empty())
            continue;
        if (kind != "table")
        {
            problem = std::string(shape.table) + " ist keine Tabelle, wie Ombrelux sie anlegt (sondern: " + kind + ")";
            return false;
        }
        std::string missing;
        if (!CheckColumns(db, shape, missing, problem))
            return false;
        if (!missing.empty())
        {
            problem = std::string("der Tabelle ") + shape.table + " fehlt die Spalte " + missing +
                      ", wie Ombrelux sie anlegt";
            return false;
        }
    }
    return true;
}
