// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/CClassServer.h"

#include <poll.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>

#include "scores/ReadRecordedOutcomes.h"

// A game and its outcomes in one statement, so in one transaction: the game
// row is refused when the server has it already, and then no outcome is
// added either. The outcomes come as arrays, in the order they left the game.
static const char* const INSERT_GAME =
    "with g as ("
    " insert into games(machine, local_game, name, started, ended, score, wrong_answers, ending, practice)"
    " values($1, $2, $3, $4, $5, $6, $7, $8, $16::boolean)"
    " on conflict (machine, local_game) do nothing returning id)"
    " insert into outcomes(game, position, lhs, op, rhs, result, number_range, outcome, seconds)"
    " select g.id, o.position, o.lhs, o.op, o.rhs, o.result, o.number_range, o.outcome, o.seconds"
    " from g, unnest($9::integer[], $10::text[], $11::integer[], $12::integer[], $13::integer[],"
    " $14::text[], $15::real[]) with ordinality as o(lhs, op, rhs, result, number_range, outcome, seconds, position)";
// A score the server already has under the same machine and local_score is skipped, yet the
// statement still completes, so SendScore reports success and a score offered twice is stored
// once.
static const char* const INSERT_SCORE =
    "insert into scores(machine, local_score, name, score) values($1, $2, $3, $4)"
    " on conflict (machine, local_score) do nothing";
// Equal scores are ordered by id, so the lower id takes the higher place and the three rows don't
// change between two reads of the same table.
static const char* const SELECT_BEST_THREE = "select name, score from scores order by score desc, id limit 3";
// ReadOutcomes fetches these columns by position (op is 4, outcome 8, seconds 9, practice 10), so
// a new column belongs at the end or every index there must move too. Ordering by name first
// brings a child's rows together, which its lastName relies on.
static const char* const SELECT_OUTCOMES =
    "select g.name, g.started, g.id, o.lhs, o.op, o.rhs, o.result, o.number_range, o.outcome, o.seconds,"
    " g.practice"
    " from outcomes o join games g on g.id = o.game"
    " where $1 = '' or g.name = $1"
    " order by g.name, g.started, g.id, o.position";
static const char* const SELECT_MACHINE_GAMES = "select local_game from games where machine = $1";
// row_number gives ties different places, so a name never gets more than $1 rows: with a limit of
// 1, scores 50, 50 and 40 get places 1, 2 and 3 and a single 50 is returned.
static const char* const SELECT_BEST_SCORES =
    "select name, score from (select name, score,"
    " row_number() over (partition by name order by score desc, id) as place from scores) s"
    " where place <= $1 order by name, place";
static const char* const SELECT_MACHINE_SCORES = "select local_score from scores where machine = $1";

// How long one wait on the socket lasts before the stop flag is looked at.
static const int WAIT_SLICE_MS = 20;

// The stop flag is borrowed and must outlive this object; null means that nothing but the deadline
// ends a wait. No connection is opened before Connect.
CClassServer::CClassServer(std::string info, const std::atomic<bool>* stopFlag)
    : conninfo(std::move(info)), stop(stopFlag), conn(nullptr)
{
}

CClassServer::~CClassServer()
{
    Disconnect();
}

// PQfinish is also needed for a connection that failed. Resetting conn makes a second call
// harmless, which matters because Fail, Connect and the destructor all come through here.
void CClassServer::Disconnect()
{
    if (conn != nullptr)
    {
        PQfinish(conn);
        conn = nullptr;
    }
}

// This is libpq's local view and sends nothing: a server that has vanished is noticed only when
// the next exchange fails.
bool CClassServer::Connected() const
{
    return conn != nullptr && PQstatus(conn) == CONNECTION_OK;
}

