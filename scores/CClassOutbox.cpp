// SPDX-License-Identifier: GPL-3.0-or-later
#include "scores/CClassOutbox.h"

#include <cstdio>
#include <random>

#include "scores/HasTable.h"
#include "scores/ReadRecordedOutcomes.h"

static const char* const CREATE_QUEUE =
    "create table if not exists classMachine (id TEXT NOT NULL);"
    "create table if not exists classSentGames (game INTEGER PRIMARY KEY);"
    "create table if not exists classSentScores (score INTEGER PRIMARY KEY);";
static const char* const SELECT_MACHINE = "select id from classMachine limit 1;";
static const char* const INSERT_MACHINE = "insert into classMachine(id) values(?);";

// Each query in two forms: [0] for a file from before practice mode, whose
// games are all games of the normal game, [1] with the practice column.
static const char* const SELECT_UNSENT_GAMES[2] = {
    "select id, name, started, ended, score, wrongAnswers, ending, 0 from games g"
    " where id > ?1 and not exists (select 1 from classSentGames s where s.game = g.id) order by id limit ?2;",
    "select id, name, started, ended, score, wrongAnswers, ending, practice from games g"
    " where id > ?1 and not exists (select 1 from classSentGames s where s.game = g.id) order by id limit ?2;"};
static const char* const SELECT_ALL_GAMES[2] = {
    "select id, name, started, ended, score, wrongAnswers, ending, 0 from games where id > ?1 order by id limit ?2;",
    "select id, name, started, ended, score, wrongAnswers, ending, practice from games where id > ?1 order by id"
    " limit ?2;"};
static const char* const SELECT_GAME_OUTCOMES =
    "select lhs, op, rhs, result, numberRange, outcome, seconds from outcomes where game = ? order by id;";
static const char* const SELECT_UNSENT_SCORES =
    "select id, name, score from scores c"
    " where id > ?1 and not exists (select 1 from classSentScores s where s.score = c.id) order by id limit ?2;";
static const char* const SELECT_ALL_SCORES = "select id, name, score from scores where id > ?1 order by id limit ?2;";
static const char* const MARK_GAME = "insert or ignore into classSentGames(game) values(?);";
static const char* const MARK_SCORE = "insert or ignore into classSentScores(score) values(?);";

static const char* const SELECT_UNSENT_OUTCOMES[2] = {
    "select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.numberRange, o.outcome, o.seconds, 0"
    " from outcomes o join games g on g.id = o.game"
    " where (?1 = '' or g.name = ?1)"
    " and not exists (select 1 from classSentGames s where s.game = g.id)"
    " order by g.name collate nocase, g.name, g.started, g.id, o.id;",
    "select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.numberRange, o.outcome, o.seconds, g.practice"
    " from outcomes o join games g on g.id = o.game"
    " where (?1 = '' or g.name = ?1)"
    " and not exists (select 1 from classSentGames s where s.game = g.id)"
    " order by g.name collate nocase, g.name, g.started, g.id, o.id;"};
static const char* const SELECT_ALL_OUTCOMES[2] = {
    "select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.numberRange, o.outcome, o.seconds, 0"
    " from outcomes o join games g on g.id = o.game"
    " where (?1 = '' or g.name = ?1)"
    " order by g.name collate nocase, g.name, g.started, g.id, o.id;",
    "select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.numberRange, o.outcome, o.seconds, g.practice"
    " from outcomes o join games g on g.id = o.game"
    " where (?1 = '' or g.name = ?1)"
    " order by g.name collate nocase, g.name, g.started, g.id, o.id;"};

CClassOutbox::CClassOutbox(sqlite3* connection) : db(connection)
{
}

bool CClassOutbox::Fail()
{
    error = db != nullptr ? sqlite3_errmsg(db) : "keine Datenbank";
    return false;
}

std::string CClassOutbox::NewMachineId()
{
    std::random_device source;
    std::string id;
    char digits[9];
    for (int i = 0; i < 4; ++i)
    {
        std::snprintf(digits, sizeof(digits), "%08x", static_cast<unsigned>(source()));
        id += digits;
    }
    return id;
}

