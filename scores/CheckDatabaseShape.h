// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

// Checks that the tables the game uses (scores, games, outcomes), where
// they exist, have the shape the game gives them: each a plain table (not a
// view, not a virtual table) with every column the game writes and reads,
// none of them generated. Further columns and further tables are fine; a
// table that is missing is left to the caller.
//
// A check that could not read the file says so, and never that the shape
// is wrong: while another program holds the file (SQLite's busy answer,
// after whatever the connection's busy handler waited) the shape is simply
// not known yet, and the file may be the game's own.
enum ShapeCheck
{
    SHAPE_OK,     // every table there has the game's shape
    SHAPE_WRONG,  // problem holds a German sentence naming what is wrong
    SHAPE_BUSY,   // another program holds the file; problem holds SQLite's message
    SHAPE_UNREAD  // the check failed otherwise (a deadline, a broken file); SQLite's message
};

ShapeCheck CheckDatabaseShape(sqlite3* db, std::string& problem);

// Whether SQLite's result (plain or extended) is its busy answer.
bool IsBusy(int sqliteResult);

// One table as a program of the game makes it: its name and the columns it
// writes and reads.
struct TableShape
{
    const char* table;
    std::vector<const char*> columns;
};

// The same check for other tables (the class service's in scores.db).
ShapeCheck CheckTableShapes(sqlite3* db, const std::vector<TableShape>& shapes, std::string& problem);
