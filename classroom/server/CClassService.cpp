// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/server/CClassService.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>
#include <thread>

#include "classroom/GameKey.h"
#include "classroom/MergeOutcomes.h"
#include "scores/CClassCache.h"
#include "scores/CClassOutbox.h"
#include "scores/CStatementDeadline.h"
#include "scores/CheckDatabaseShape.h"
#include "scores/OpenUntrustedDatabase.h"
#include "shell/PlainTerminalText.h"

namespace
{

// Rows read from scores.db at a time, and history requests answered per round.
const int ROWS_PER_READ = 50;
const std::size_t REQUESTS_PER_ROUND = 4;
// The most outcomes of this machine's games merged into one history.
const std::size_t LOCAL_HISTORY_OUTCOMES = 20000;
// How long a row the server could not take now waits.
const long long FUTURE_WAIT_SECONDS = 600;
const long long CAP_WAIT_SECONDS = 3600;
// Refusals said one by one per round; more are counted.
const long long REFUSALS_SAID = 5;

long long Now()
{
    return static_cast<long long>(std::time(nullptr));
}

} // namespace

// How the service reads and sends one kind of row: games or score rows.
struct GameRows
{
    using Row = OutboxGame;
    static constexpr char KIND = 'g';
    static constexpr const char* CURSOR = CServiceState::GAMES_READ;
    static bool ReadOne(CClassOutbox& outbox, long long id, Row& row, bool& found)
    {
        return outbox.ReadGame(id, row, found);
    }
    static bool ReadBatch(CClassOutbox& outbox, long long after, int limit, std::vector<Row>& rows, long long& next)
    {
        return outbox.ReadGames(after, limit, rows, next);
    }
    static std::string Key(const Row& row)
    {
        return GameKey(row.record);
    }
    static long long Local(const Row& row)
    {
        return row.localGame;
    }
    static CClassServer::SendStatus Send(CClassServer& server, const MachineIdentity& me, long long applied,
                                         const Row& row, std::string& key, std::string& reason, int ms)
    {
        return server.SendGame(me, applied, row, key, reason, ms);
    }
};

struct ScoreRows
{
    using Row = OutboxScore;
    static constexpr char KIND = 's';
    static constexpr const char* CURSOR = CServiceState::SCORES_READ;
    // A score row goes with the key of its game.
    static bool ReadOne(CClassOutbox& outbox, long long id, Row& row, bool& found)
    {
        return outbox.ReadScore(id, row, found) && (!found || LinkScoreGame(outbox, row));
    }
    static bool ReadBatch(CClassOutbox& outbox, long long after, int limit, std::vector<Row>& rows, long long& next)
    {
        if (!outbox.ReadScores(after, limit, rows, next))
            return false;
        for (Row& row : rows)
            if (!LinkScoreGame(outbox, row))
                return false;
        return true;
    }
    static std::string Key(const Row& row)
    {
        return ScoreKey(row);
    }
    static long long Local(const Row& row)
    {
        return row.localScore;
    }
    static CClassServer::SendStatus Send(CClassServer& server, const MachineIdentity& me, long long applied,
                                         const Row& row, std::string& key, std::string& reason, int ms)
    {
        return server.SendScore(me, applied, row, key, reason, ms);
    }
};

