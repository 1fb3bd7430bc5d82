// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include "scores/GameRecord.h"

// Adds one game's learning record to an open database that has the record's
// tables: its games row (the name sanitised as for the score) and one
// outcomes row per apple, in the order they left. The caller holds the
// transaction and rolls it back when this returns false; sqlite3_errmsg then
// says why. The game's score database and the made-up sample record both
// write through here.
bool WriteGameRecord(sqlite3* db, const GameRecord& record);
