// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/server/CClassService.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <set>
#include <thread>

#include "classroom/ClassMessage.h"
#include "classroom/GameKey.h"
#include "classroom/MergeOutcomes.h"
#include "shell/PlainTerminalText.h"

namespace
{

// Games read from the service's database at a time, and history requests
// answered per round.
const int ROWS_PER_READ = 50;
const std::size_t REQUESTS_PER_ROUND = 4;
// The most apples of this machine's unsent games merged into one history.
const std::size_t LOCAL_HISTORY_APPLES = 20000;
// How long a game the server could not take now waits.
const long long FUTURE_WAIT_SECONDS = 600;
const long long CAP_WAIT_SECONDS = 3600;
// Refusals said one by one per round; more are counted.
const long long REFUSALS_SAID = 5;
// Batches of the server's retention period run a day.
const int RETENTION_BATCHES = 20;
const char KIND = 'g';

long long Now()
{
    return static_cast<long long>(std::time(nullptr));
}

// The next midnight of the server's calendar as this machine counts it
// (UTC): a cap reached today is counted anew then.
long long NextDay(long long now)
{
    return now - now % 86400 + 86400;
}

} // namespace

CClassService::CClassService(Settings chosen, const std::atomic<bool>* stopFlag)
    : settings(std::move(chosen)), stop(stopFlag),
      server(settings.conninfo, "ombrelux-klassendienst", settings.statementMs, stopFlag),
      socket(settings.socket, socketStore, exchange)
{
}

CClassService::~CClassService()
{
    exchange.Stop();
    socket.Stop();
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
        error = "Kann den eigenen Stand in " + settings.stateFolder + " nicht öffnen: " + state.error;
        return false;
    }
    if (!received.Open(settings.stateFolder) || !socketStore.Open(settings.stateFolder))
    {
        error = "Kann die empfangenen Spiele nicht öffnen: " + received.error + socketStore.error;
        return false;
    }
    // The class's setting as the server last said it, until it says again.
    sharedAccount = state.Text(CServiceState::SHARED_ACCOUNT) == "1";
    socket.sharedAccount = sharedAccount;
    if (settings.listening < 0 && !settings.socketPath.empty())
    {
        settings.listening = socket.Bind(settings.socketPath);
        if (settings.listening < 0)
        {
            error = socket.error;
            return false;
        }
    }
    if (settings.listening >= 0)
    {
        if (!socket.Start(settings.listening))
        {
            error = socket.error;
            return false;
        }
        settings.listening = -1;
        socketStarted = true;
    }
    return true;
}

bool CClassService::Due(long long now)
{
    const bool arrived = exchange.TakeArrived();
    if (now < nextTry)
        return false;
    if (now >= nextReconcile)
        reconcileDue = true;
    if (arrived || fullRead || reconcileDue || now >= nextRefresh || !exchange.Requests(1).empty())
        return true;
    const long long last = received.LastRow();
    if (last != lastRowSeen && now >= sendAgain)
        return true;
    std::vector<long long> deferred;
    return now >= sendAgain && state.Due(KIND, now, deferred) && !deferred.empty();
}

