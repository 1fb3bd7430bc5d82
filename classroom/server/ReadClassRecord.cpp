// SPDX-License-Identifier: GPL-3.0-or-later
#include "classroom/server/ReadClassRecord.h"

#include <algorithm>
#include <set>

#include "classroom/GameKey.h"
#include "classroom/MergeOutcomes.h"
#include "classroom/server/CClassServer.h"
#include "scores/CClassOutbox.h"
#include "scores/CStatementDeadline.h"

// As many outcomes and score rows of this machine's file as the report
// keeps of a file of its own.
static const std::size_t LOCAL_OUTCOMES = 2000000;
static const std::size_t LOCAL_SCORES = 20000;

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
    std::set<std::string> serverChildren;
    for (const RecordedOutcome& row : history.rows)
        serverChildren.insert(row.name);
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
        std::sort(points.begin(), points.end(), [](int a, int b) { return a > b; });
        if (points.size() > static_cast<std::size_t>(limit))
            points.resize(static_cast<std::size_t>(limit));
    }
    best.swap(serverBest);
    return true;
}