// libpq's messages may run over several lines; the game prints one.
static std::string OneLine(const char* text)
{
    // Line breaks and tabs become one space, and none is added at the start or after a space, so
    // "a\n\tb\n" turns into "a b" once the end is trimmed.
    std::string line;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c)
    {
        if (*c == '\n' || *c == '\r' || *c == '\t')
        {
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

// Every failure, a refused statement included, drops the connection, so no late answer can be
// taken for that of a later statement; the caller must Connect again. The message arrives as a
// std::string copy because PQfinish frees the text that PQerrorMessage points to. Returning false
// lets callers write return Fail(...).
bool CClassServer::Fail(const std::string& what)
{
    error = OneLine(what.c_str());
    if (error.empty())
        error = "unbekannter Fehler";
    Disconnect();
    return false;
}

// Waits in slices so that the stop flag is seen soon: with 50 ms left it polls for 20, 20 and then
// 10 ms. When this returns false, Fail has already run and conn is null, so callers must not hand
// conn to libpq again.
bool CClassServer::Wait(bool forWrite, Deadline deadline)
{
    for (;;)
    {
        if (stop != nullptr && stop->load())
            return Fail("abgebrochen");
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        // The cast to milliseconds cuts off fractions, so less than one millisecond left already
        // counts as expired and poll is never given a slice of 0.
        if (left.count() <= 0)
            return Fail("keine Antwort in der vorgesehenen Zeit");
        pollfd socket{};
        // Asked for afresh in each round, since libpq may change its socket while it is still
        // connecting.
        socket.fd = PQsocket(conn);
        if (socket.fd < 0)
            return Fail(PQerrorMessage(conn));
        socket.events = forWrite ? POLLOUT : POLLIN;
        const int slice = left.count() < WAIT_SLICE_MS ? static_cast<int>(left.count()) : WAIT_SLICE_MS;
        const int ready = poll(&socket, 1, slice);
        // An error or hang-up on the socket also counts as ready; the libpq call that follows
        // finds it and supplies the message.
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return Fail("poll fehlgeschlagen");
    }
}

// One deadline covers the whole handshake, however many polling rounds it takes. An older
// connection is dropped first, so after a failure there is none at all.
bool CClassServer::Connect(int timeoutMs)
{
    Disconnect();
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const char* const keys[] = {"dbname", "application_name", nullptr};
    const char* const values[] = {conninfo.c_str(), "ombrelux", nullptr};
    // The final 1 makes libpq expand the dbname value as a connection string, which is how
    // "service=..." gets in. application_name stands after it in the arrays and so overrides one
    // set in that string.
    conn = PQconnectStartParams(keys, values, 1);
    if (conn == nullptr)
        return Fail("kein Speicher für die Verbindung");
    if (PQstatus(conn) == CONNECTION_BAD)
        return Fail(PQerrorMessage(conn));

    // libpq requires the first round to act as if PQconnectPoll had asked for writing; calling it
    // before the socket is ready could block.
    PostgresPollingStatusType status = PGRES_POLLING_WRITING;
    while (status != PGRES_POLLING_OK)
    {
        if (status == PGRES_POLLING_FAILED)
            return Fail(PQerrorMessage(conn));
        if (!Wait(status == PGRES_POLLING_WRITING, deadline))
            return false;
        status = PQconnectPoll(conn);
    }
    // Without this, sending a large statement could block inside libpq, where neither the deadline
    // nor the stop flag is looked at.
    if (PQsetnonblocking(conn, 1) != 0)
        return Fail(PQerrorMessage(conn));
    return true;
}

// The caller owns the result and must PQclear it. Parameters and results travel as text, and the
// server infers the parameter types from the statement. The one deadline spans sending and
// receiving.
PGresult* CClassServer::Run(const char* sql, const std::vector<const char*>& values, int timeoutMs)
{
    const Deadline deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!Connected())
    {
        Fail("nicht verbunden");
        return nullptr;
    }
    if (PQsendQueryParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0) !=
        1)
    {
        Fail(PQerrorMessage(conn));
        return nullptr;
    }
    for (;;)
    {
        // 0 means that everything is sent, 1 that some is still queued because the socket is full,
        // and -1 an error.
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
    // PQgetResult must be called until it returns null, or the connection would not accept the
    // next statement.
    for (;;)
    {
        while (PQisBusy(conn))
        {
            if (!Wait(false, deadline) || PQconsumeInput(conn) != 1)
            {
                // After a failed Wait conn is already null and error holds the reason; only a
                // failed PQconsumeInput still has to be reported here.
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
        // A failure replaces a good result kept earlier, but a later failure doesn't replace a
        // fatal one; whichever result loses is cleared at once.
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
        Fail(PQresultErrorMessage(kept));
        PQclear(kept);
        return nullptr;
    }
    return kept;
}

// The parts of a Postgres array literal, "{1,2,3}"; the elements are made
// by the game (numbers, 'x', ':' and the outcome kinds), never typed.
static std::string ArrayText(const std::vector<std::string>& items)
{
    // Two items 1 and 2 give "{1,2}", and no items give "{}", which unnest turns into no rows: a
    // game without outcomes still gets its game row.
    std::string text = "{";
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            text += ',';
        text += items[i];
    }
    return text + "}";
}

// Builds seven parallel arrays, one entry per outcome in each, so that unnest can put the rows
// together again by position. A push_back left out for one of them would shift that column against
// the others.
bool CClassServer::SendGame(const std::string& machine, const OutboxGame& game, int timeoutMs)
{
    const GameRecord& record = game.record;
    std::vector<std::string> lhs, op, rhs, result, range, outcome, seconds;
    for (const TaskOutcome& task : record.outcomes)
    {
        lhs.push_back(std::to_string(task.lhs));
        op.push_back(task.op == ':' ? ":" : "x");
        rhs.push_back(std::to_string(task.rhs));
        result.push_back(std::to_string(task.result));
        range.push_back(std::to_string(task.range));
        outcome.push_back(OutcomeName(task.kind));
        char number[32];
        std::snprintf(number, sizeof(number), "%.3f", static_cast<double>(task.seconds));
        // An unquoted NULL in an array literal is an SQL null. An answered task of 2.5 seconds is
        // sent as "2.500"; other kinds and negative times are sent as null, which ReadOutcomes
        // turns back into -1.
        seconds.push_back(task.kind == OUTCOME_ANSWERED && task.seconds >= 0.0f ? number : "NULL");
    }
    // The order here is that of $1 to $16 in INSERT_GAME, with practice last.
    const std::string texts[] = {machine,
                                 std::to_string(game.localGame),
                                 record.name,
                                 std::to_string(record.started),
                                 std::to_string(record.ended),
                                 std::to_string(record.score),
                                 std::to_string(record.wrongAnswers),
                                 record.ending,
                                 ArrayText(lhs),
                                 ArrayText(op),
                                 ArrayText(rhs),
                                 ArrayText(result),
                                 ArrayText(range),
                                 ArrayText(outcome),
                                 ArrayText(seconds),
                                 record.practice ? "true" : "false"};
    // Only pointers are collected, so texts must stay alive and unchanged until Run returns.
    std::vector<const char*> values;
    for (const std::string& text : texts)
        values.push_back(text.c_str());
    PGresult* done = Run(INSERT_GAME, values, timeoutMs);
    // PQclear accepts null, so success and failure share this path. A game the server already had
    // also yields a result and counts as sent.
    PQclear(done);
    return done != nullptr;
}

bool CClassServer::SendScore(const std::string& machine, const OutboxScore& score, int timeoutMs)
{
    const std::string id = std::to_string(score.localScore);
    const std::string points = std::to_string(score.score);
    PGresult* done = Run(INSERT_SCORE, {machine.c_str(), id.c_str(), score.name.c_str(), points.c_str()}, timeoutMs);
    PQclear(done);
    return done != nullptr;
}

// Fields arrive as decimal text. An SQL null reads as an empty field and so becomes 0; where that
// matters, test PQgetisnull first.
static long long Number(PGresult* result, int row, int column)
{
    return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}

bool CClassServer::ReadBestThree(std::vector<HighscoreRow>& rows, int timeoutMs)
{
    PGresult* result = Run(SELECT_BEST_THREE, {}, timeoutMs);
    if (result == nullptr)
        return false;
    // Cleared only once the answer is there, so a failed read leaves the caller's rows as they
    // were.
    rows.clear();
    for (int i = 0; i < PQntuples(result); ++i)
    {
        // The same form as the local panel's rows.
        char name[20];
        char points[20];
        std::snprintf(name, sizeof(name), "%s", PQgetvalue(result, i, 0));
        // Pads the score to seven digits: 1234 becomes ":   0001234".
        std::snprintf(points, sizeof(points), ":   %07d", static_cast<int>(Number(result, i, 1)));
        rows.push_back(HighscoreRow{name, points});
    }
    PQclear(result);
    return true;
}

// The local row numbers that statement sql (one parameter, the machine)
// lists in its first column.
static bool ReadKeys(PGresult* result, std::set<long long>& keys)
{
    // Takes a null straight from Run, so callers can nest the two calls, and it clears the result
    // itself. Keys are added to whatever the set already holds.
    if (result == nullptr)
        return false;
    for (int i = 0; i < PQntuples(result); ++i)
        keys.insert(Number(result, i, 0));
    PQclear(result);
    return true;
}

// Runs two statements, each with the full timeoutMs, so the call may take twice that. Rows are
// appended to out without clearing it, and games may already be filled when the second statement
// fails.
bool CClassServer::ReadOutcomes(const std::string& name, const std::string& machine,
                                std::vector<RecordedOutcome>& out, std::set<long long>& games, int timeoutMs)
{
    if (!ReadKeys(Run(SELECT_MACHINE_GAMES, {machine.c_str()}, timeoutMs), games))
        return false;
    PGresult* result = Run(SELECT_OUTCOMES, {name.c_str()}, timeoutMs);
    if (result == nullptr)
        return false;
    std::string lastName;
    for (int i = 0; i < PQntuples(result); ++i)
    {
        const std::string op = PQgetvalue(result, i, 4);
        const int kind = OutcomeKind(PQgetvalue(result, i, 8));
        // Rows with an unknown outcome kind or operator are skipped one by one, so a single odd
        // row doesn't cost the child's whole history.
        if (kind < 0 || (op != "x" && op != ":"))
            continue;
        RecordedOutcome row;
        // Each child's name is kept once and shared by the rows that follow.
        if (lastName != PQgetvalue(result, i, 0))
            lastName = PQgetvalue(result, i, 0);
        row.name = lastName;
        row.gameStarted = Number(result, i, 1);
        row.game = Number(result, i, 2);
        row.task.lhs = static_cast<int>(Number(result, i, 3));
        row.task.op = op[0];
        row.task.rhs = static_cast<int>(Number(result, i, 5));
        row.task.result = static_cast<int>(Number(result, i, 6));
        row.task.range = static_cast<int>(Number(result, i, 7));
        row.task.kind = kind;
        row.task.seconds =
            PQgetisnull(result, i, 9) ? -1.0f : std::strtof(PQgetvalue(result, i, 9), nullptr);
        // Postgres writes a boolean in text form as "t" or "f".
        row.practice = std::string(PQgetvalue(result, i, 10)) == "t";
        // Every player of the class may add rows: only what the game can
        // have sent is taken.
        if (!IsStoredName(row.name) || !IsGameTask(row.task))
            continue;
        out.push_back(std::move(row));
    }
    PQclear(result);
    return true;
}

// Like ReadOutcomes, this runs two statements with timeoutMs each and adds to both containers
// without clearing them.
bool CClassServer::ReadBestScores(int limit, const std::string& machine,
                                  std::map<std::string, std::vector<int>>& out, std::set<long long>& scores,
                                  int timeoutMs)
{
    if (!ReadKeys(Run(SELECT_MACHINE_SCORES, {machine.c_str()}, timeoutMs), scores))
        return false;
    const std::string places = std::to_string(limit);
    PGresult* result = Run(SELECT_BEST_SCORES, {places.c_str()}, timeoutMs);
    if (result == nullptr)
        return false;
    // Rows come best first within each name, so push_back alone keeps every list in descending
    // order.
    for (int i = 0; i < PQntuples(result); ++i)
        out[PQgetvalue(result, i, 0)].push_back(static_cast<int>(Number(result, i, 1)));
    PQclear(result);
    return true;
}
