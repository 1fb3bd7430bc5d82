// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

// Sets has to whether the open database holds a table of that name (a view
// or an index of the name does not count). False when SQLite could not
// tell; the reason is then sqlite3_errmsg(db).
bool HasTable(sqlite3* db, const char* table, bool& has);
