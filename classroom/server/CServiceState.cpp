// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/server/CServiceState.h"

#include <cstdio>
#include <random>

// Keeps the service's own state in one SQLite file: the machine's identity, named settings, a
// status for each key, and entries put off until a given time. Open makes the tables and must
// succeed before the other calls. Record ties a key's status to a cursor kept among the settings,
// so progress and result are written together. Defer, Due and Undefer form a retry list in which
// Due only reads and an entry stays until Undefer or ForgetAll removes it. Writers return false on
// failure and leave SQLite's message in error.
static const char* const SCHEMA =
    "pragma journal_mode = wal;"
    "pragma synchronous = normal;"
    "create table if not exists identity ("
    " one INTEGER PRIMARY KEY CHECK (one = 1),"
    " machine TEXT NOT NULL,"
    " secret TEXT NOT NULL);"
    "create table if not exists settings (name TEXT PRIMARY KEY, value);"
    "create table if not exists rows (key TEXT PRIMARY KEY, status TEXT NOT NULL) without rowid;"
    "create table if not exists deferred ("
    " kind TEXT NOT NULL,"
    " local INTEGER NOT NULL,"
    " until INTEGER NOT NULL,"
    " PRIMARY KEY (kind, local));";

// Each draw gives eight digits, so it draws until there are enough and cuts the rest: for 10
// digits, two draws make 16 and six are dropped.
std::string RandomHex(std::size_t digits)
{
    std::random_device source;
    std::string hex;
    char part[9];
    while (hex.size() < digits)
    {
        // The padding keeps leading zeros, so each draw adds exactly eight digits; the ninth byte
        // of part holds the terminating zero.
        std::snprintf(part, sizeof(part), "%08x", static_cast<unsigned>(source()));
        hex += part;
    }
    hex.resize(digits);
    return hex;
}

CServiceState::~CServiceState()
{
    if (db != nullptr)
    {
        sqlite3_close(db);
        db = nullptr;
    }
}

bool CServiceState::Fail()
{
    error = db != nullptr ? sqlite3_errmsg(db) : "keine Datei";
    return false;
}

// Runs one or several statements without parameters and stops at the first that fails.
bool CServiceState::Exec(const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail();
}

bool CServiceState::Open(const std::string& folder)
{
    const std::string path = folder + "/klassendienst.db";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK)
    {
        // The message belongs to the handle, so it is copied before the handle is closed.
        Fail();
        error = path + ": " + error;
        sqlite3_close(db);
        db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db, 5000);
    // Runs at every start; existing tables stay as they are. With WAL, synchronous = normal can
    // lose the latest commits in a power cut but leaves the file consistent.
    return Exec(SCHEMA);
}

// Gives the stored identity, or makes and stores one when the table is still empty, so the first
// call decides who this machine is from then on.
bool CServiceState::Identity(MachineIdentity& me)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, "select machine, secret from identity where one = 1;", -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
    {
        // The texts belong to the statement and vanish with sqlite3_finalize, so they are copied
        // into me first. Both columns are NOT NULL, so the pointers are not checked for missing
        // values.
        me.machine = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        me.secret = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    }
    sqlite3_finalize(statement);
    if (result == SQLITE_ROW)
        return true;
    // An error is kept apart from an empty table. NewIdentity replaces what is stored, so calling
    // it after a mere read error would throw away the machine's identity.
    if (result != SQLITE_DONE)
        return Fail();
    return NewIdentity(me);
}

// Replaces the single row (one = 1) with a fresh pair of 128 and 256 bits. me is filled before the
// write, so after false it holds a pair that was not stored.
bool CServiceState::NewIdentity(MachineIdentity& me)
{
    me.machine = RandomHex(32);
    me.secret = RandomHex(64);
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, "insert or replace into identity(one, machine, secret) values(1, ?1, ?2);", -1,
                                    &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, me.machine.c_str(), -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 2, me.secret.c_str(), -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail();
}

// The value of a setting, as a statement's first column; false when missing.
static bool Setting(sqlite3* db, const char* name, sqlite3_stmt** statement)
{
    // The statement stays open for the caller to read from, and the caller finalizes it whatever
    // the result. SQLITE_STATIC means name is not copied and must live until then.
    if (sqlite3_prepare_v2(db, "select value from settings where name = ?1;", -1, statement, nullptr) != SQLITE_OK ||
        sqlite3_bind_text(*statement, 1, name, -1, SQLITE_STATIC) != SQLITE_OK)
        return false;
    return sqlite3_step(*statement) == SQLITE_ROW;
}