template <typename Rows>
bool CClassService::SendRows()
{
    using Row = typename Rows::Row;
    const long long now = Now();
    if (now < sendAgain)
        return true;
    CClassOutbox outbox(db);
    const long long applied = state.Number(CServiceState::DELETIONS_APPLIED);
    std::string key;
    std::string reason;

    // First what was put off and is due again.
    std::vector<long long> due;
    if (!state.Due(Rows::KIND, now, due))
        return false;
    for (long long local : due)
    {
        Row row;
        bool found = false;
        {
            CStatementDeadline deadline(db, settings.fileMs);
            if (!Rows::ReadOne(outbox, local, row, found))
                return false;
        }
        if (!found || state.Known(Rows::Key(row)))
        {
            state.Undefer(Rows::KIND, local);
            continue;
        }
        if (!Answer(Rows::KIND, local, Rows::Send(server, me, applied, row, key, reason, settings.statementMs), key,
                    reason, nullptr, 0))
            return false;
    }

    // Then the file from where it was read last; read whole, from its
    // first row.
    if (fullRead && !state.SetNumber(Rows::CURSOR, 0))
        return false;
    long long read = state.Number(Rows::CURSOR);
    while (stop == nullptr || !stop->load())
    {
        std::vector<Row> rows;
        long long next = read;
        {
            CStatementDeadline deadline(db, settings.fileMs);
            if (!Rows::ReadBatch(outbox, read, ROWS_PER_READ, rows, next))
                return false;
        }
        if (next == read)
            return true;
        for (const Row& row : rows)
        {
            if (state.Known(Rows::Key(row)))
                continue;
            if (!Answer(Rows::KIND, Rows::Local(row),
                        Rows::Send(server, me, applied, row, key, reason, settings.statementMs), key, reason,
                        Rows::CURSOR, Rows::Local(row)))
                return false;
        }
        // Rows known or passed over count as read too.
        if (!state.SetNumber(Rows::CURSOR, next))
            return false;
        read = next;
    }
    return false;
}

CClassService::CClassService(Settings chosen, const std::atomic<bool>* stopFlag)
    : settings(std::move(chosen)), stop(stopFlag),
      server(settings.conninfo, "ombrelux-klassendienst", settings.statementMs, stopFlag)
{
}

CClassService::~CClassService()
{
    CloseFile();
}

void CClassService::Say(const std::string& line)
{
    std::fprintf(stderr, "%s\n", PlainTerminalText(line).c_str());
    std::fflush(stderr);
}

void CClassService::SayUnreachable()
{
    if (!unreachableSaid)
        Say("Klassenserver nicht erreichbar: " + server.error);
    unreachableSaid = true;
}

bool CClassService::Start()
{
    if (!state.Open(settings.stateFolder) || !state.Identity(me))
    {
        error = "Kann den eigenen Stand nicht öffnen: " + state.error;
        return false;
    }
    return true;
}

void CClassService::CloseFile()
{
    if (db != nullptr)
    {
        sqlite3_close(db);
        db = nullptr;
    }
}

