// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/server/ReadClassRecord.h"

#include <algorithm>
#include <set>

#include "classroom/GameKey.h"
#include "classroom/MergeOutcomes.h"
#include "classroom/server/CClassServer.h"
#include "scores/CClassOutbox.h"
#include "scores/CStatementDeadline.h"
#include "shell/PlainTerminalText.h"

// As many outcomes and score rows of this machine's file as the report
// keeps of a file of its own.
static const std::size_t LOCAL_OUTCOMES = 2000000;
static const std::size_t LOCAL_SCORES = 20000;

// Works on local variables and swaps the result into rows and best at the very end, so a failure
// at any step leaves both as the caller passed them. childrenLeftOut is set earlier, before this
// machine's file is read, and may have changed even when the result is false.
bool ReadClassRecord(sqlite3* localFile, const std::string& name, int limit, std::vector<RecordedOutcome>& rows,
                     std::map<std::string, std::vector<int>>& best, std::size_t& childrenLeftOut,
                     std::string& error, const std::string& conninfo, int timeoutMs)
{
    CClassServer server(conninfo, "ombrelux-report", timeoutMs);
    ServerHistory history;
    long long children = 0;
    std::map<std::string, std::vector<int>> serverBest;
    if (!server.Connect(timeoutMs) || !server.ReadClass(name, history, children, timeoutMs) ||
        !server.ReadClassBest(name, limit, serverBest, timeoutMs))
    {
        error = server.error;
        return false;
    }
    // Where each child has an account, the server knows it by the login:
    // the page shows the account's full name with it and the names typed,
    // and this machine's file (typed names only) is its own local record,
    // which the class service sends under the accounts.
    CClassServer::TextRows mode;
    CClassServer::TextRows accounts;
    if (!server.Select("select ombrelux_klasse_gemeinsam()", {}, mode, timeoutMs))
    {
        error = server.error;
        return false;
    }
    // A single cell holding t, PostgreSQL's text form of true, selects the typed-name mode; an
    // empty or differently shaped answer is treated as a class with accounts.
    const bool sharedAccount = mode.values.size() == 1 && mode.values[0].size() == 1 && mode.values[0][0] == "t";
    if (!sharedAccount)
    {
        if (!server.Select("select name, vollname, getippt from ombrelux_klasse_namen($1)", {name}, accounts,
                           timeoutMs))
        {
            error = server.error;
            return false;
        }
        // With no local file, games and scores stay empty, so no keys are asked for and no local
        // rows are added further down.
        localFile = nullptr;
    }
    std::map<std::string, std::string> shown;
    for (std::size_t i = 0; i < accounts.values.size(); ++i)
    {
        const std::vector<std::string>& row = accounts.values[i];
        if (row.size() != 3)
            continue;
        // With login k7, full name Kind Sieben and typed name Sieb the label becomes Kind Sieben
        // (k7; getippt: Sieb). Without a full name it is k7 (getippt: Sieb), and with neither it
        // is plain k7, which gets no closing bracket.
        std::string label = accounts.nulls[i][1] ? row[0] : PlainTerminalText(row[1]) + " (" + row[0];
        if (!row[2].empty())
            label += std::string(accounts.nulls[i][1] ? " (" : "; ") + "getippt: " + PlainTerminalText(row[2]);
        if (!accounts.nulls[i][1] || !row[2].empty())
            label += ")";
        shown[row[0]] = label;
    }
    std::set<std::string> serverChildren;
    for (const RecordedOutcome& row : history.rows)
        serverChildren.insert(row.name);
    // With 30 children counted and rows from 28 different names, 2 are left out. The comparison
    // comes first because a negative difference would turn into a huge value in the unsigned
    // result.
    childrenLeftOut = children > static_cast<long long>(serverChildren.size())
                          ? static_cast<std::size_t>(children - static_cast<long long>(serverChildren.size()))
                          : 0;

    // This machine's games and scores, and which of them the server has.
    std::vector<OutboxGame> games;
    std::vector<OutboxScore> scores;
    if (localFile != nullptr)
    {
        CClassOutbox outbox(localFile);
        CStatementDeadline deadline(localFile, timeoutMs);
        if (!outbox.ReadGamesOf(name, LOCAL_OUTCOMES, games) || !outbox.ReadScoresOf(name, LOCAL_SCORES, scores))
        {
            error = outbox.error;
            return false;
        }
        for (OutboxScore& score : scores)
            if (!LinkScoreGame(outbox, score))
            {
                error = outbox.error;
                return false;
            }
    }
    // Game keys come first, then score keys, each in the order of its list: with 3 games and 2
    // scores, the second score's key is keys[3 + 1]. The loops below find their keys by this
    // layout.
    std::vector<std::string> keys;
    for (const OutboxGame& game : games)
        keys.push_back(GameKey(game.record));
    for (const OutboxScore& score : scores)
        keys.push_back(ScoreKey(score));
    std::set<std::string> present;
    if (!keys.empty() && !server.HasKeys(nullptr, keys, present, timeoutMs))
    {
        error = server.error;
        return false;
    }

    std::vector<RecordedOutcome> local;
    for (std::size_t i = 0; i < games.size(); ++i)
    {
        // A game the server has is skipped with all its outcomes, which could otherwise appear
        // twice.
        if (present.count(keys[i]) > 0)
            continue;
        for (const TaskOutcome& task : games[i].record.outcomes)
        {
            RecordedOutcome row;
            row.name = games[i].record.name;
            row.gameStarted = games[i].record.started;
            row.game = games[i].localGame;
            row.practice = games[i].record.practice;
            row.task = task;
            local.push_back(row);
        }
    }
    for (std::size_t i = 0; i < scores.size(); ++i)
        if (present.count(keys[games.size() + i]) == 0)
            serverBest[scores[i].name].push_back(scores[i].score);
    MergeOutcomes(history.rows, std::move(local));
    rows.swap(history.rows);
    for (auto& entry : serverBest)
    {
        std::vector<int>& points = entry.second;
        // Local scores were appended at the end, so the list is sorted again and cut: with limit
        // 3, the server's 90, 70, 50 and a local 80 become 90, 80, 70.
        std::sort(points.begin(), points.end(), [](int a, int b) { return a > b; });
        if (points.size() > static_cast<std::size_t>(limit))
            points.resize(static_cast<std::size_t>(limit));
    }
    // Each account under the name the page shows for it.
    if (!shown.empty())
    {
        for (RecordedOutcome& row : rows)
        {
            const auto label = shown.find(row.name);
            if (label != shown.end())
                row.name = label->second;
        }
        // The keys of a map cannot be changed in place, so the lists move into a new map under
        // their labels; a name without a label keeps its own.
        std::map<std::string, std::vector<int>> relabelled;
        for (auto& entry : serverBest)
        {
            const auto label = shown.find(entry.first);
            relabelled[label != shown.end() ? label->second : entry.first] = std::move(entry.second);
        }
        serverBest.swap(relabelled);
    }
    best.swap(serverBest);
    return true;
}