// A missing setting, a null and an empty text all come back as an empty string.
std::string CServiceState::Text(const char* name)
{
    sqlite3_stmt* statement = nullptr;
    std::string value;
    if (Setting(db, name, &statement) && sqlite3_column_text(statement, 0) != nullptr)
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

// A missing setting reads as 0, so a cursor that was never written starts at the beginning, and a
// stored 0 looks the same.
long long CServiceState::Number(const char* name)
{
    sqlite3_stmt* statement = nullptr;
    long long value = 0;
    if (Setting(db, name, &statement))
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

// Sets a setting to text (when not null) or number.
static bool Store(sqlite3* db, const char* name, const std::string* text, long long number)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, "insert or replace into settings(name, value) values(?1, ?2);", -1, &statement,
                                    nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    // The value column has no declared type, so a text stays a text and a number a number. number
    // is ignored when text is given.
    if (result == SQLITE_OK)
        result = text != nullptr ? sqlite3_bind_text(statement, 2, text->c_str(), -1, SQLITE_TRANSIENT)
                                 : sqlite3_bind_int64(statement, 2, number);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return result == SQLITE_DONE;
}

bool CServiceState::SetText(const char* name, const std::string& value)
{
    return Store(db, name, &value, 0) || Fail();
}

bool CServiceState::SetNumber(const char* name, long long value)
{
    return Store(db, name, nullptr, value) || Fail();
}

// Any recorded status makes a key known, while ConfirmedKeys lists only those with status 'ok'.
bool CServiceState::Known(const std::string& key)
{
    sqlite3_stmt* statement = nullptr;
    bool known = false;
    if (sqlite3_prepare_v2(db, "select 1 from rows where key = ?1;", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK)
        known = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return known;
}

// Writes the key's status and, unless cursor is null, sets the setting of that name to read, both
// in one transaction. With read 57, either the row and the 57 are there after a crash or neither
// is; apart, the cursor could pass an item whose result was lost. Recording a key again replaces
// its status.
bool CServiceState::Record(const std::string& key, const char* status, const char* cursor, long long read)
{
    if (!Exec("begin;"))
        return false;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, "insert or replace into rows(key, status) values(?1, ?2);", -1, &statement,
                                    nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 2, status, -1, SQLITE_STATIC);
    // Turns SQLITE_DONE into SQLITE_OK, so the condition below needs to test one value only.
    if (result == SQLITE_OK)
        result = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    sqlite3_finalize(statement);
    if (result == SQLITE_OK && (cursor == nullptr || Store(db, cursor, nullptr, read)) &&
        sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    // Takes the message before the rollback, which would overwrite it.
    Fail();
    sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    return false;
}

// Appends to keys without clearing it first, so the caller passes an empty list to get just the
// confirmed ones.
bool CServiceState::ConfirmedKeys(std::vector<std::string>& keys)
{
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, "select key from rows where status = 'ok';", -1, &statement, nullptr);
    if (result == SQLITE_OK)
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
            keys.push_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail();
}

// Deletes all the keys or, after an error, none. A key that is not there deletes nothing and is no
// error, and an empty list succeeds.
bool CServiceState::Forget(const std::vector<std::string>& keys)
{
    if (!Exec("begin;"))
        return false;
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, "delete from rows where key = ?1;", -1, &statement, nullptr);
    for (std::size_t i = 0; result == SQLITE_OK && i < keys.size(); ++i)
    {
        // One statement serves all keys. After a step it must be reset before a new value can be
        // bound; on the first pass the reset has no effect.
        result = sqlite3_reset(statement);
        if (result == SQLITE_OK)
            result = sqlite3_bind_text(statement, 1, keys[i].c_str(), -1, SQLITE_TRANSIENT);
        if (result == SQLITE_OK)
            result = sqlite3_step(statement) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    }
    sqlite3_finalize(statement);
    if (result == SQLITE_OK && sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    Fail();
    sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
    return false;
}

bool CServiceState::ForgetAll()
{
    // The settings stay, and with them the cursors written by Record, as does the machine's
    // identity.
    return Exec("delete from rows; delete from deferred;");
}

// Kind and local together are the primary key, so deferring an entry again moves its time instead
// of adding a second one.
bool CServiceState::Defer(char kind, long long local, long long until)
{
    // SQLite binds a text here, so the single character gets a terminating zero; the length -1
    // reads up to it.
    const char text[2] = {kind, '\0'};
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, "insert or replace into deferred(kind, local, until) values(?1, ?2, ?3);", -1,
                                    &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, text, -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int64(statement, 2, local);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int64(statement, 3, until);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail();
}

bool CServiceState::Due(char kind, long long now, std::vector<long long>& out)
{
    const char text[2] = {kind, '\0'};
    sqlite3_stmt* statement = nullptr;
    // An entry put off until 100 is left out at 99 and returned at 100. The lowest local comes
    // first.
    int result = sqlite3_prepare_v2(db, "select local from deferred where kind = ?1 and until <= ?2 order by local;",
                                    -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, text, -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int64(statement, 2, now);
    if (result == SQLITE_OK)
        while ((result = sqlite3_step(statement)) == SQLITE_ROW)
            out.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail();
}

// Removing an entry that is not in the list succeeds too, so the caller need not know whether it
// was ever deferred.
bool CServiceState::Undefer(char kind, long long local)
{
    const char text[2] = {kind, '\0'};
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, "delete from deferred where kind = ?1 and local = ?2;", -1, &statement, nullptr);
    if (result == SQLITE_OK)
        result = sqlite3_bind_text(statement, 1, text, -1, SQLITE_TRANSIENT);
    if (result == SQLITE_OK)
        result = sqlite3_bind_int64(statement, 2, local);
    if (result == SQLITE_OK)
        result = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return result == SQLITE_DONE || Fail();
}