bool CClassService::OpenFile()
{
    struct stat info;
    if (lstat(settings.database.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        error = "keine Spielstand-Datei " + settings.database;
        CloseFile();
        return false;
    }
    if (db != nullptr && info.st_dev == fileDevice && info.st_ino == fileInode)
        return true;
    CloseFile();
    // Never made here: the game and its install make the file.
    if (OpenUntrustedDatabase(settings.database.c_str(), SQLITE_OPEN_READWRITE, &db) != SQLITE_OK)
    {
        error = std::string("Spielstand-Datei: ") + (db != nullptr ? sqlite3_errmsg(db) : "nicht zu öffnen");
        CloseFile();
        return false;
    }
    sqlite3_busy_timeout(db, settings.fileMs);
    std::string problem;
    CClassCache cache(db);
    bool ready = false;
    {
        CStatementDeadline deadline(db, settings.fileMs);
        ready = CheckDatabaseShape(db, problem) == SHAPE_OK && cache.Prepare();
    }
    if (!ready)
    {
        error = "Spielstand-Datei: " + (problem.empty() ? cache.error : problem);
        CloseFile();
        return false;
    }
    fileDevice = info.st_dev;
    fileInode = info.st_ino;
    // Another file in its place (a copy, a restored one): read it whole.
    const std::string identity = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    if (state.Text(CServiceState::SCORE_FILE) != identity)
    {
        fullRead = true;
        reconcileDue = true;
        state.SetText(CServiceState::SCORE_FILE, identity);
    }
    lastGameSeen = lastScoreSeen = -1;
    return true;
}

bool CClassService::Due(long long now)
{
    if (now < nextTry)
        return false;
    if (now >= nextReconcile)
        reconcileDue = true;
    if (fullRead || reconcileDue || now >= nextRefresh)
        return true;
    CClassOutbox outbox(db);
    CClassCache cache(db);
    CStatementDeadline deadline(db, settings.fileMs);
    long long game = 0;
    long long score = 0;
    if (now >= sendAgain && outbox.LastRows(game, score))
    {
        const long long gamesRead = state.Number(CServiceState::GAMES_READ);
        const long long scoresRead = state.Number(CServiceState::SCORES_READ);
        // Rows gone from the end of the file: their numbers come again.
        if (game < gamesRead || score < scoresRead)
            fullRead = true;
        if (fullRead || game > gamesRead || score > scoresRead)
            return true;
    }
    std::vector<CClassCache::Request> requests;
    if (cache.PendingRequests(1, requests) && !requests.empty())
        return true;
    std::vector<long long> deferred;
    return now >= sendAgain && ((state.Due('g', now, deferred) && !deferred.empty()) ||
                                (state.Due('s', now, deferred) && !deferred.empty()));
}

int CClassService::Run()
{
    bool fileSaid = false;
    while (stop == nullptr || !stop->load())
    {
        if (OpenFile())
        {
            fileSaid = false;
            if (Due(Now()))
                Round();
        }
        else if (!fileSaid)
        {
            Say(error);
            fileSaid = true;
        }
        // A stop comes within a slice.
        for (int waited = 0; waited < settings.pollMs && (stop == nullptr || !stop->load()); waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(settings.pollMs - waited < 50
                                                                      ? settings.pollMs - waited
                                                                      : 50));
    }
    CloseFile();
    return 0;
}

bool CClassService::Ready()
{
    if (server.Connected())
        return true;
    // Once per round a lost connection is made again.
    if (reconnected)
        return false;
    reconnected = true;
    return server.Connect(settings.connectMs) && Register();
}

bool CClassService::Register()
{
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        std::string status;
        std::string classId;
        if (!server.Register(me, status, classId, settings.statementMs))
            return false;
        if (status == "vergeben")
        {
            // Another machine has this id: a new one, and the same again.
            if (!state.NewIdentity(me))
                return false;
            continue;
        }
        if (status != "ok")
        {
            server.error = status == "grenze" ? "der Klassenserver nimmt heute keinen weiteren Rechner an"
                                              : "der Klassenserver lehnt die Anmeldung ab (" + status + ")";
            return false;
        }
        const std::string known = state.Text(CServiceState::CLASS_ID);
        if (known != classId)
        {
            // A class database made anew (or another one): it gets
            // everything again, and its deletions count from the start.
            if (!known.empty())
                Say("Neue Klassendatenbank: alle Spiele dieses Rechners gehen noch einmal hin");
            state.ForgetAll();
            state.SetNumber(CServiceState::DELETIONS_APPLIED, 0);
            state.SetText(CServiceState::CLASS_ID, classId);
            fullRead = true;
        }
        registered = true;
        return true;
    }
    return false;
}

bool CClassService::Check()
{
    if (!server.Connect(settings.connectMs) || !Register())
    {
        error = server.error;
        server.Disconnect();
        return false;
    }
    server.Disconnect();
    return true;
}

