// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "scores/HighscoreRow.h"
#include "scores/RecordedOutcome.h"

// What the class service and the game hand each other through scores.db.
// The game holds no credential and never opens a connection: the class
// service (ombrelux-klassendienst) keeps the class's best three and the
// class histories the game asks for in tables of their own beside the
// game's, and the game reads them. Only the service makes these tables; a
// file without them is a machine without a class service, and the game is
// what it always was.
//
//   classService          one row: when the class's best three were last
//                         read from the server (0: they are not known now)
//   classBest             the class's best three (place, name, score)
//   classHistoryRequests  a child's class history the game asks for
//                         (name, a random request number, when asked)
//   classHistoryAnswers   the service's answer to the latest request of a
//                         name (the request number, whether the server
//                         answered, when)
//   classHistory          the answered histories, as the learning record
//                         reader reads outcomes
//
// Every player can write the file, so both sides read these tables as
// untrusted: only rows the game can have written are taken, and reads are
// bounded. The caller sets any deadline.
class CClassCache
{
public:
    explicit CClassCache(sqlite3* db);

    struct Request
    {
        std::string name;
        long long request = 0;
    };

    // --- the class service's side
    // Makes the tables when missing; false (with error) when the file
    // cannot take them now.
    bool Prepare();
    // The class's best three as just read from the server, at now.
    bool WriteBest(const std::vector<std::pair<std::string, int>>& rows, long long now);
    // The server could not be asked: the game shows this machine's own.
    bool ForgetBest();
    // The newest requests still to answer, at most limit; requests under a
    // name the game never stores are dropped.
    bool PendingRequests(std::size_t limit, std::vector<Request>& out);
    // Answers a request: the rows (when ok) replace the name's history.
    // Only the histories of the KEPT_HISTORIES names answered last stay.
    bool WriteHistory(const Request& request, bool ok, const std::vector<RecordedOutcome>& rows, long long now);
    // A deleted child's rows go; Clear empties every table (a deleted class).
    bool ForgetChild(const std::string& name);
    bool Clear();

    // --- the game's side
    // Whether the file holds the class service's tables.
    static bool Present(sqlite3* db, bool& present);
    // The class's best three as the highscore panel shows them; valid false
    // when the service has not read them within maxAgeSeconds of now.
    bool ReadBest(long long now, long long maxAgeSeconds, std::vector<HighscoreRow>& rows, bool& valid);
    bool Ask(const std::string& name, long long request, long long now);
    // Whether request of name is answered, and with the server's rows.
    bool ReadAnswer(const std::string& name, long long request, bool& answered, bool& ok);
    // The answered history of name, oldest first, at most limit rows.
    bool ReadHistory(const std::string& name, std::size_t limit, std::vector<RecordedOutcome>& out);

    // The most outcomes one history holds: the server's bound and as many
    // of this machine's games that have not gone yet.
    static constexpr std::size_t MAX_HISTORY_ROWS = 40000;
    // The names whose histories the service keeps.
    static constexpr std::size_t KEPT_HISTORIES = 8;

    std::string error;

private:
    bool Fail();
    bool CheckShape();

    sqlite3* db;
};
