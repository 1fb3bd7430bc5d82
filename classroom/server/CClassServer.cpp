// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/server/CClassServer.h"

#include <poll.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "classroom/ClassMessage.h"
#include "classroom/GameKey.h"
#include "scores/ReadRecordedOutcomes.h"

// Calls the class server's functions in PostgreSQL through libpq. After Connect, each request
// hands its values as text to Run, which sends the statement and collects the result under one
// deadline, while Wait watches the socket and the stop flag; the caller then reads the result and
// clears it. A timeout, a stop or a broken connection ends in Fail, which closes the connection,
// so Connect is needed again; a statement the server rejects leaves it open. The object holds one
// connection and no lock for it, so calls must not overlap.
static const char* const REGISTER = "select status, klasse, gemeinsam from ombrelux_anmelden($1, $2)";
// $12 to $21 are arrays with one item per apple. The numbers must match the order of texts in
// SendGame.
static const char* const SEND_GAME =
    "select status, schluessel, grund from ombrelux_spiel_senden($1, $2, $3::bigint, $4::bigint, $5,"
    " $6::bigint, $7::bigint, $8::integer, $9::integer, $10, $11::boolean, $12::integer[], $13::text[],"
    " $14::integer[], $15::integer[], $16::integer[], $17::text[], $18::integer[], $19::integer[],"
    " $20::boolean[], $21::integer[], $22, $23)";
static const char* const SEND_SCORE =
    "select status, schluessel, grund from ombrelux_punkte_senden($1, $2, $3::bigint, $4::bigint, $5, $6::integer,"
    " $7, $8::bigint)";
static const char* const HAS_KEYS = "select schluessel from ombrelux_abgleich($1, $2, $3::text[])";
static const char* const TEACHER_HAS_KEYS = "select schluessel from ombrelux_klasse_hat($1::text[])";
static const char* const BEST_THREE = "select name, score from ombrelux_bestenliste($1, $2)";
// ReadRows fetches these columns by position, 0 to 11; CLASS below has the same twelve and adds
// the name as column 12. A change here needs one there.
static const char* const HISTORY =
    "select schluessel, started, practice, lhs, op, rhs, result, number_range, outcome, seconds, own_seconds,"
    " shared_answer from ombrelux_verlauf($1, $2, $3)";
static const char* const DELETIONS = "select nr, name, geloescht from ombrelux_loeschungen($1, $2, $3::bigint)";
static const char* const CLASS =
    "select schluessel, started, practice, lhs, op, rhs, result, number_range, outcome, seconds, own_seconds,"
    " shared_answer, name from ombrelux_klasse_verlauf($1)";
static const char* const CLASS_CHILDREN = "select ombrelux_klasse_kinder($1)";
static const char* const CLASS_BEST = "select name, score from ombrelux_klasse_bestwerte($1, $2::integer)";
static const char* const EXPIRE =
    "select spiele, aufgaben, punkte, loeschvermerke, fertig from ombrelux_aufbewahren($1, $2)";
static const char* const TEACHER_EXPIRE =
    "select spiele, aufgaben, punkte, loeschvermerke, fertig from ombrelux_aufbewahrung()";

// How long one wait on the socket lasts before the stop flag is looked at.
static const int WAIT_SLICE_MS = 20;

// Cancel requests still waiting for a server that does not answer them;
// libpq's cancel cannot be given a deadline, so at most one such waits on
// a thread of its own, and a deadline meanwhile only drops the connection.
static std::atomic<int> cancelsWaiting{0};

// The stop flag is only pointed to, so it must outlive this object; with null there is no stopping
// from outside.
CClassServer::CClassServer(std::string info, std::string app, int sessionStatementMs,
                           const std::atomic<bool>* stopFlag)
    : conninfo(std::move(info)), application(std::move(app)), statementMs(sessionStatementMs), stop(stopFlag),
      conn(nullptr)
{
}

CClassServer::~CClassServer()
{
    Disconnect();
}