bool CClassService::Round()
{
    counts = Counts();
    reconnected = false;
    registered = false;
    if (db == nullptr && !OpenFile())
        return false;
    const long long now = Now();
    CClassCache cache(db);
    if (!server.Connect(settings.connectMs) || !Register())
    {
        error = server.error;
        SayUnreachable();
        server.Disconnect();
        nextTry = now + settings.retryMs / 1000;
        // Until the server answers again the game shows this machine's own
        // best three, and no request waits in vain.
        CStatementDeadline deadline(db, settings.fileMs);
        cache.ForgetBest();
        std::vector<CClassCache::Request> requests;
        if (cache.PendingRequests(REQUESTS_PER_ROUND, requests))
            for (const CClassCache::Request& request : requests)
                cache.WriteHistory(request, false, {}, now);
        return false;
    }
    {
        // Rows gone from the end of the file: their numbers come again.
        CClassOutbox outbox(db);
        CStatementDeadline deadline(db, settings.fileMs);
        long long game = 0;
        long long score = 0;
        if (outbox.LastRows(game, score) && (game < state.Number(CServiceState::GAMES_READ) ||
                                             score < state.Number(CServiceState::SCORES_READ)))
            fullRead = true;
    }
    if (unreachableSaid)
        Say("Klassenserver wieder erreichbar");
    unreachableSaid = false;
    counts.reachable = true;
    nextTry = 0;

    // Each step on its own: one that fails leaves the others to run.
    ApplyDeletions();
    if (reconcileDue && Ready())
        Reconcile();
    const bool sentAll = Ready() && SendRows<GameRows>() && Ready() && SendRows<ScoreRows>();
    if (sentAll && fullRead)
        fullRead = false;
    if (counts.gamesSent + counts.scoresSent > 0 || now >= nextRefresh)
    {
        if (Ready() && WriteBest())
            nextRefresh = now + settings.refreshMs / 1000;
        else
            nextRefresh = now + settings.retryMs / 1000;
    }
    AnswerHistories();
    server.Disconnect();
    return true;
}

bool CClassService::ApplyDeletions()
{
    if (!Ready())
        return false;
    CClassOutbox outbox(db);
    CClassCache cache(db);
    for (;;)
    {
        std::vector<ServerDeletion> deletions;
        const long long applied = state.Number(CServiceState::DELETIONS_APPLIED);
        if (!server.ReadDeletions(me, applied, deletions, settings.statementMs))
            return false;
        for (const ServerDeletion& deletion : deletions)
        {
            bool done = false;
            {
                CStatementDeadline deadline(db, settings.fileMs);
                done = deletion.name.empty()
                           ? outbox.DeleteGamesBefore(deletion.when) && cache.Clear()
                           : outbox.DeleteChild(deletion.name) && cache.ForgetChild(deletion.name);
            }
            if (!done)
            {
                // Tried again next round; until then the server keeps this
                // machine's rows of that name waiting.
                Say("Löschung nicht ausgeführt: " + (outbox.error.empty() ? cache.error : outbox.error));
                return false;
            }
            state.SetNumber(CServiceState::DELETIONS_APPLIED, deletion.number);
            ++counts.deletions;
            // Row numbers freed at the end of the file come again.
            fullRead = true;
        }
        if (deletions.size() < 1000)
            return true;
    }
}

bool CClassService::Answer(char kind, long long local, CClassServer::SendStatus status, const std::string& key,
                           const std::string& reason, const char* cursor, long long read)
{
    const long long now = Now();
    long long& sent = kind == 'g' ? counts.gamesSent : counts.scoresSent;
    switch (status)
    {
    case CClassServer::SEND_NEW:
    case CClassServer::SEND_HAD:
        if (!state.Record(key, "ok", cursor, read))
            return false;
        ++sent;
        break;
    case CClassServer::SEND_REFUSED:
    case CClassServer::SEND_DELETED:
        if (!state.Record(key, status == CClassServer::SEND_REFUSED ? "abgelehnt" : "geloescht", cursor, read))
            return false;
        if (status == CClassServer::SEND_REFUSED && counts.refused < REFUSALS_SAID)
            Say(std::string(kind == 'g' ? "Spiel " : "Punkte ") + std::to_string(local) +
                " vom Klassenserver abgelehnt: " + reason);
        ++counts.refused;
        break;
    case CClassServer::SEND_DELETIONS:
    case CClassServer::SEND_FUTURE:
    case CClassServer::SEND_FAILED:
        // A failed call that left the connection is this row's own trouble
        // (a lock held on the server, say): the others go on.
        if (status == CClassServer::SEND_FAILED && !server.Connected())
            return false;
        if (!state.Defer(kind, local,
                         now + (status == CClassServer::SEND_DELETIONS ? 0
                                : status == CClassServer::SEND_FUTURE  ? FUTURE_WAIT_SECONDS
                                                                       : settings.deferSeconds)) ||
            (cursor != nullptr && !state.SetNumber(cursor, read)))
            return false;
        ++counts.deferred;
        return true;
    case CClassServer::SEND_CAP:
        sendAgain = now + CAP_WAIT_SECONDS;
        Say("Tagesgrenze des Klassenservers erreicht; es geht später weiter");
        return false;
    case CClassServer::SEND_MACHINE:
        registered = false;
        server.Disconnect();
        return false;
    }
    if (cursor == nullptr)
        state.Undefer(kind, local);
    return true;
}

