// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

// scores.db lies in a folder that every player of the machine may write to,
// so any player can put any file there: a view that never ends, triggers,
// giant values, a link to another file. Every connection the game, the
// report and the sample tool open goes through here and gets the same
// defences:
//   - no link is followed, neither for the file nor for a folder of its path;
//   - the schema is not trusted: no views, no triggers, no functions with
//     side effects in the file's schema, defensive mode (no writable schema);
//   - cell sizes are checked, so a broken page is an error, not a crash;
//   - no string, blob or row longer than RECORD_LENGTH_LIMIT is read or made;
//   - no other file can be attached.
// Returns the SQLite result of the open (SQLITE_CANTOPEN_SYMLINK when a
// link was in the way). As with sqlite3_open_v2, *db may be set even on a
// failure: the caller reads the message from it and closes it.
int OpenUntrustedDatabase(const char* path, int flags, sqlite3** db);

// Longer than anything the game stores (names of 14 bytes, short words,
// numbers, its own schema) by far, and far shorter than a value that could
// hold the game or the report up.
constexpr int RECORD_LENGTH_LIMIT = 1 << 20;
