// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CLearningRecordReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/Translate.h"
#include "scores/CStatementDeadline.h"
#include "scores/CheckDatabaseShape.h"
#include "scores/DeadlineClock.h"
#include "scores/HasTable.h"
#include "scores/OpenUntrustedDatabase.h"
#include "scores/ReadRecordedOutcomes.h"
#include "scores/SanitizeName.h"

// Opens a score database read-only and reads recorded outcomes and best scores from it. Open must
// succeed first: it checks the path, makes the connection and tests the file, and the two read
// methods then share that connection and return READ_FAILED while there is none. Each read runs
// under its own CStatementDeadline, while WaitForGame handles locks and keeps the start of the
// current wait in busySince. Failures go through Fail or FailRead, which leave the sentence in
// error.
static const char* const CHECK_DATABASE = "select count(*) from sqlite_master;";
static const char* const SELECT_SCORES = "select name, score from scores;";

// SQLite's busy handler: a read waits while a game stores its record, in
// steps of a millisecond, up to BUSY_TIMEOUT_MS on the deadline clock.
static int WaitForGame(void* user, int attempts)
{
    DeadlineTime& since = *static_cast<DeadlineTime*>(user);
    const DeadlineTime now = DeadlineClockNow();
    // SQLite passes 0 at the first call for a lock, so each wait gets its own 5000 ms. Returning 0
    // later makes SQLite stop trying, and the statement fails with SQLITE_BUSY.
    if (attempts == 0)
        since = now;
    else if (now - since >= std::chrono::milliseconds(CLearningRecordReader::BUSY_TIMEOUT_MS))
        return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
}

CLearningRecordReader::~CLearningRecordReader()
{
    if (db != nullptr)
    {
        sqlite3_close(db);
        db = nullptr;
    }
}

CLearningRecordReader::ReadStatus CLearningRecordReader::Fail(const std::string& what)
{
    error = what;
    return READ_FAILED;
}

CLearningRecordReader::ReadStatus CLearningRecordReader::FailRead(const std::string& what, bool expired)
{
    if (expired)
        return Fail(FormatText(Tr("%1$s: das Lesen hat länger als %2$s Sekunden gedauert und wurde abgebrochen."),
                               {what, std::to_string(READ_DEADLINE_MS / 1000)}));
    // sqlite3_errmsg tells of the latest call on the connection, so FailRead has to be called
    // before db is used again.
    return Fail(what + ": " + sqlite3_errmsg(db));
}

CLearningRecordReader::ReadStatus CLearningRecordReader::Open(const std::string& file)
{
    path = file;
    error.clear();

    // Told apart before SQLite sees the file, so that each gets its own words.
    struct stat info;
    // lstat looks at the link itself; stat would follow it, and the S_ISLNK test below could never
    // be true.
    if (lstat(file.c_str(), &info) != 0)
    {
        if (errno == ENOENT || errno == ENOTDIR)
            return Fail(FormatText(Tr("Die Datenbank %s gibt es nicht. Wurde Ombrelux auf diesem Rechner schon gespielt?"),
                                   {file}));
        return Fail(FormatText(Tr("Die Datenbank %1$s kann nicht gelesen werden: %2$s"), {file, std::strerror(errno)}));
    }
    if (S_ISLNK(info.st_mode))
        return Fail(FormatText(
            Tr("%s ist ein Verweis (Link). Ombrelux liest seine Datenbank nur direkt, nie über einen Verweis."), {file}));
    if (!S_ISREG(info.st_mode))
        return Fail(FormatText(Tr("%s ist keine Datei, also keine Datenbank von Ombrelux."), {file}));
    if (access(file.c_str(), R_OK) != 0)
        return Fail(FormatText(Tr("Die Datenbank %1$s kann nicht gelesen werden: %2$s"), {file, std::strerror(errno)}));

    const int opened = OpenUntrustedDatabase(file.c_str(), SQLITE_OPEN_READONLY, &db);
    if (opened != SQLITE_OK)
    {
        // The message belongs to the connection, so it is copied before sqlite3_close. db is null
        // when SQLite had no memory for a connection.
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : Tr("kein Speicher");
        sqlite3_close(db);
        db = nullptr;
        // lstat above sees a link only in the last part of the path; one in a folder on the way
        // shows up here.
        if (opened == SQLITE_CANTOPEN_SYMLINK)
            return Fail(FormatText(Tr("Ein Ordner auf dem Weg zu %s ist ein Verweis (Link). Ombrelux liest seine "
                                      "Datenbank nur direkt, nie über einen Verweis."),
                                   {file}));
        return Fail(FormatText(Tr("Die Datenbank %1$s kann nicht geöffnet werden: %2$s"), {file, reason}));
    }
    // A game may be storing its outcomes at this moment.
    if (sqlite3_busy_handler(db, WaitForGame, &busySince) != SQLITE_OK)
        return Fail(FormatText(Tr("Die Datenbank %1$s kann nicht geöffnet werden: %2$s"), {file, sqlite3_errmsg(db)}));

    // SQLite reads the file only at the first statement: this one tells a
    // database from any other file.
    CStatementDeadline deadline(db, READ_DEADLINE_MS);
    const int result = sqlite3_exec(db, CHECK_DATABASE, nullptr, nullptr, nullptr);
    if (result == SQLITE_NOTADB)
        return Fail(FormatText(Tr("%s ist keine Datenbank von Ombrelux (keine SQLite-Datei)."), {file}));
    if (result != SQLITE_OK)
        return FailRead(FormatText(Tr("Die Datenbank %s kann nicht gelesen werden"), {file}), deadline.Expired());
    std::string problem;
    // Shares the deadline with the statement above, so both together have 30 seconds. Only
    // SHAPE_WRONG is reported as a fault of the tables; other results than SHAPE_OK count as a
    // failed read.
    const ShapeCheck shape = CheckDatabaseShape(db, problem);
    if (shape == SHAPE_WRONG)
        return Fail(FormatText(Tr("%1$s ist keine Datenbank, wie Ombrelux sie anlegt: %2$s."), {file, problem}));
    if (shape != SHAPE_OK)
        return FailRead(FormatText(Tr("Die Datenbank %s kann nicht gelesen werden"), {file}), deadline.Expired());
    return READ_OK;
}

