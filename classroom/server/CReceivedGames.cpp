// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/server/CReceivedGames.h"

#include "classroom/ClassMessage.h"
#include "classroom/Sha256.h"

// Keeps received games in an SQLite table and, beside them, the deletions that were applied. A
// game enters through Store, which asks Deleted, counts the day's rows and looks up a fingerprint
// before it inserts. Games are read back through ReadRows, which parses the stored message again
// to rebuild the record. Delete removes rows and notes the deletion in one transaction, and
// Deleted uses these notes to turn the same games away later. Open must succeed before the other
// calls. Values are bound numbers first, then texts, so the placeholder numbers in the SQL follow
// that order.
static const char* const SCHEMA =
    "pragma journal_mode = wal;"
    "pragma synchronous = full;"
    "pragma secure_delete = on;"
    "create table if not exists received ("
    " id INTEGER PRIMARY KEY,"
    " account TEXT NOT NULL,"
    " fullName TEXT NOT NULL,"
    " typedName TEXT NOT NULL,"
    " started INTEGER NOT NULL,"
    " ended INTEGER NOT NULL,"
    " arrived INTEGER NOT NULL,"
    " fingerprint TEXT NOT NULL UNIQUE,"
    " message TEXT NOT NULL);"
    "create index if not exists receivedByAccount on received(account, arrived);"
    "create index if not exists receivedByName on received(typedName);"
    "create table if not exists deletions ("
    " identity TEXT NOT NULL,"
    " deletedAt INTEGER NOT NULL);";

// ReadRows takes these columns by position (0 id, 1 account, 2 fullName, 3 arrived, 4 message), so
// a change here needs one there. The trailing space lets callers append their where clause.
static const char* const SELECT_COLUMNS = "select id, account, fullName, arrived, message from received ";

CReceivedGames::~CReceivedGames()
{
    if (db != nullptr)
    {
        sqlite3_close(db);
        db = nullptr;
    }
}

// Returns false so that callers can end with "|| Fail()". SQLite keeps only the message of the
// latest call, so this has to run before anything else uses the connection.
bool CReceivedGames::Fail()
{
    error = db != nullptr ? sqlite3_errmsg(db) : "keine Datenbank";
    return false;
}