bool CClassService::WriteBest()
{
    CClassCache cache(db);
    std::vector<std::pair<std::string, int>> rows;
    const bool read = server.ReadBestThree(me, rows, settings.statementMs);
    CStatementDeadline deadline(db, settings.fileMs);
    if (!read)
    {
        cache.ForgetBest();
        return false;
    }
    counts.bestWritten = cache.WriteBest(rows, Now());
    return counts.bestWritten;
}

bool CClassService::AnswerHistories()
{
    CClassCache cache(db);
    CClassOutbox outbox(db);
    std::vector<CClassCache::Request> requests;
    {
        CStatementDeadline deadline(db, settings.fileMs);
        if (!cache.PendingRequests(REQUESTS_PER_ROUND, requests))
            return false;
    }
    for (const CClassCache::Request& request : requests)
    {
        ServerHistory history;
        const bool ok = Ready() && server.ReadHistory(me, request.name, history, settings.statementMs);
        std::vector<RecordedOutcome> local;
        if (ok)
        {
            // This machine's games the server does not have (yet), merged in.
            const std::set<std::string> onServer(history.keys.begin(), history.keys.end());
            std::vector<OutboxGame> games;
            CStatementDeadline deadline(db, settings.fileMs);
            if (outbox.ReadGamesOf(request.name, LOCAL_HISTORY_OUTCOMES, games))
            {
                for (const OutboxGame& game : games)
                {
                    const std::string key = GameKey(game.record);
                    if (onServer.count(key) > 0 || state.Known(key))
                        continue;
                    for (const TaskOutcome& task : game.record.outcomes)
                    {
                        RecordedOutcome row;
                        row.name = request.name;
                        row.gameStarted = game.record.started;
                        row.game = game.localGame;
                        row.practice = game.record.practice;
                        row.task = task;
                        local.push_back(row);
                    }
                }
            }
        }
        MergeOutcomes(history.rows, std::move(local));
        CStatementDeadline deadline(db, settings.fileMs);
        if (cache.WriteHistory(request, ok, history.rows, Now()))
            ++counts.histories;
    }
    return true;
}

bool CClassService::Reconcile()
{
    std::vector<std::string> keys;
    std::set<std::string> present;
    if (!state.ConfirmedKeys(keys) || !server.HasKeys(&me, keys, present, settings.statementMs))
        return false;
    std::vector<std::string> missing;
    for (const std::string& key : keys)
        if (present.count(key) == 0)
            missing.push_back(key);
    if (!missing.empty())
        Say("Der Klassenserver vermisst " + std::to_string(missing.size()) +
            " Spiele und Punkte dieses Rechners; sie gehen noch einmal hin");
    if (!state.Forget(missing))
        return false;
    // Every row of the file is looked at again, the known ones without a call.
    fullRead = true;
    reconcileDue = false;
    nextReconcile = Now() + settings.reconcileSeconds;
    return true;
}