CLearningRecordReader::ReadStatus CLearningRecordReader::ReadOutcomes(std::vector<RecordedOutcome>& out,
                                                                      const std::string& name)
{
    if (db == nullptr)
        return Fail(Tr("Die Datenbank ist nicht geöffnet."));

    bool hasGames = false;
    bool hasOutcomes = false;
    // HasTable returns false when the lookup itself fails, so a failed query is not taken for a
    // missing table.
    if (!HasTable(db, "games", hasGames) || !HasTable(db, "outcomes", hasOutcomes))
        return Fail(FormatText(Tr("Die Datenbank %1$s kann nicht gelesen werden: %2$s"), {path, sqlite3_errmsg(db)}));
    if (!hasGames || !hasOutcomes)
        return READ_NO_RECORD;

    OutcomeLimits limits;
    limits.maxChildren = maxChildren;
    limits.maxOutcomes = maxOutcomes;
    CStatementDeadline deadline(db, READ_DEADLINE_MS);
    const int result = ReadRecordedOutcomes(db, name, limits, out);
    childrenLeftOut = limits.childrenLeftOut;
    if (result != SQLITE_DONE)
        return FailRead(FormatText(Tr("Der Lernstand in %s kann nicht gelesen werden"), {path}), deadline.Expired());
    return READ_OK;
}

CLearningRecordReader::ReadStatus CLearningRecordReader::ReadBestScores(const std::vector<std::string>& names,
                                                                        int limit,
                                                                        std::map<std::string, std::vector<int>>& out)
{
    if (db == nullptr)
        return Fail(Tr("Die Datenbank ist nicht geöffnet."));
    bool hasScores = false;
    if (!HasTable(db, "scores", hasScores))
        return Fail(FormatText(Tr("Die Datenbank %1$s kann nicht gelesen werden: %2$s"), {path, sqlite3_errmsg(db)}));
    if (!hasScores)
        return READ_OK;

    // One pass over the table: the file has no index on the name, and a
    // query per child would walk the whole table once for each.
    std::map<std::string, std::vector<int>> best;
    // Every wanted name gets an entry first. The lookup below can then drop the rows of other
    // names, and a name without scores still comes back with an empty list.
    for (const std::string& name : names)
        best[name];
    CStatementDeadline deadline(db, READ_DEADLINE_MS);
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, SELECT_SCORES, -1, &statement, nullptr);
    // SQLITE_OK from the prepare lets the first step run, SQLITE_ROW the later ones. Each continue
    // tests result again, so SQLITE_DONE or an error ends the loop; a failed prepare skips it.
    while (result == SQLITE_OK || result == SQLITE_ROW)
    {
        result = sqlite3_step(statement);
        // A column's declared type does not bind SQLite's values, so a row may hold other types;
        // the read calls would silently convert them.
        if (result != SQLITE_ROW || sqlite3_column_type(statement, 0) != SQLITE_TEXT ||
            sqlite3_column_type(statement, 1) != SQLITE_INTEGER)
            continue;
        const int bytes = sqlite3_column_bytes(statement, 0);
        if (bytes > static_cast<int>(MAX_NAME_BYTES))
            continue;
        const auto found = best.find(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                                 static_cast<std::size_t>(bytes)));
        const sqlite3_int64 score = sqlite3_column_int64(statement, 1);
        // The range is checked on the 64-bit value, because the casts to int below would change
        // one that does not fit.
        if (found == best.end() || score < INT_MIN || score > INT_MAX)
            continue;
        // The child's best limit scores, best first.
        std::vector<int>& scores = found->second;
        // upper_bound with greater finds the first lower score. With limit 3 and 900, 600, 300, a
        // new 600 gives 900, 600, 600, 300, and pop_back drops the 300. A limit of 0 or less
        // leaves the list empty.
        scores.insert(std::upper_bound(scores.begin(), scores.end(), static_cast<int>(score), std::greater<int>()),
                      static_cast<int>(score));
        if (scores.size() > static_cast<std::size_t>(std::max(limit, 0)))
            scores.pop_back();
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE)
        return FailRead(FormatText(Tr("Die Bestenliste in %s kann nicht gelesen werden"), {path}), deadline.Expired());
    // Reached only after a complete pass, so a failed read leaves out unchanged. Existing entries
    // for these names are replaced.
    for (auto& entry : best)
        out[entry.first] = std::move(entry.second);
    return READ_OK;
}
