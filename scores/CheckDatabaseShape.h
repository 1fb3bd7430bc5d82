// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

// Checks that the tables the game uses (scores, games, outcomes), where
// they exist, have the shape the game gives them: each a plain table (not a
// view, not a virtual table) with every column the game writes and reads,
// none of them generated. Further columns and further tables are fine; a
// table that is missing is left to the caller. False with a German
// sentence in problem (or SQLite's message when the check itself failed).
bool CheckDatabaseShape(sqlite3* db, std::string& problem);

// One table as a program of the game makes it: its name and the columns it
// writes and reads.
struct TableShape
{
    const char* table;
    std::vector<const char*> columns;
};

// The same check for other tables (the class service's in scores.db).
bool CheckTableShapes(sqlite3* db, const std::vector<TableShape>& shapes, std::string& problem);