bool CClassOutbox::ReadMachine(std::string& id)
{
    id.clear();
    if (db == nullptr)
        return Fail();
    bool has = false;
    if (!HasTable(db, "classMachine", has))
        return Fail();
    if (!has)
        return true;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, SELECT_MACHINE, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
    {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        id = text != nullptr ? reinterpret_cast<const char*>(text) : "";
        result = SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail();
}

bool CClassOutbox::Prepare()
{
    if (db == nullptr)
        return Fail();
    // Once made, starting again only reads.
    if (ReadMachine(machine) && !machine.empty())
        return true;

    // The tables and the id in one transaction: one write to the disk, and
    // nothing half made. The id is drawn once per score file, so every copy
    // of the game that shares the file sends under the same id and sees the
    // same queue.
    const std::string fresh = NewMachineId();
    if (sqlite3_exec(db, "begin immediate;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail();
    std::string id;
    bool ok = sqlite3_exec(db, CREATE_QUEUE, nullptr, nullptr, nullptr) == SQLITE_OK && ReadMachine(id);
    if (ok && id.empty())
    {
        sqlite3_stmt* statement = nullptr;
        int result = sqlite3_prepare_v2(db, INSERT_MACHINE, -1, &statement, nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_bind_text(statement, 1, fresh.c_str(), -1, SQLITE_TRANSIENT);
        if (result == SQLITE_OK)
            result = sqlite3_step(statement);
        sqlite3_finalize(statement);
        ok = result == SQLITE_DONE;
        id = fresh;
    }
    if (ok && sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK)
    {
        machine = id;
        return true;
    }
    Fail();
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    return false;
}

static std::string Text(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// One outcome row in the column order lhs, op, rhs, result, numberRange,
// outcome, seconds from first on; false for a row the game cannot have
// written, which is then left out rather than guessed at.
static bool ReadTask(sqlite3_stmt* statement, int first, TaskOutcome& task)
{
    const std::string op = Text(statement, first + 1);
    const int kind = OutcomeKind(reinterpret_cast<const char*>(sqlite3_column_text(statement, first + 5)));
    if (kind < 0 || (op != "x" && op != ":"))
        return false;
    task.lhs = sqlite3_column_int(statement, first);
    task.op = op[0];
    task.rhs = sqlite3_column_int(statement, first + 2);
    task.result = sqlite3_column_int(statement, first + 3);
    task.range = sqlite3_column_int(statement, first + 4);
    task.kind = kind;
    task.seconds = sqlite3_column_type(statement, first + 6) == SQLITE_NULL
                       ? -1.0f
                       : static_cast<float>(sqlite3_column_double(statement, first + 6));
    return true;
}

bool CClassOutbox::UnsentGames(long long after, int limit, std::vector<OutboxGame>& out)
{
    bool queued = false;
    bool hasGames = false;
    if (db == nullptr || !HasTable(db, "classSentGames", queued) || !HasTable(db, "games", hasGames))
        return Fail();
    if (!hasGames)
        return true;
    bool practice = false;
    if (HasPracticeColumn(db, practice) != SQLITE_OK)
        return Fail();

    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, queued ? SELECT_UNSENT_GAMES[practice] : SELECT_ALL_GAMES[practice], -1,
                                    &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int64(statement, 1, after);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 2, limit);
    const std::size_t first = out.size();
    if (result == SQLITE_OK)
    {
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            OutboxGame game;
            game.localGame = sqlite3_column_int64(statement, 0);
            game.record.name = Text(statement, 1);
            game.record.started = sqlite3_column_int64(statement, 2);
            game.record.ended = sqlite3_column_int64(statement, 3);
            game.record.score = sqlite3_column_int(statement, 4);
            game.record.wrongAnswers = sqlite3_column_int(statement, 5);
            game.record.ending = Text(statement, 6);
            game.record.practice = sqlite3_column_int64(statement, 7) != 0;
            out.push_back(std::move(game));
        }
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_DONE)
        return Fail();

    statement = nullptr;
    result = sqlite3_prepare_v2(db, SELECT_GAME_OUTCOMES, -1, &statement, nullptr);
    for (std::size_t i = first; result == SQLITE_OK && i < out.size(); ++i)
    {
        result = sqlite3_reset(statement);
        if (result == SQLITE_OK)
            result = sqlite3_bind_int64(statement, 1, out[i].localGame);
        if (result != SQLITE_OK)
            break;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            TaskOutcome task;
            if (ReadTask(statement, 0, task))
                out[i].record.outcomes.push_back(task);
        }
        if (result == SQLITE_DONE)
            result = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    if (result != SQLITE_OK)
    {
        out.resize(first);
        return Fail();
    }
    return true;
}

bool CClassOutbox::UnsentScores(long long after, int limit, std::vector<OutboxScore>& out)
{
    bool queued = false;
    bool hasScores = false;
    if (db == nullptr || !HasTable(db, "classSentScores", queued) || !HasTable(db, "scores", hasScores))
        return Fail();
    if (!hasScores)
        return true;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, queued ? SELECT_UNSENT_SCORES : SELECT_ALL_SCORES, -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int64(statement, 1, after);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int(statement, 2, limit);
    if (result == SQLITE_OK)
    {
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            OutboxScore row;
            row.localScore = sqlite3_column_int64(statement, 0);
            row.name = Text(statement, 1);
            row.score = sqlite3_column_int(statement, 2);
            out.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail();
}

bool CClassOutbox::UnsentScoreRows(std::vector<OutboxScore>& out)
{
    return UnsentScores(0, -1, out);
}

// Inserts each id with the one-parameter statement sql, all in one
// transaction; nothing waits for a busy file.
static bool MarkSent(sqlite3* db, const char* sql, const std::vector<long long>& ids)
{
    if (ids.empty())
        return true;
    if (sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    for (auto it = ids.begin(); result == SQLITE_OK && it != ids.end(); ++it)
    {
        result = sqlite3_reset(statement);
        if (result == SQLITE_OK)
            result = sqlite3_bind_int64(statement, 1, *it);
        if (result == SQLITE_OK)
            result = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    }
    sqlite3_finalize(statement);
    if (result == SQLITE_OK && sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    return false;
}

bool CClassOutbox::MarkGamesSent(const std::vector<long long>& games)
{
    return (db != nullptr && MarkSent(db, MARK_GAME, games)) || Fail();
}

bool CClassOutbox::MarkScoresSent(const std::vector<long long>& scores)
{
    return (db != nullptr && MarkSent(db, MARK_SCORE, scores)) || Fail();
}

bool CClassOutbox::UnsentOutcomes(const std::string& name, const std::set<long long>& skip,
                                  std::vector<RecordedOutcome>& out)
{
    bool queued = false;
    bool hasGames = false;
    bool hasOutcomes = false;
    if (db == nullptr || !HasTable(db, "classSentGames", queued) || !HasTable(db, "games", hasGames) ||
        !HasTable(db, "outcomes", hasOutcomes))
        return Fail();
    if (!hasGames || !hasOutcomes)
        return true;
    bool practice = false;
    if (HasPracticeColumn(db, practice) != SQLITE_OK)
        return Fail();

    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, queued ? SELECT_UNSENT_OUTCOMES[practice] : SELECT_ALL_OUTCOMES[practice], -1,
                                    &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
    {
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
        {
            RecordedOutcome row;
            row.game = sqlite3_column_int64(statement, 2);
            if (skip.count(row.game) > 0 || !ReadTask(statement, 3, row.task))
                continue;
            row.name = Text(statement, 0);
            row.gameStarted = sqlite3_column_int64(statement, 1);
            row.practice = sqlite3_column_int64(statement, 10) != 0;
            if (!IsStoredName(row.name) || !IsGameTask(row.task))
                continue;
            out.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail();
}
