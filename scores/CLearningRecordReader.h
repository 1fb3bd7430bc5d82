// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "scores/DeadlineClock.h"
#include "scores/RecordedOutcome.h"

// Reads the learning record and the best scores out of scores.db for the
// report, while a game may be writing the same file. It opens the file
// read-only and never writes: a missing file is not created, and the file's
// bytes and time stamps stay as they are. Every failure comes back as a
// German sentence for the person who started the report; nothing is printed.
//
// Every player can write the file, so it is read as untrusted: opened with
// the same defences as the game's connection (no links, no views, no
// triggers, bounded values), checked for the game's table shape, each read
// under a deadline; only rows the game can have written are taken, and at
// most maxChildren children with at most MAX_OUTCOMES outcomes in all are
// kept in memory.
class CLearningRecordReader
{
public:
    enum ReadStatus
    {
        READ_OK = 0,        // the record is there (it may still hold no rows)
        READ_NO_RECORD = 1, // a score database without the record's tables
        READ_FAILED = 2     // missing, unreadable, not a database, or a query failed
    };

    CLearningRecordReader() = default;
    ~CLearningRecordReader();
    CLearningRecordReader(const CLearningRecordReader&) = delete;
    CLearningRecordReader& operator=(const CLearningRecordReader&) = delete;

    // Opens path read-only and makes sure it is an SQLite database. On
    // READ_FAILED, error holds the sentence to show.
    ReadStatus Open(const std::string& path);

    // Appends every outcome, ordered by name (regardless of case first, then
    // the exact name), game start, game and the order the apples left; only
    // the outcomes of name when it is not empty. READ_NO_RECORD leaves out
    // as it was. A row the game cannot have written is skipped. Only the
    // first maxChildren children (in that order) are appended, and only
    // while the outcomes stay within maxOutcomes (a child is taken whole or
    // not at all); childrenLeftOut counts the children left out.
    ReadStatus ReadOutcomes(std::vector<RecordedOutcome>& out, const std::string& name = "");

    // The best scores of each name in names, best first, at most limit each.
    // A database without the scores table gives none.
    ReadStatus ReadBestScores(const std::vector<std::string>& names, int limit,
                              std::map<std::string, std::vector<int>>& out);

    // How long a read waits for a game that is writing the file.
    static constexpr int BUSY_TIMEOUT_MS = 5000;
    // How long one read may take before the report gives up.
    static constexpr int READ_DEADLINE_MS = 30000;
    // The most children one page shows, and the most outcomes kept for them.
    static constexpr std::size_t MAX_CHILDREN = 300;
    static constexpr std::size_t MAX_OUTCOMES = 2000000;

    std::size_t maxChildren = MAX_CHILDREN;
    std::size_t maxOutcomes = MAX_OUTCOMES;
    std::size_t childrenLeftOut = 0;
    // The open connection, for the class queue's reads on the same file.
    sqlite3* Connection() const
    {
        return db;
    }

    std::string error;

private:
    ReadStatus Fail(const std::string& what);
    // The sentence for a read that failed or ran out of time.
    ReadStatus FailRead(const std::string& what, bool expired);

    sqlite3* db = nullptr;
    std::string path;
    // When the current wait for a game holding the file began.
    DeadlineTime busySince;
};
