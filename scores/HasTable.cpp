// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/HasTable.h"

// Counts the schema entries of type table with exactly the given name, upper and lower case told
// apart.
static const char* const SELECT_TABLE = "select count(*) from sqlite_master where type = 'table' and name = ?;";

bool HasTable(sqlite3* db, const char* table, bool& has)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, SELECT_TABLE, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    // The count yields a row even when it is 0, so no row means failure, and has then keeps its
    // old value.
    const bool ok = result == SQLITE_ROW;
    if (ok)
        has = sqlite3_column_int(statement, 0) > 0;
    sqlite3_finalize(statement);
    return ok;
}