int CClassService::Run()
{
    while (stop == nullptr || !stop->load())
    {
        // Woken by a game or a history request, or after pollMs; a stop
        // comes within a slice.
        for (int waited = 0; waited < settings.pollMs && (stop == nullptr || !stop->load()); waited += 50)
            if (exchange.Wait(settings.pollMs - waited < 50 ? settings.pollMs - waited : 50))
                break;
        if (stop != nullptr && stop->load())
            break;
        const long long now = Now();
        if (Due(now))
        {
            Round();
        }
        else if (now < nextTry)
        {
            // The server is away: nobody waits in vain for a history.
            for (const std::string& identity : exchange.Requests(REQUESTS_PER_ROUND))
                exchange.Answer(identity, false, {});
        }
    }
    exchange.Stop();
    socket.Stop();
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
        bool shared = false;
        if (!server.Register(me, status, classId, settings.statementMs, &shared))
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
            server.error = status == "grenze"
                               ? "der Klassenserver nimmt heute keinen weiteren Rechner dieser Anmeldung an"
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
        if (shared != sharedAccount)
        {
            // The children are counted anew: every game goes again under them.
            sharedAccount = shared;
            socket.sharedAccount = shared;
            state.SetText(CServiceState::SHARED_ACCOUNT, shared ? "1" : "0");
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
    const long long now = Now();
    if (!server.Connect(settings.connectMs) || !Register())
    {
        error = server.error;
        SayUnreachable();
        server.Disconnect();
        nextTry = now + settings.retryMs / 1000;
        // Until the server answers again the game shows this machine's own
        // best three, and no request waits in vain.
        exchange.SetBest(false, {});
        for (const std::string& identity : exchange.Requests(REQUESTS_PER_ROUND))
            exchange.Answer(identity, false, {});
        return false;
    }
    if (received.LastRow() < state.Number(CServiceState::GAMES_READ))
        fullRead = true;
    if (unreachableSaid)
        Say("Klassenserver wieder erreichbar");
    unreachableSaid = false;
    counts.reachable = true;
    nextTry = 0;

    // Each step on its own: one that fails leaves the others to run.
    ApplyDeletions();
    if (reconcileDue && Ready())
        Reconcile();
    if (Ready() && SendGames() && fullRead)
        fullRead = false;
    if (counts.gamesSent > 0 || now >= nextRefresh)
    {
        if (Ready() && WriteBest())
            nextRefresh = now + settings.refreshMs / 1000;
        else
            nextRefresh = now + settings.retryMs / 1000;
    }
    AnswerHistories();
    if (now >= nextRetention && Ready())
        ApplyRetention();
    server.Disconnect();
    return true;
}

bool CClassService::SendOne(const CReceivedGames::Game& game, const char* cursor, long long read)
{
    OutboxGame outgoing;
    outgoing.localGame = game.id;
    outgoing.record = game.record;
    outgoing.record.name = CReceivedGames::Identity(game, sharedAccount);
    std::string key;
    std::string reason;
    const CClassServer::SendStatus status =
        server.SendGame(me, state.Number(CServiceState::DELETIONS_APPLIED), outgoing, key, reason,
                        settings.statementMs, game.record.name, sharedAccount ? "" : game.fullName);
    return Answer(game, status, key, reason, cursor, read);
}

bool CClassService::SendGames()
{
    const long long now = Now();
    if (now < sendAgain)
        return true;
    lastRowSeen = received.LastRow();

    // First what was put off (held back by a cap among it) and is due
    // again, oldest first.
    std::vector<long long> due;
    if (!state.Due(KIND, now, due))
        return false;
    for (long long local : due)
    {
        CReceivedGames::Game game;
        bool found = false;
        if (!received.ReadOne(local, game, found))
            return false;
        if (!found)
        {
            state.Undefer(KIND, local);
            continue;
        }
        OutboxGame outgoing;
        outgoing.record = game.record;
        outgoing.record.name = CReceivedGames::Identity(game, sharedAccount);
        if (state.Known(GameKey(outgoing.record)))
        {
            state.Undefer(KIND, local);
            continue;
        }
        const auto held = heldAccounts.find(outgoing.record.name);
        if (held != heldAccounts.end() && held->second > now)
            continue;
        if (!SendOne(game, nullptr, 0))
            return false;
    }

    // Then the games from where they were read last; all of them, from the
    // first, after a change of class.
    if (fullRead && !state.SetNumber(CServiceState::GAMES_READ, 0))
        return false;
    long long read = state.Number(CServiceState::GAMES_READ);
    while (stop == nullptr || !stop->load())
    {
        std::vector<CReceivedGames::Game> rows;
        long long next = read;
        if (!received.Read(read, ROWS_PER_READ, rows, next))
            return false;
        if (next == read)
            return true;
        for (const CReceivedGames::Game& game : rows)
        {
            OutboxGame outgoing;
            outgoing.record = game.record;
            outgoing.record.name = CReceivedGames::Identity(game, sharedAccount);
            if (state.Known(GameKey(outgoing.record)))
                continue;
            // An account whose day is full waits for the next one, its
            // games in the order they came.
            const auto held = heldAccounts.find(outgoing.record.name);
            if (held != heldAccounts.end() && held->second > now)
            {
                if (!state.Defer(KIND, game.id, held->second) ||
                    !state.SetNumber(CServiceState::GAMES_READ, game.id))
                    return false;
                ++counts.held;
                continue;
            }
            if (!SendOne(game, CServiceState::GAMES_READ, game.id))
                return false;
        }
        if (!state.SetNumber(CServiceState::GAMES_READ, next))
            return false;
        read = next;
    }
    return false;
}

bool CClassService::ApplyRetention()
{
    // A batch at a time, each within the call's deadline; what is left
    // goes the next day.
    CClassServer::Expired expired;
    for (int batch = 0; batch < RETENTION_BATCHES && !expired.done; ++batch)
    {
        if (!server.Expire(&me, expired, settings.statementMs))
        {
            Say("Aufbewahrungsfrist auf dem Klassenserver nicht angewandt: " + server.error);
            nextRetention = Now() + settings.retentionSeconds;
            return false;
        }
        counts.expired += expired.games;
    }
    nextRetention = Now() + settings.retentionSeconds;
    return true;
}

bool CClassService::ApplyDeletions()
{
    if (!Ready())
        return false;
    for (;;)
    {
        std::vector<ServerDeletion> deletions;
        const long long applied = state.Number(CServiceState::DELETIONS_APPLIED);
        if (!server.ReadDeletions(me, applied, deletions, settings.statementMs))
            return false;
        for (const ServerDeletion& deletion : deletions)
        {
            // Taken out here and recorded, so that no copy of the game
            // that comes later is taken again.
            if (!received.Delete(deletion.name, sharedAccount, deletion.when))
            {
                Say("Löschung nicht ausgeführt: " + received.error);
                return false;
            }
            state.SetNumber(CServiceState::DELETIONS_APPLIED, deletion.number);
            ++counts.deletions;
            fullRead = true;
        }
        if (deletions.size() < 1000)
            return true;
    }
}

bool CClassService::Answer(const CReceivedGames::Game& game, CClassServer::SendStatus status, const std::string& key,
                           const std::string& reason, const char* cursor, long long read)
{
    const long long now = Now();
    const long long local = game.id;
    switch (status)
    {
    case CClassServer::SEND_NEW:
    case CClassServer::SEND_HAD:
        if (!state.Record(key, "ok", cursor, read))
            return false;
        ++counts.gamesSent;
        break;
    case CClassServer::SEND_REFUSED:
    case CClassServer::SEND_DELETED:
        if (!state.Record(key, status == CClassServer::SEND_REFUSED ? "abgelehnt" : "geloescht", cursor, read))
            return false;
        if (status == CClassServer::SEND_REFUSED && counts.refused < REFUSALS_SAID)
            Say("Spiel " + std::to_string(local) + " vom Klassenserver abgelehnt: " + reason);
        ++counts.refused;
        break;
    case CClassServer::SEND_DELETIONS:
    case CClassServer::SEND_FUTURE:
    case CClassServer::SEND_FAILED:
        // A failed call that left the connection is this game's own
        // trouble (a lock held on the server, say): the others go on.
        if (status == CClassServer::SEND_FAILED && !server.Connected())
            return false;
        if (!state.Defer(KIND, local,
                         now + (status == CClassServer::SEND_DELETIONS ? 0
                                : status == CClassServer::SEND_FUTURE  ? FUTURE_WAIT_SECONDS
                                                                       : settings.deferSeconds)) ||
            (cursor != nullptr && !state.SetNumber(cursor, read)))
            return false;
        ++counts.deferred;
        return true;
    case CClassServer::SEND_CAP:
        if (reason == "kind")
        {
            // This child's day is full: its games wait for the next day,
            // first of all its games then; the others go on.
            const std::string identity = CReceivedGames::Identity(game, sharedAccount);
            heldAccounts[identity] = NextDay(now);
            if (!state.Defer(KIND, local, NextDay(now)) || (cursor != nullptr && !state.SetNumber(cursor, read)))
                return false;
            ++counts.held;
            return true;
        }
        sendAgain = now + CAP_WAIT_SECONDS;
        Say("Tagesgrenze des Klassenservers für diesen Rechner erreicht; es geht später weiter");
        return false;
    case CClassServer::SEND_MACHINE:
        registered = false;
        server.Disconnect();
        return false;
    }
    if (cursor == nullptr)
        state.Undefer(KIND, local);
    return true;
}

bool CClassService::WriteBest()
{
    std::vector<std::pair<std::string, int>> rows;
    const bool read = server.ReadBestThree(me, rows, settings.statementMs);
    exchange.SetBest(read, rows);
    counts.bestWritten = read;
    return read;
}

bool CClassService::AnswerHistories()
{
    for (const std::string& identity : exchange.Requests(REQUESTS_PER_ROUND))
    {
        ServerHistory history;
        const bool ok = Ready() && server.ReadHistory(me, identity, history, settings.statementMs);
        std::vector<RecordedOutcome> local;
        std::vector<CReceivedGames::Game> games;
        if (ok && received.ReadOf(identity, sharedAccount, LOCAL_HISTORY_APPLES, games))
        {
            // This machine's games the server does not have (yet), merged in.
            const std::set<std::string> onServer(history.keys.begin(), history.keys.end());
            for (const CReceivedGames::Game& game : games)
            {
                GameRecord record = game.record;
                record.name = identity;
                const std::string key = GameKey(record);
                if (onServer.count(key) > 0 || state.Known(key))
                    continue;
                for (const TaskOutcome& task : record.outcomes)
                {
                    RecordedOutcome row;
                    row.name = identity;
                    row.gameStarted = record.started;
                    row.game = game.id;
                    row.practice = record.practice;
                    row.task = task;
                    local.push_back(row);
                }
            }
        }
        MergeOutcomes(history.rows, std::move(local));
        exchange.Answer(identity, ok, std::move(history.rows));
        if (ok)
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
            " Spiele dieses Rechners; sie gehen noch einmal hin");
    if (!state.Forget(missing))
        return false;
    fullRead = true;
    reconcileDue = false;
    nextReconcile = Now() + settings.reconcileSeconds;
    return true;
}
