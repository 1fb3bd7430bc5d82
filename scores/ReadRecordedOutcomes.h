// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "scores/RecordedOutcome.h"

// The one reading of the learning record's outcomes, shared by the report's
// reader and the game's practice mode, and the practice column of the games
// table that files from before practice mode lack. Every player can write the
// file, so only rows the game can have written are taken, and what is kept in
// memory is bounded.

// Sets has to whether table has the column; returns the SQLite result
// (SQLITE_OK when it could tell).
int HasColumn(sqlite3* db, const char* table, const char* column, bool& has);
// The same for the practice column of the games table.
int HasPracticeColumn(sqlite3* db, bool& has);

// Adds the columns that came after the first learning record (the practice
// column of games, ownSeconds, sharedAnswer and afterWrongAnswer of outcomes) to tables that
// lack them; their rows get the value of the designed game (0, NULL, 0).
// Returns the SQLite result (SQLITE_OK also when there was nothing to do).
// The scores table is never touched.
int AddMissingColumns(sqlite3* db);

// True for a name the game can have stored: at most MAX_NAME_BYTES of the
// characters SanitizeName keeps. Rows from anywhere else (the class server
// too) are taken only with such a name.
bool IsStoredName(const std::string& name);

// True for a task the game can have put on an apple: both numbers of a
// product, or divisor and quotient, from 1 to the range in force (10, 20
// or 99).
bool IsGameTask(const TaskOutcome& task);

// One outcome out of a result row whose columns from first on are lhs, op,
// rhs, result, numberRange, outcome and seconds, as the outcomes table
// holds them; false for a row the game cannot have written (a wrong type,
// an unknown outcome or operation, a task outside its range).
bool ReadTaskColumns(sqlite3_stmt* statement, int first, TaskOutcome& task);

// Seconds out of a result column: what the game cannot have measured
// (null, text, negative, endless, a day or more) counts as unknown, -1.
float ReadSecondsColumn(sqlite3_stmt* statement, int column);

// The child's own answer time and the shared-answer mark out of the result
// columns first and first + 1 (ownSeconds, sharedAnswer); an apple that was
// not answered has neither.
void ReadAnswerColumns(sqlite3_stmt* statement, int first, TaskOutcome& task);

// How much one read may keep: at most maxChildren children (in the order
// read), and their outcomes only while they stay within maxOutcomes in all; a
// child is taken whole or not at all. childrenLeftOut counts the children
// that did not fit.
struct OutcomeLimits
{
    std::size_t maxChildren = 0;
    std::size_t maxOutcomes = 0;
    std::size_t childrenLeftOut = 0;
};

// Appends the outcomes (or only those of name, when it is not empty) to out,
// ordered by name (regardless of case first, then the exact name), game
// start, game and the order the apples left, within limits. A row the game
// cannot have written (a name it does not store, an unknown outcome or
// operation, a task outside its range) is left out rather than guessed at.
// Returns the SQLite result: SQLITE_DONE when every row was read. The caller
// sets any deadline.
int ReadRecordedOutcomes(sqlite3* db, const std::string& name, OutcomeLimits& limits,
                         std::vector<RecordedOutcome>& out);
