// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "scores/RecordedOutcome.h"

// The class record as a teacher's report reads it: with the teacher's own
// login (the libpq service ombrelux-lehrer in the teacher's files), through
// the teachers' functions of the class server, every outcome of the class
// page (only name's when not empty; at most the server's bound of
// children, each with its newest games up to the history's bound) and the
// best limit scores of each child; plus the games and scores of this
// machine's file (localFile, may be null) that the server does not have
// yet, each game once. childrenLeftOut counts the class's children the
// page leaves out. May wait for the server, each call with its deadline;
// false with error set when the server cannot be asked.
bool ReadClassRecord(sqlite3* localFile, const std::string& name, int limit, std::vector<RecordedOutcome>& rows,
                     std::map<std::string, std::vector<int>>& best, std::size_t& childrenLeftOut,
                     std::string& error, const std::string& conninfo = "service=ombrelux-lehrer",
                     int timeoutMs = 30000);