bool CReceivedGames::Open(const std::string& folder)
{
    const std::string path = folder + "/received.db";
    // NOFOLLOW refuses a path that goes through a symbolic link. FULLMUTEX makes SQLite serialise
    // calls, so threads may share this one connection.
    if (sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK)
    {
        // SQLite usually hands out a handle even when opening fails. The message is read from it
        // first, then it is closed.
        Fail();
        error = path + ": " + error;
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    // A lock held by another connection is waited for up to five seconds instead of failing at
    // once.
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db, SCHEMA, nullptr, nullptr, nullptr) != SQLITE_OK)
    {
        Fail();
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string CReceivedGames::Identity(const Game& game, bool sharedAccount)
{
    return sharedAccount ? game.record.name : game.account;
}

// Prepares sql with numbers, then texts, bound in order.
static int Prepare(sqlite3* db, const char* sql, const std::vector<long long>& numbers,
                   const std::vector<std::string>& texts, sqlite3_stmt*& statement)
{
    int result = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    // One counter runs through both lists: a call with one number and one text binds ?1 to the
    // number and ?2 to the text, wherever they stand in the SQL. The caller finalizes the
    // statement, on failure too.
    int column = 1;
    for (long long number : numbers)
        if (result == SQLITE_OK)
            result = sqlite3_bind_int64(statement, column++, number);
    // SQLITE_TRANSIENT makes SQLite copy the text. ReadRows passes a temporary vector that is gone
    // before the first step, so a mere pointer would dangle.
    for (const std::string& text : texts)
        if (result == SQLITE_OK)
            result = sqlite3_bind_text(statement, column++, text.c_str(), static_cast<int>(text.size()),
                                       SQLITE_TRANSIENT);
    return result;
}

// Runs one statement with numbers and texts bound in order; the first
// column of its first row (0 when none) into value.
static int Step(sqlite3* db, const char* sql, const std::vector<long long>& numbers,
                const std::vector<std::string>& texts, long long* value = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    int result = Prepare(db, sql, numbers, texts, statement);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    if (value != nullptr)
        *value = result == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    // A row counts as done as well, so callers compare with SQLITE_DONE for selects and writes
    // alike.
    return result == SQLITE_ROW ? SQLITE_DONE : result;
}

// All checks come before the insert, so a refused game leaves no row behind. The local Game
// carries just what Identity looks at: the account and the record with the typed name.
CReceivedGames::StoreResult CReceivedGames::Store(const std::string& account, const std::string& fullName,
                                                  const std::string& message, const GameRecord& record,
                                                  bool sharedAccount, long long now)
{
    Game game;
    game.account = account;
    game.record = record;
    if (Deleted(Identity(game, sharedAccount), record.started))
        return STORE_DELETED;
    long long today = 0;
    // Rounds now down to a multiple of 86400, the start of the UTC day in seconds: 1700000000
    // leaves a remainder of 80000 and gives 1699920000. With 999 games since then one more is
    // taken; with 1000 the answer is STORE_FULL.
    if (Step(db, "select count(*) from received where account = ?2 and arrived >= ?1;", {now - now % 86400},
             {account}, &today) != SQLITE_DONE)
        return Fail(), STORE_FAILED;
    if (today >= GAMES_PER_ACCOUNT_DAY)
        return STORE_FULL;
    // The same game of the same account, handed over twice (an answer lost
    // on its way), is kept once.
    const std::string fingerprint = Sha256Hex(account + "\n" + message);
    long long had = 0;
    // The hash covers the account too, so the same message from another account is another game.
    // The UNIQUE column would also stop a repeat, but as STORE_FAILED; this lookup lets it be
    // answered with STORE_HAD.
    if (Step(db, "select count(*) from received where fingerprint = ?1;", {}, {fingerprint}, &had) != SQLITE_DONE)
        return Fail(), STORE_FAILED;
    if (had > 0)
        return STORE_HAD;
    if (Step(db,
             "insert into received(started, ended, arrived, account, fullName, typedName, fingerprint, message)"
             " values(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8);",
             {record.started, record.ended, now}, {account, fullName, record.name, fingerprint, message}) !=
        SQLITE_DONE)
        return Fail(), STORE_FAILED;
    return STORE_NEW;
}

// Appends the readable rows to out and skips those whose message cannot be parsed. Reaching
// SQLITE_DONE is success, even with no rows; any other end sets error.
bool CReceivedGames::ReadRows(const char* sql, const std::vector<long long>& numbers, const std::string* text,
                              std::vector<Game>& out, long long* last)
{
    sqlite3_stmt* statement = nullptr;
    int result = Prepare(db, sql, numbers, text != nullptr ? std::vector<std::string>{*text} : std::vector<std::string>(),
                         statement);
    while (result == SQLITE_OK && (result = sqlite3_step(statement)) == SQLITE_ROW)
    {
        Game game;
        game.id = sqlite3_column_int64(statement, 0);
        // Set before the row is parsed, so Read's cursor also moves past a row that is skipped and
        // does not meet it again.
        if (last != nullptr)
            *last = game.id;
        const unsigned char* account = sqlite3_column_text(statement, 1);
        const unsigned char* fullName = sqlite3_column_text(statement, 2);
        const unsigned char* message = sqlite3_column_text(statement, 4);
        game.arrived = sqlite3_column_int64(statement, 3);
        std::string why;
        // Written by this service only; read as carefully as it came.
        if (account == nullptr || fullName == nullptr || message == nullptr ||
            !classmessage::ReadGame(reinterpret_cast<const char*>(message), game.record, why))
        {
            // The loop goes on only from SQLITE_OK; left at SQLITE_ROW it would end here and
            // report a failure.
            result = SQLITE_OK;
            continue;
        }
        game.account = reinterpret_cast<const char*>(account);
        game.fullName = reinterpret_cast<const char*>(fullName);
        out.push_back(std::move(game));
        result = SQLITE_OK;
    }
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail();
}

bool CReceivedGames::Read(long long after, int limit, std::vector<Game>& out, long long& next)
{
    out.clear();
    // With no rows found the cursor stays where it was. The limit counts rows looked at, so out
    // can hold fewer games than limit, or none, although next has moved on.
    next = after;
    const std::string sql = std::string(SELECT_COLUMNS) + "where id > ?1 order by id limit ?2;";
    return ReadRows(sql.c_str(), {after, limit}, nullptr, out, &next);
}

// The return value tells whether the query worked, found whether a readable game came of it.
// Without one, out is left untouched.
bool CReceivedGames::ReadOne(long long id, Game& out, bool& found)
{
    std::vector<Game> rows;
    const std::string sql = std::string(SELECT_COLUMNS) + "where id = ?1;";
    if (!ReadRows(sql.c_str(), {id}, nullptr, rows, nullptr))
        return false;
    found = !rows.empty();
    if (found)
        out = rows.front();
    return true;
}

bool CReceivedGames::ReadOf(const std::string& identity, bool sharedAccount, std::size_t maxApples,
                            std::vector<Game>& out)
{
    out.clear();
    std::vector<Game> newest;
    const std::string sql = std::string(SELECT_COLUMNS) +
                            (sharedAccount ? "where typedName = ?1" : "where account = ?1") +
                            " order by started desc, id desc limit 5000;";
    if (!ReadRows(sql.c_str(), {}, &identity, newest, nullptr))
        return false;
    std::size_t apples = 0;
    for (Game& game : newest)
    {
        // Stops at the first game that does not fit, so the history has no gap. With maxApples 100
        // and games of 60, 30, 20 and 5 apples, newest first, the sums are 60, 90 and 110: the
        // first two are kept, and the 5 is not tried.
        if (apples + game.record.outcomes.size() > maxApples)
            break;
        apples += game.record.outcomes.size();
        // Inserting at the front turns the newest-first rows into oldest first.
        out.insert(out.begin(), std::move(game));
    }
    return true;
}

long long CReceivedGames::LastRow()
{
    long long last = 0;
    Step(db, "select coalesce(max(id), 0) from received;", {}, {}, &last);
    return last;
}

bool CReceivedGames::Delete(const std::string& identity, bool sharedAccount, long long when)
{
    const char* remove = identity.empty() ? "delete from received where started < ?1;"
                         : sharedAccount  ? "delete from received where started < ?1 and typedName = ?2;"
                                          : "delete from received where started < ?1 and account = ?2;";
    // The statement for an empty identity has no ?2, and binding a text to it would fail, so the
    // list stays empty then.
    std::vector<std::string> texts;
    if (!identity.empty())
        texts.push_back(identity);
    // The write lock is taken at the start, and both changes commit together: rows never go
    // without the note that keeps them from being handed in again.
    const bool done = sqlite3_exec(db, "begin immediate;", nullptr, nullptr, nullptr) == SQLITE_OK &&
                      Step(db, remove, {when}, texts) == SQLITE_DONE &&
                      Step(db, "insert into deletions(deletedAt, identity) values(?1, ?2);", {when}, {identity}) ==
                          SQLITE_DONE &&
                      sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!done)
    {
        // The message is fetched before the rollback, which would replace it.
        Fail();
        sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    }
    return done;
}

bool CReceivedGames::Deleted(const std::string& identity, long long started)
{
    // An empty identity in the table covers everyone. The bound matches the one in Delete: with a
    // deletion at 1000, a game started at 999 is covered and one started at 1000 is not.
    long long count = 0;
    return Step(db, "select count(*) from deletions where identity in (?2, '') and deletedAt > ?1;", {started},
                {identity}, &count) == SQLITE_DONE &&
           count > 0;
}