void CClassServer::Disconnect()
{
    if (conn != nullptr)
    {
        PQfinish(conn);
        // Set to null so that a second call, or the destructor after Fail, does not free the
        // connection twice.
        conn = nullptr;
    }
}

bool CClassServer::Connected() const
{
    // This is the state libpq last noticed, without asking the network: a server that has gone
    // away shows only after a failed read or write.
    return conn != nullptr && PQstatus(conn) == CONNECTION_OK;
}

// libpq's messages may run over several lines; one line is printed.
static std::string OneLine(const char* text)
{
    std::string line;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c)
    {
        if (*c == '\n' || *c == '\r' || *c == '\t')
        {
            // A run of breaks and tabs becomes one blank, and none at the start, where line is
            // still empty.
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        }
        else
        {
            line += *c;
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

bool CClassServer::Fail(const std::string& what)
{
    // Callers pass PQerrorMessage(conn), whose memory belongs to the connection. It is copied into
    // a string before Disconnect frees it. The return value is false in every case, so that
    // callers can write return Fail(...).
    error = OneLine(what.c_str());
    if (error.empty())
        error = "unbekannter Fehler";
    Disconnect();
    return false;
}

void CClassServer::CancelOnServer()
{
    if (!Connected())
        return;
    // The PGcancel holds its own copy of what is needed to reach the server, so the thread below
    // can still use it when the connection has been closed.
    PGcancel* cancel = PQgetCancel(conn);
    if (cancel == nullptr)
        return;
    // fetch_add takes the one place and tells in the same step whether it was taken; if so, the
    // count is put back and no cancel is sent.
    if (cancelsWaiting.fetch_add(1) > 0)
    {
        cancelsWaiting.fetch_sub(1);
        PQfreeCancel(cancel);
        return;
    }
    struct Waiting
    {
        std::mutex mutex;
        std::condition_variable signal;
        bool done = false;
    };
    // Shared, because the wait at the end may give up before the thread is done; the mutex and the
    // signal must then live on without this function.
    auto waiting = std::make_shared<Waiting>();
    try
    {
        // PQcancel blocks, so it runs on a detached thread, which frees the cancel object and
        // gives back the place itself.
        std::thread([cancel, waiting] {
            char message[256];
            PQcancel(cancel, message, sizeof(message));
            PQfreeCancel(cancel);
            cancelsWaiting.fetch_sub(1);
            std::lock_guard<std::mutex> lock(waiting->mutex);
            waiting->done = true;
            waiting->signal.notify_all();
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread was started, so the place and the cancel object are still this function's to
        // give back.
        cancelsWaiting.fetch_sub(1);
        PQfreeCancel(cancel);
        return;
    }
    std::unique_lock<std::mutex> lock(waiting->mutex);
    // The condition is looked at before the first wait, so a cancel that finished already is not
    // missed. After CANCEL_WAIT_MS the function goes on without it.
    waiting->signal.wait_for(lock, std::chrono::milliseconds(CANCEL_WAIT_MS), [&] { return waiting->done; });
}

bool CClassServer::Wait(bool forWrite, Deadline deadline)
{
    // True once the socket is ready. After false the connection is closed and conn is null, so
    // callers must not go on using it.
    for (;;)
    {
        if (stop != nullptr && stop->load())
        {
            // The cancel has to come before Fail, which closes the connection that the cancel is
            // made from.
            CancelOnServer();
            return Fail("abgebrochen");
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            CancelOnServer();
            return Fail("keine Antwort in der vorgesehenen Zeit");
        }
        pollfd socket{};
        socket.fd = PQsocket(conn);
        if (socket.fd < 0)
            return Fail(PQerrorMessage(conn));
        socket.events = forWrite ? POLLOUT : POLLIN;
        // The last slice is cut to the time left, 7 ms for instance, so the deadline is not
        // overrun by a full slice.
        const int slice = left.count() < WAIT_SLICE_MS ? static_cast<int>(left.count()) : WAIT_SLICE_MS;
        const int ready = poll(&socket, 1, slice);
        if (ready > 0)
            return true;
        // An empty slice and an interrupting signal lead back to the checks of stop flag and
        // deadline.
        if (ready < 0 && errno != EINTR)
            return Fail("poll fehlgeschlagen");
    }
}

bool CClassServer::Connect(int timeoutMs)
{
    Disconnect();
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The session's own limits come last, so that no default of the role
    // (one a holder of the login may have changed) weighs more.
    const std::string options = "-c statement_timeout=" + std::to_string(statementMs) +
                                " -c lock_timeout=3000 -c idle_in_transaction_session_timeout=30000"
                                " -c default_transaction_read_only=off";
    const char* const keys[] = {"dbname", "application_name", "options", nullptr};
    const char* const values[] = {conninfo.c_str(), application.c_str(), options.c_str(), nullptr};
    // The final 1 lets libpq unfold the connection string given as dbname. Later entries outweigh
    // earlier ones, so the application name and options set here win over any in conninfo.
    conn = PQconnectStartParams(keys, values, 1);
    if (conn == nullptr)
        return Fail("kein Speicher für die Verbindung");
    if (PQstatus(conn) == CONNECTION_BAD)
        return Fail(PQerrorMessage(conn));

    // libpq wants the first wait after PQconnectStartParams to be for writing, as if PQconnectPoll
    // had just asked for it.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK)
    {
        if (status == PGRES_POLLING_FAILED)
            return Fail(PQerrorMessage(conn));
        // No session yet that a cancel could reach.
        if (stop != nullptr && stop->load())
            return Fail("abgebrochen");
        if (std::chrono::steady_clock::now() >= deadline)
            return Fail("keine Antwort in der vorgesehenen Zeit");
        pollfd socket{};
        // Asked for anew each round, since libpq may change to another socket while connecting,
        // for example when it tries a further address.
        socket.fd = PQsocket(conn);
        if (socket.fd < 0)
            return Fail(PQerrorMessage(conn));
        socket.events = status == PGRES_POLLING_WRITING ? POLLOUT : POLLIN;
        const int ready = poll(&socket, 1, WAIT_SLICE_MS);
        if (ready < 0 && errno != EINTR)
            return Fail("poll fehlgeschlagen");
        // PQconnectPoll may be called only when the socket is ready; otherwise it could block past
        // the deadline.
        if (ready > 0)
            status = PQconnectPoll(conn);
    }
    // Run relies on this: only in non-blocking mode does sending hand back unsent data to PQflush
    // instead of waiting for the server.
    if (PQsetnonblocking(conn, 1) != 0)
        return Fail(PQerrorMessage(conn));
    return true;
}

// The result belongs to the caller, who must clear it. Null means failure, with the reason in
// error; Connected() tells whether the connection survived it.
PGresult* CClassServer::Run(const char* sql, const std::vector<const char*>& values, int timeoutMs)
{
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!Connected())
    {
        Fail("nicht verbunden");
        return nullptr;
    }
    // The values travel apart from the SQL text, so they need no quoting. A null pointer among
    // them is an SQL null, the server works out the types, and the result comes as text (the last
    // 0).
    if (PQsendQueryParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0) !=
        1)
    {
        Fail(PQerrorMessage(conn));
        return nullptr;
    }
    for (;;)
    {
        // 0 means all is sent, 1 that some is still queued, and -1 a failure.
        const int flushed = PQflush(conn);
        if (flushed == 0)
            break;
        if (flushed < 0)
        {
            Fail(PQerrorMessage(conn));
            return nullptr;
        }
        if (!Wait(true, deadline))
            return nullptr;
        if (PQconsumeInput(conn) != 1)
        {
            Fail(PQerrorMessage(conn));
            return nullptr;
        }
    }

    // A statement gives one result, then null; the first failure counts.
    PGresult* kept = nullptr;
    // Results must be fetched until null comes, or libpq refuses the next statement on this
    // connection.
    for (;;)
    {
        // PQgetResult would block while libpq is busy, with no regard to deadline or stop flag, so
        // it is called only when a result is ready.
        while (PQisBusy(conn))
        {
            if (!Wait(false, deadline) || PQconsumeInput(conn) != 1)
            {
                // After a failed Wait conn is null and error already has the reason, which a
                // second Fail would overwrite. Only a failed PQconsumeInput still has a connection
                // here.
                if (conn != nullptr)
                    Fail(PQerrorMessage(conn));
                PQclear(kept);
                return nullptr;
            }
        }
        PGresult* result = PQgetResult(conn);
        if (result == nullptr)
            break;
        const ExecStatusType status = PQresultStatus(result);
        const bool good = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        // The first result is kept, and a failure coming later takes its place unless a fatal one
        // is held already. PQclear accepts the null of the first round.
        if (kept == nullptr || (!good && PQresultStatus(kept) != PGRES_FATAL_ERROR))
        {
            PQclear(kept);
            kept = result;
        }
        else
        {
            PQclear(result);
        }
    }
    if (kept == nullptr)
    {
        Fail(PQerrorMessage(conn));
        return nullptr;
    }
    const ExecStatusType status = PQresultStatus(kept);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    {
        // The statement failed; the connection stays for the next step.
        error = OneLine(PQresultErrorMessage(kept));
        PQclear(kept);
        return nullptr;
    }
    return kept;
}

// A Postgres array literal of the items (made by this program: numbers,
// the outcome words, x and :, hexadecimal keys), "NULL" standing for null.
static std::string ArrayText(const std::vector<std::string>& items)
{
    // The items 3, NULL and 12 give {3,NULL,12}, and no items give {}. Nothing is quoted, so an
    // item with a comma, a brace or a blank would break the literal.
    std::string text = "{";
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            text += ',';
        text += items[i];
    }
    return text + "}";
}

static std::string MillisecondsText(int ms)
{
    // KeyMilliseconds gives -1 for an unknown time; it must reach the server as null, not as a
    // number.
    return ms < 0 ? "NULL" : std::to_string(ms);
}

// A child's name on the class server: the name the game stores, or the
// account of a machine's login.
static bool IsClassName(const std::string& name)
{
    return IsStoredName(name) || classmessage::IsAccountName(name);
}

static long long Number(PGresult* result, int row, int column)
{
    // libpq gives an empty text for an SQL null, so a null reads as 0 here.
    return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}

bool CClassServer::Register(const MachineIdentity& me, std::string& status, std::string& classId, int timeoutMs,
                            bool* sharedAccount)
{
    PGresult* result = Run(REGISTER, {me.machine.c_str(), me.secret.c_str()}, timeoutMs);
    if (result == nullptr)
        return false;
    // True says only that an answer of the expected form came; whether the machine was accepted
    // stands in status. The out parameters are left alone otherwise.
    const bool one = PQntuples(result) == 1 && PQnfields(result) == 3;
    if (one)
    {
        status = PQgetvalue(result, 0, 0);
        classId = PQgetvalue(result, 0, 1);
        if (sharedAccount != nullptr)
            *sharedAccount = std::strcmp(PQgetvalue(result, 0, 2), "t") == 0;
    }
    // The values were copied out before this, because PQclear frees the texts that PQgetvalue
    // points to.
    PQclear(result);
    if (!one)
        error = "unerwartete Antwort des Klassenservers";
    return one;
}

// Takes over the result and clears it on each path. With a null result the reason is already in
// error, put there by Run.
CClassServer::SendStatus CClassServer::Sent(PGresult* result, std::string& key, std::string& reason)
{
    key.clear();
    reason.clear();
    if (result == nullptr)
        return SEND_FAILED;
    if (PQntuples(result) != 1 || PQnfields(result) != 3)
    {
        PQclear(result);
        error = "unerwartete Antwort des Klassenservers";
        return SEND_FAILED;
    }
    const std::string status = PQgetvalue(result, 0, 0);
    key = PQgetvalue(result, 0, 1);
    reason = OneLine(PQgetvalue(result, 0, 2));
    PQclear(result);
    static const struct
    {
        const char* word;
        SendStatus status;
    } WORDS[] = {{"neu", SEND_NEW},
                 {"vorhanden", SEND_HAD},
                 {"abgelehnt", SEND_REFUSED},
                 {"geloescht", SEND_DELETED},
                 {"loeschungen", SEND_DELETIONS},
                 {"grenze", SEND_CAP},
                 {"zukunft", SEND_FUTURE},
                 {"rechner", SEND_MACHINE}};
    // A word not in the table counts as a failure, so that a new kind of answer is not taken for
    // success. The connection stays open, and key and reason hold what the server sent.
    for (const auto& word : WORDS)
        if (status == word.word)
            return word.status;
    error = "unbekannte Antwort des Klassenservers: " + status;
    return SEND_FAILED;
}

CClassServer::SendStatus CClassServer::SendGame(const MachineIdentity& me, long long deletionsApplied,
                                                const OutboxGame& game, std::string& key, std::string& reason,
                                                int timeoutMs, const std::string& typedName,
                                                const std::string& fullName)
{
    const GameRecord& record = game.record;
    std::vector<std::string> lhs, op, rhs, result, range, outcome, ms, ownMs, shared, points;
    // Each apple adds one item to each of the ten lists, so they stay equally long and the same
    // position means the same apple in all.
    for (const TaskOutcome& task : record.outcomes)
    {
        lhs.push_back(std::to_string(task.lhs));
        op.push_back(task.op == ':' ? ":" : "x");
        rhs.push_back(std::to_string(task.rhs));
        result.push_back(std::to_string(task.result));
        range.push_back(std::to_string(task.range));
        outcome.push_back(OutcomeName(task.kind));
        // The times go through KeyMilliseconds, as in GameKeyText, so that the server makes the
        // key from the same thousandths.
        ms.push_back(MillisecondsText(task.kind == OUTCOME_ANSWERED ? KeyMilliseconds(task.seconds) : -1));
        ownMs.push_back(MillisecondsText(KeyMilliseconds(task.ownSeconds)));
        shared.push_back(task.sharedAnswer ? "true" : "false");
        points.push_back(std::to_string(task.kind == OUTCOME_ANSWERED ? task.points : 0));
    }
    // In the order of $1 to $23 in SEND_GAME.
    const std::string texts[] = {me.machine,
                                 me.secret,
                                 std::to_string(deletionsApplied),
                                 std::to_string(game.localGame),
                                 record.name,
                                 std::to_string(record.started),
                                 std::to_string(record.ended),
                                 std::to_string(record.score),
                                 std::to_string(record.wrongAnswers),
                                 record.ending,
                                 record.practice ? "true" : "false",
                                 ArrayText(lhs),
                                 ArrayText(op),
                                 ArrayText(rhs),
                                 ArrayText(result),
                                 ArrayText(range),
                                 ArrayText(outcome),
                                 ArrayText(ms),
                                 ArrayText(ownMs),
                                 ArrayText(shared),
                                 ArrayText(points),
                                 typedName,
                                 fullName};
    // These pointers reach into texts, which therefore must not change or go away before Run is
    // done.
    std::vector<const char*> values;
    for (const std::string& text : texts)
        values.push_back(text.c_str());
    // Nothing for a game whose name is its own (a room with one account).
    values[21] = typedName.empty() ? nullptr : values[21];
    // Counted from 0, places 21 and 22 are $22 and $23. The full name depends on the typed one:
    // without a typed name both go as null, even if fullName is set.
    values[22] = typedName.empty() ? nullptr : values[22];
    return Sent(Run(SEND_GAME, values, timeoutMs), key, reason);
}

CClassServer::SendStatus CClassServer::SendScore(const MachineIdentity& me, long long deletionsApplied,
                                                 const OutboxScore& score, std::string& key, std::string& reason,
                                                 int timeoutMs)
{
    const std::string applied = std::to_string(deletionsApplied);
    const std::string local = std::to_string(score.localScore);
    const std::string points = std::to_string(score.score);
    const std::string ended = std::to_string(score.gameEnded);
    // Without a game key neither key nor end of the game is sent, and with one an end of 0 or less
    // still goes as null.
    const bool game = !score.gameKey.empty();
    return Sent(Run(SEND_SCORE,
                    {me.machine.c_str(), me.secret.c_str(), applied.c_str(), local.c_str(), score.name.c_str(),
                     points.c_str(), game ? score.gameKey.c_str() : nullptr,
                     game && score.gameEnded > 0 ? ended.c_str() : nullptr},
                    timeoutMs),
                key, reason);
}

bool CClassServer::HasKeys(const MachineIdentity* me, const std::vector<std::string>& keys,
                           std::set<std::string>& present, int timeoutMs)
{
    // With KEYS_PER_CALL keys to a statement, each call has the full timeoutMs. present is only
    // added to, so if a later call fails, the keys found before it remain there.
    for (std::size_t first = 0; first < keys.size(); first += KEYS_PER_CALL)
    {
        std::vector<std::string> batch;
        for (std::size_t i = first; i < keys.size() && i < first + KEYS_PER_CALL; ++i)
        {
            // Keys are made by this program; anything else is left out.
            const std::string& key = keys[i];
            if (key.size() == 64 && key.find_first_not_of("0123456789abcdef") == std::string::npos)
                batch.push_back(key);
        }
        // A batch in which no key passed the check is still sent, as {}.
        const std::string list = ArrayText(batch);
        // Without me the question goes to the function that takes no machine and no secret.
        PGresult* result = me != nullptr
                               ? Run(HAS_KEYS, {me->machine.c_str(), me->secret.c_str(), list.c_str()}, timeoutMs)
                               : Run(TEACHER_HAS_KEYS, {list.c_str()}, timeoutMs);
        if (result == nullptr)
            return false;
        for (int i = 0; i < PQntuples(result); ++i)
            present.insert(PQgetvalue(result, i, 0));
        PQclear(result);
    }
    return true;
}

bool CClassServer::ReadBestThree(const MachineIdentity& me, std::vector<std::pair<std::string, int>>& rows,
                                 int timeoutMs)
{
    PGresult* result = Run(BEST_THREE, {me.machine.c_str(), me.secret.c_str()}, timeoutMs);
    if (result == nullptr)
        return false;
    // Cleared only once the answer is there, so a failed call leaves the old list to the caller.
    rows.clear();
    // Rows that fail the check below do not count towards the three; the loop goes on to the next.
    for (int i = 0; i < PQntuples(result) && rows.size() < 3; ++i)
    {
        const std::string name = PQgetvalue(result, i, 0);
        const long long points = Number(result, i, 1);
        // Only what the game can have stored.
        if (IsStoredName(name) && points >= 0 && points <= 2147483647LL)
            rows.emplace_back(name, static_cast<int>(points));
    }
    PQclear(result);
    return true;
}

// Seconds from the server as the reader takes them from the file: what the
// game cannot have measured counts as unknown.
static float Seconds(PGresult* result, int row, int column)
{
    // Asked first, because a null comes as an empty text, which strtod would turn into a measured
    // time of 0 seconds.
    if (PQgetisnull(result, row, column))
        return -1.0f;
    const double seconds = std::strtod(PQgetvalue(result, row, column), nullptr);
    return std::isfinite(seconds) && seconds >= 0.0 && seconds < 86400.0 ? static_cast<float>(seconds) : -1.0f;
}

bool CClassServer::ReadRows(PGresult* result, bool withName, ServerHistory& out)
{
    // Takes over the result and clears it. A null comes straight from a failed Run, which has set
    // error.
    if (result == nullptr)
        return false;
    // Checked before any row is read, since the columns are fetched by number.
    if (PQnfields(result) != (withName ? 13 : 12))
    {
        PQclear(result);
        error = "unerwartete Antwort des Klassenservers";
        return false;
    }
    std::unordered_map<std::string, long long> games;
    std::string lastName;
    for (int i = 0; i < PQntuples(result); ++i)
    {
        RecordedOutcome row;
        const std::string op = PQgetvalue(result, i, 4);
        const int kind = OutcomeKind(PQgetvalue(result, i, 8));
        // A row that cannot be understood is left out, and the rest of the history is still used.
        if (kind < 0 || (op != "x" && op != ":"))
            continue;
        if (withName)
        {
            // Each child's name is kept once and shared by the rows that follow.
            if (lastName != PQgetvalue(result, i, 12))
                lastName = PQgetvalue(result, i, 12);
            row.name = lastName;
            if (!IsClassName(row.name))
                continue;
        }
        row.gameStarted = Number(result, i, 1);
        row.practice = std::strcmp(PQgetvalue(result, i, 2), "t") == 0;
        row.task.lhs = static_cast<int>(Number(result, i, 3));
        row.task.op = op[0];
        row.task.rhs = static_cast<int>(Number(result, i, 5));
        row.task.result = static_cast<int>(Number(result, i, 6));
        row.task.range = static_cast<int>(Number(result, i, 7));
        row.task.kind = kind;
        // Only an answered apple keeps its time on the way; the own time is kept for every kind,
        // as GameKeyText counts it.
        row.task.seconds = kind == OUTCOME_ANSWERED ? Seconds(result, i, 9) : -1.0f;
        row.task.ownSeconds = Seconds(result, i, 10);
        row.task.sharedAnswer = std::strcmp(PQgetvalue(result, i, 11), "t") == 0;
        // Needs the filled-in task, and stands before the numbering below, so a game gets a number
        // and a key only when at least one of its rows is kept.
        if (!IsGameTask(row.task))
            continue;
        const std::string key = PQgetvalue(result, i, 0);
        const auto found = games.find(key);
        if (found != games.end())
        {
            row.game = found->second;
        }
        else
        {
            // A game's number is the place of its key in out.keys: the first key gets 0, the next
            // new one 1, and out.keys[row.game] leads back to the key.
            row.game = static_cast<long long>(out.keys.size());
            games.emplace(key, row.game);
            out.keys.push_back(key);
        }
        out.rows.push_back(std::move(row));
    }
    PQclear(result);
    return true;
}

bool CClassServer::ReadHistory(const MachineIdentity& me, const std::string& name, ServerHistory& out,
                               int timeoutMs)
{
    if (!ReadRows(Run(HISTORY, {me.machine.c_str(), me.secret.c_str(), name.c_str()}, timeoutMs), false, out))
        return false;
    // The statement returns no name, so it is set here, on every row in out and not just the new
    // ones. out should therefore come in empty or with rows of the same child.
    for (RecordedOutcome& row : out.rows)
        row.name = name;
    return true;
}

bool CClassServer::ReadDeletions(const MachineIdentity& me, long long after, std::vector<ServerDeletion>& out,
                                 int timeoutMs)
{
    const std::string since = std::to_string(after);
    PGresult* result = Run(DELETIONS, {me.machine.c_str(), me.secret.c_str(), since.c_str()}, timeoutMs);
    if (result == nullptr)
        return false;
    // The deletions are added to what out already holds; a row whose name fails the check below is
    // passed over.
    for (int i = 0; i < PQntuples(result); ++i)
    {
        ServerDeletion deletion;
        deletion.number = Number(result, i, 0);
        deletion.name = PQgetvalue(result, i, 1);
        deletion.when = Number(result, i, 2);
        // A name the game never stores cannot be in a score file either.
        if (deletion.name.empty() || IsClassName(deletion.name))
            out.push_back(deletion);
    }
    PQclear(result);
    return true;
}

bool CClassServer::ReadClass(const std::string& name, ServerHistory& out, long long& children, int timeoutMs)
{
    // Two statements, each with the full timeoutMs, so the call may take twice that long. If the
    // second fails, children has already been set.
    PGresult* count = Run(CLASS_CHILDREN, {name.c_str()}, timeoutMs);
    if (count == nullptr)
        return false;
    // Any other number of rows counts as no children and is not an error.
    children = PQntuples(count) == 1 ? Number(count, 0, 0) : 0;
    PQclear(count);
    return ReadRows(Run(CLASS, {name.c_str()}, timeoutMs), true, out);
}

bool CClassServer::ReadClassBest(const std::string& name, int places, std::map<std::string, std::vector<int>>& out,
                                 int timeoutMs)
{
    const std::string count = std::to_string(places);
    PGresult* result = Run(CLASS_BEST, {name.c_str(), count.c_str()}, timeoutMs);
    if (result == nullptr)
        return false;
    for (int i = 0; i < PQntuples(result); ++i)
    {
        const std::string child = PQgetvalue(result, i, 0);
        const long long points = Number(result, i, 1);
        // Checked as long long before the cast, so a number too large for int is dropped and not
        // bent. A child's points stay in the order the server sent them.
        if (IsClassName(child) && points >= 0 && points <= 2147483647LL)
            out[child].push_back(static_cast<int>(points));
    }
    PQclear(result);
    return true;
}

bool CClassServer::Expire(const MachineIdentity* me, Expired& out, int timeoutMs)
{
    // With me the machine's own function runs, without it the one that takes no parameters.
    PGresult* result = me != nullptr ? Run(EXPIRE, {me->machine.c_str(), me->secret.c_str()}, timeoutMs)
                                     : Run(TEACHER_EXPIRE, {}, timeoutMs);
    if (result == nullptr)
        return false;
    // out is filled only from a single row of five columns; otherwise it stays as it was and the
    // call fails.
    const bool one = PQntuples(result) == 1 && PQnfields(result) == 5;
    if (one)
    {
        out.games = Number(result, 0, 0);
        out.outcomes = Number(result, 0, 1);
        out.scores = Number(result, 0, 2);
        out.deletionRecords = Number(result, 0, 3);
        out.done = std::strcmp(PQgetvalue(result, 0, 4), "t") == 0;
    }
    else
    {
        error = "unerwartete Antwort des Klassenservers";
    }
    PQclear(result);
    return one;
}

bool CClassServer::Select(const char* sql, const std::vector<std::string>& parameters, TextRows& out, int timeoutMs)
{
    // The pointers reach into parameters, so no value can be an SQL null here; an empty string
    // goes as an empty text.
    std::vector<const char*> values;
    for (const std::string& parameter : parameters)
        values.push_back(parameter.c_str());
    PGresult* result = Run(sql, values, timeoutMs);
    if (result == nullptr)
        return false;
    // Emptied only after the statement succeeded, so a failure leaves the earlier rows in place.
    out = TextRows();
    for (int column = 0; column < PQnfields(result); ++column)
        out.columns.push_back(PQfname(result, column));
    for (int row = 0; row < PQntuples(result); ++row)
    {
        std::vector<std::string> texts;
        std::vector<bool> nulls;
        for (int column = 0; column < PQnfields(result); ++column)
        {
            // PQgetvalue gives an empty text both for null and for an empty value; nulls, with the
            // same row and column places as values, tells them apart.
            nulls.push_back(PQgetisnull(result, row, column) != 0);
            texts.push_back(PQgetvalue(result, row, column));
        }
        out.values.push_back(std::move(texts));
        out.nulls.push_back(std::move(nulls));
    }
    PQclear(result);
    return true;
}

std::string CClassServer::Where() const
{
    if (!Connected())
        return "";
    const char* host = PQhost(conn);
    const char* database = PQdb(conn);
    // Host and database with a slash between them. libpq may return null for either, and a
    // std::string must not be made from null.
    return std::string(host != nullptr ? host : "") + "/" + (database != nullptr ? database : "");
}
