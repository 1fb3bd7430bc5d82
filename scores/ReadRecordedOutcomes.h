// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "scores/RecordedOutcome.h"

// The one reading of the learning record's outcomes, shared by the report's
// reader and the game's practice mode, and the practice column of the games
// table that files from before practice mode lack.

// Sets has to whether the games table has its practice column; returns the
// SQLite result (SQLITE_OK when it could tell).
int HasPracticeColumn(sqlite3* db, bool& has);

// Adds the practice column to a games table that lacks it; the games in it
// count as designed games. Returns the SQLite result (SQLITE_OK also when
// there was nothing to do). The scores table is never touched.
int AddPracticeColumn(sqlite3* db);

// Appends every outcome (or only those of name, when it is not empty) to out,
// ordered by name (regardless of case first, then the exact name), game
// start, game and the order the apples left. A row the game cannot have
// written (an unknown outcome or operation) is left out. Returns the SQLite
// result: SQLITE_DONE when every row was read.
int ReadRecordedOutcomes(sqlite3* db, const std::string& name, std::vector<RecordedOutcome>& out);
