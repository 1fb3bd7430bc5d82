// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

// One value bound to a statement: text, a whole number, a real number or
// null.
struct SqlValue
{
    enum Kind
    {
        TEXT,
        INTEGER,
        REAL,
        NONE
    } kind = NONE;
    std::string text;
    long long integer = 0;
    double real = 0.0;

    static SqlValue Text(const std::string& text);
    static SqlValue Integer(long long value);
    // Seconds, null when negative (unknown).
    static SqlValue Seconds(float seconds);
};

// Resets statement and binds values to ?1, ?2, ...; the SQLite result.
int BindValues(sqlite3_stmt* statement, const std::vector<SqlValue>& values);

// Runs each statement of sql in turn, every one with the same values, to
// its end; SQLITE_OK when all ran. The caller sets any deadline.
int RunStatements(sqlite3* db, const char* sql, const std::vector<SqlValue>& values);
