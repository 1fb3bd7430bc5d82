// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/OpenUntrustedDatabase.h"

// Sets one on/off option of the connection and checks that it took.
static bool Configure(sqlite3* db, int option, int value)
{
    int now = -1;
    return sqlite3_db_config(db, option, value, &now) == SQLITE_OK && now == value;
}

// The defences of one open connection; false when one did not take.
static bool Defend(sqlite3* db)
{
    if (!Configure(db, SQLITE_DBCONFIG_DEFENSIVE, 1) || !Configure(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0) ||
        !Configure(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0) || !Configure(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0))
        return false;
    // sqlite3_limit returns the old value and cannot fail.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, RECORD_LENGTH_LIMIT);
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    return sqlite3_exec(db, "pragma cell_size_check = on;", nullptr, nullptr, nullptr) == SQLITE_OK;
}

int OpenUntrustedDatabase(const char* path, int flags, sqlite3** db)
{
    *db = nullptr;
    int result = sqlite3_open_v2(path, db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (result == SQLITE_OK && *db != nullptr)
    {
        sqlite3_extended_result_codes(*db, 1);
        if (!Defend(*db))
            result = SQLITE_ERROR;
    }
    else if (*db != nullptr)
    {
        result = sqlite3_extended_errcode(*db);
    }
    return result;
}
